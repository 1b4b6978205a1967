// Faults from outside the client: a service that is away, slow, or answers
// nonsense, and a learner's files or tools in a state they should not be in.
// Each case checks the one error line and that what the learner had is intact.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "api/local_server.h"
#include "base/sha256.h"
#include "e2e/account_fixture.h"
#include "e2e/mission_fixture.h"

namespace tarvik::e2e {
namespace {

using ::testing::EndsWith;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The briefing the learner has before each run; expectUntouched checks that MISSION.md still holds
// it.
constexpr char kMissionText[] = "# Kept briefing\n";

// A mission directory for session ses_1 with a briefing the learner already has.
class ServiceFault : public MissionTest {
 protected:
  // Writes the ses_1 record and the briefing, then keeps the session file's text. configText_
  // starts empty; serveFake or the test itself replaces it once the service URL has been set.
  void SetUp() override {
    dir_ = home() / "mission";
    ASSERT_NO_FATAL_FAILURE(writeSessionFile(dir_, "ses_1"));
    ASSERT_TRUE(base::WriteFile(dir_ / "MISSION.md", kMissionText, fs::perms(0644)));
    sessionText_ = readFile(dir_ / ".tarvik" / "session.json");
    configText_ = "";
  }

  // The learner's files as they were before the run.
  void expectUntouched() {
    // Each failing run must leave the briefing, session record and config exactly as they were
    // before the command.
    EXPECT_EQ(readFile(dir_ / "MISSION.md"), kMissionText);
    EXPECT_EQ(readFile(dir_ / ".tarvik" / "session.json"), sessionText_);
    EXPECT_EQ(readFile(configDir() / "config.json"), configText_);
    // A failed run must not create the Q&A log either.
    EXPECT_FALSE(fs::exists(dir_ / ".tarvik" / "qa.jsonl"));
  }

  // Starts the server and points the client at its URL, then records the resulting config.
  // expectUntouched therefore compares against the config as it is after that change.
  void serveFake(api::LocalServer& server) {
    server.Start();
    useService(server.Url());
    configText_ = readFile(configDir() / "config.json");
  }

  fs::path dir_;
  std::string sessionText_;
  std::string configText_;
};

TEST_F(ServiceFault, RefusedConnectionNamesTheRequest) {
  // Nothing answers at this address, so the request fails before any HTTP answer. The error must
  // name the method and path.
  useService("http://127.0.0.1:1");
  configText_ = readFile(configDir() / "config.json");
  const testing::TarvikResult r = tarvik({"brief"}, dir_);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, StartsWith("error: http GET /v1/sessions/ses_1: "));
  // The first newline being the last character means stderr is exactly one line.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  expectUntouched();
}

// One malformed answer for brief. When errLine is set it is the whole stderr line; otherwise
// errPrefix gives its start and the rest may vary.
struct BadAnswer {
  const char* name;
  api::LocalServer::Handler handler;
  std::string errPrefix;  // the error line starts with it
  std::string errLine;    // when set, the whole error line
};

class BadAnswers : public ServiceFault, public ::testing::WithParamInterface<BadAnswer> {};

// serveFake is wrapped in ASSERT_NO_FATAL_FAILURE so a failed start stops the test before the
// client runs.
TEST_P(BadAnswers, FailWithOneLineAndChangeNothing) {
  api::LocalServer server;
  server.On("/v1/sessions/ses_1", GetParam().handler);
  ASSERT_NO_FATAL_FAILURE(serveFake(server));

  const testing::TarvikResult r = tarvik({"brief"}, dir_);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  if (!GetParam().errLine.empty()) {
    EXPECT_EQ(r.err, GetParam().errLine + "\n");
  } else {
    EXPECT_THAT(r.err, StartsWith(GetParam().errPrefix));
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
  expectUntouched();
}

// Sets status, body and content type together for the handlers below.
void answer(httplib::Response& res, int status, const std::string& body, const char* type) {
  res.status = status;
  res.set_content(body, type);
}

INSTANTIATE_TEST_SUITE_P(
    Brief, BadAnswers,
    ::testing::Values(BadAnswer{"HtmlGatewayPage",
                                [](const httplib::Request&, httplib::Response& res) {
                                  // The blank lines around the HTML are trimmed in the error, and
                                  // the markup itself becomes the message after "API 502:".
                                  answer(res, 502, "\n  <html><body>Bad gateway</body></html>\n\n",
                                         "text/html");
                                },
                                "", "error: API 502: <html><body>Bad gateway</body></html>"},
                      BadAnswer{"NotJson",
                                [](const httplib::Request&, httplib::Response& res) {
                                  // A 200 whose body is not JSON fails decoding, and the error
                                  // names the path the body came from.
                                  answer(res, 200, "<html>hello</html>", "text/html");
                                },
                                "error: decode response from /v1/sessions/ses_1: ", ""},
                      BadAnswer{"NotAuthenticated",
                                [](const httplib::Request&, httplib::Response& res) {
                                  // For a JSON error body, only the detail text follows the status
                                  // code.
                                  answer(res, 401, R"({"detail":"Not authenticated"})",
                                         "application/json");
                                },
                                "", "error: API 401: Not authenticated"},
                      BadAnswer{"BodyCutOff",
                                [](const httplib::Request&, httplib::Response& res) {
                                  // The provider writes 26 bytes of an unfinished JSON object,
                                  // then returns false to end the stream early. The client reports
                                  // a read error rather than an API error, although the status is
                                  // 400.
                                  res.set_content_provider(
                                      400, "application/json",
                                      [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                        sink.write(R"({"session_id":"ses_1","brie)", 26);
                                        return false;
                                      });
                                },
                                "error: read response: ", ""}),
    [](const ::testing::TestParamInfo<BadAnswer>& param) { return std::string(param.param.name); });

// Both paths redirect to /loop without end. The client gives up, the server records exactly 10
// requests, and the error ends with the /loop URL.
TEST_F(ServiceFault, RedirectLoopStopsAfterTenHops) {
  api::LocalServer server;
  server.On("/v1/sessions/ses_1",
            [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
  server.On("/loop",
            [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
  ASSERT_NO_FATAL_FAILURE(serveFake(server));

  const testing::TarvikResult r = tarvik({"brief"}, dir_);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, StartsWith("error: http GET /v1/sessions/ses_1: "));
  EXPECT_THAT(r.err, EndsWith("/loop\": stopped after 10 redirects\n"));
  EXPECT_EQ(server.Requests().size(), 10u);
  expectUntouched();
}

// level arrives as 2.0 but is decoded into an int field, so decoding fails although the value is
// whole. The error names the field and its type.
TEST_F(ServiceFault, WrongTypeInHintAnswer) {
  api::LocalServer server;
  server.On("/v1/sessions/ses_1/hint", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, R"({"ts":"now","level":2.0,"text":"x"})", "application/json");
  });
  ASSERT_NO_FATAL_FAILURE(serveFake(server));

  const testing::TarvikResult r = tarvik({"hint"}, dir_);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "error: decode response from /v1/sessions/ses_1/hint: json: cannot read number 2 "
            "into field \"level\" of type int\n");
  expectUntouched();
}

// The service needs longer than the client's per-request limit for its headers.
TEST_F(ServiceFault, HeadersThatNeverComeGiveOneNoticeThenTheError) {
  api::LocalServer server;
  server.On("/v1/sessions/ses_1", [](const httplib::Request&, httplib::Response& res) {
    // Waits 5 seconds, longer than the 4-second limit set below, so the headers never arrive in
    // time.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    answer(res, 200, "{}", "application/json");
  });
  ASSERT_NO_FATAL_FAILURE(serveFake(server));

  testing::TarvikRun run = this->run({"brief"}, dir_);
  // Set on this run only; it keeps the limit under the handler's delay.
  run.env["TARVIK_HTTP_TIMEOUT"] = "4";
  const testing::TarvikResult r = testing::RunTarvik(run);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The notice names the host and the server's actual port. It must start stderr and be followed
  // directly by the error.
  const std::string notice = "Waiting for 127.0.0.1:" + std::to_string(server.Port()) +
                             " (it may be starting up; this can take a minute)...\n";
  EXPECT_THAT(r.err, StartsWith(notice + "error: http GET /v1/sessions/ses_1: "));
  // Searching again from offset 1 shows the notice is printed only once.
  EXPECT_EQ(r.err.find(notice, 1), std::string::npos) << r.err;
  expectUntouched();
}

// The start answer and the download header each give a different checksum, and the bytes match
// neither. The reported mismatch is against the header, and no mission directory is created.
TEST_F(ServiceFault, BundleMatchingNeitherChecksumLeavesNoMissionDirectory) {
  static constexpr char kBundle[] = "bundle bytes\n";
  api::LocalServer server;
  server.On("/v1/sessions/start", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200,
           R"({"session_id":"ses_2","instance_id":"inst_2","mission_id":"m001",)"
           R"("stack":"python","level":"intermediate","skin":"enterprise","mode":"practice",)"
           R"("base_commit":"","started_at":"2030-01-02T03:04:05Z",)"
           R"("bundle":{"url":"/bundle/b","sha256":")" +
               std::string(64, 'a') + R"("}})",
           "application/json");
  });
  server.On("/bundle/b", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Content-SHA256", std::string(64, 'b'));
    res.set_content(kBundle, "application/octet-stream");
  });
  ASSERT_NO_FATAL_FAILURE(serveFake(server));

  const testing::TarvikResult r = tarvik({"start", "m001", "--stack", "python"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The error shows the digest of the bytes actually received beside the header's value.
  EXPECT_EQ(r.err, "error: bundle SHA-256 mismatch vs header: got " + base::Sha256Hex(kBundle) +
                       ", header " + std::string(64, 'b') + "\n");
  // The directory checked is the one named from mission and stack under home(); its absence shows
  // start left nothing behind.
  EXPECT_FALSE(fs::exists(home() / "m001-python"));
  expectUntouched();
}

// For account commands run with no mission directory.
class LoginFault : public AccountTest {};

TEST_F(LoginFault, RefusedDevLoginKeepsTheStoredConfig) {
  // A failed dev login must not replace the stored URL and token.
  const std::string stored = ConfigText("http://old.example", "old-token");
  ASSERT_NO_FATAL_FAILURE(writeConfig(stored));
  const testing::TarvikResult r =
      tarvik({"login", "--dev-email", "ada@example.com"}, "http://127.0.0.1:1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, StartsWith("error: http POST /v1/auth/dev-login: "));
  EXPECT_EQ(readConfig(), stored);
}

TEST_F(LoginFault, ConfigDirectoryThatIsAFileFailsTheSave) {
  // A regular file stands where the configuration folder belongs. Creating the folder fails with
  // "Not a directory", and the file keeps its contents.
  ASSERT_TRUE(base::WriteFile(configDir(), "not a directory\n", fs::perms(0644)));
  const testing::TarvikResult r = tarvik({"login", "--token", "tok-1"}, "http://127.0.0.1:1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "error: create config dir: mkdir " + configDir().string() + ": Not a directory\n");
  auto left = base::ReadFile(configDir());
  ASSERT_TRUE(left);
  EXPECT_EQ(*left, "not a directory\n");
}

// A config file that cannot be read or parsed stops every command, and is left
// as it was for the learner to look at.
TEST_F(LoginFault, DamagedConfigStopsLoginAndStaysAsItWas) {
  // Even a login with a new token, which would overwrite the config, parses it first and stops.
  // The error names the config file's path.
  ASSERT_NO_FATAL_FAILURE(writeConfig("{\"api_url\": \"http://x\", oops"));
  const testing::TarvikResult r = tarvik({"login", "--token", "tok-1"}, "http://127.0.0.1:1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, StartsWith("error: parse config " + configFile().string() + ": "));
  EXPECT_EQ(readConfig(), "{\"api_url\": \"http://x\", oops");
}

// A learner with a real mission from the stand-in, started by the binary itself.
class LocalFault : public MissionTest {
 protected:
  // Logs in so start and later commands can reach the service; dir_ itself is made by start.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(logIn());
    dir_ = home() / "mission";
  }

  // Starts mission m001 in dir_ through the binary. It then marks requests, so later checks see
  // only those of the command under test.
  void startMission() {
    const testing::TarvikResult r =
        tarvik({"start", "m001", "--stack", "python", "--dir", dir_.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    markRequests();
  }

  // A run that finds no git: PATH holds only an empty directory.
  testing::TarvikResult withoutGit(std::vector<std::string> args, const fs::path& workingDir) {
    const fs::path empty = home() / "nogit";
    // EXPECT rather than ASSERT, because ASSERT macros only work in functions returning void.
    EXPECT_TRUE(base::CreateDirectories(empty, fs::perms(0755)));
    testing::TarvikRun r = run(std::move(args), workingDir);
    // PATH is replaced entirely, so looking git up by name finds nothing.
    r.env["PATH"] = empty.string();
    return testing::RunTarvik(r);
  }

  // Turns each request since the mark into "METHOD target" for matching.
  std::vector<std::string> requestTargets() {
    std::vector<std::string> targets;
    for (const auto& request : commandRequests())
      targets.push_back(request.method + " " + request.target);
    return targets;
  }

  fs::path dir_;
};

// Without git, submit finds no difference even though SOLUTION.md exists. It names the first 8
// characters of the base commit, leaves the session record alone and sends nothing.
TEST_F(LocalFault, SubmitWithoutGitFindsNoChanges) {
  ASSERT_NO_FATAL_FAILURE(startMission());
  ASSERT_TRUE(base::WriteFile(dir_ / "SOLUTION.md", "The cursor skipped the last page.\n",
                              fs::perms(0644)));
  const std::string session = readFile(dir_ / ".tarvik" / "session.json");
  const std::string base = jsonText(session, "base_commit");

  const testing::TarvikResult r = withoutGit({"submit"}, dir_);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: git diff against base commit " + base.substr(0, 8) +
                       " is empty; commit or save your changes before running `tarvik submit`\n");
  EXPECT_EQ(readFile(dir_ / ".tarvik" / "session.json"), session);
  EXPECT_THAT(commandRequests(), IsEmpty());
}

// The error shows git init as the step that fails, and no session record is written.
TEST_F(LocalFault, StartWithoutGitCannotBuildTheRepository) {
  const testing::TarvikResult r =
      withoutGit({"start", "m001", "--stack", "python", "--dir", dir_.string()}, home());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, StartsWith("error: git init -q: "));
  EXPECT_FALSE(fs::exists(dir_ / ".tarvik" / "session.json"));
}

// A directory named MISSION.md blocks writing the briefing. start exits 1 with one error line, and
// the directory stays in place.
TEST_F(LocalFault, StartCannotWriteTheBriefingOverADirectory) {
  ASSERT_TRUE(base::CreateDirectories(dir_ / "MISSION.md", fs::perms(0755)));
  const testing::TarvikResult r =
      tarvik({"start", "m001", "--stack", "python", "--dir", dir_.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, StartsWith("error: write MISSION.md: "));
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_TRUE(fs::is_directory(dir_ / "MISSION.md"));
  // The session is open and recorded: the learner can fix the path and run brief.
  EXPECT_EQ(jsonText(readFile(dir_ / ".tarvik" / "session.json"), "mission_id"), "m001");
}

// Names the damaged file (config or session record) and whether a directory or cut-off JSON
// replaces it. errPrefix is the error text that comes before the path.
struct BrokenFile {
  const char* name;
  const char* file;       // "config" or "session"
  bool directory;         // a directory stands where the file belongs
  std::string errPrefix;  // before the path
};

class BrokenFiles : public LocalFault, public ::testing::WithParamInterface<BrokenFile> {};

TEST_P(BrokenFiles, StopBriefBeforeAnyRequestAndStayAsTheyWere) {
  ASSERT_NO_FATAL_FAILURE(startMission());
  const BrokenFile& c = GetParam();
  const fs::path path = std::string(c.file) == "config" ? configDir() / "config.json"
                                                        : dir_ / ".tarvik" / "session.json";
  const std::string mission = readFile(dir_ / "MISSION.md");
  // fs::remove returns true only if something was removed, which proves startMission created the
  // file.
  ASSERT_TRUE(fs::remove(path));
  if (c.directory) {
    ASSERT_TRUE(base::CreateDirectories(path, fs::perms(0755)));
  } else {
    // The same cut-off JSON is used for either file, with mode 0600.
    ASSERT_TRUE(base::WriteFile(path, "{\"session_id\": ", fs::perms(0600)));
  }

  const testing::TarvikResult r = tarvik({"brief"}, dir_);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, StartsWith(c.errPrefix + path.string() + ": "));
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  if (c.directory) {
    EXPECT_TRUE(fs::is_directory(path));
  } else {
    EXPECT_EQ(readFile(path), "{\"session_id\": ");
  }
  EXPECT_EQ(readFile(dir_ / "MISSION.md"), mission);
  // No request is sent: both files are read before brief contacts the service.
  EXPECT_THAT(commandRequests(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Brief, BrokenFiles,
    ::testing::Values(BrokenFile{"ConfigNotJson", "config", false, "error: parse config "},
                      BrokenFile{"ConfigIsDirectory", "config", true, "error: read config "},
                      BrokenFile{"SessionNotJson", "session", false, "error: parse "}),
    [](const ::testing::TestParamInfo<BrokenFile>& param) {
      // Each case's name becomes the suffix of its test name.
      return std::string(param.param.name);
    });

// SOLUTION.md and README.md are changed so the run gets past the diff. The transcript path is a
// directory, so reading it fails and the session record stays unchanged.
TEST_F(LocalFault, TranscriptThatIsADirectoryStopsSubmit) {
  ASSERT_NO_FATAL_FAILURE(startMission());
  ASSERT_TRUE(base::WriteFile(dir_ / "SOLUTION.md", "The cursor skipped the last page.\n",
                              fs::perms(0644)));
  ASSERT_TRUE(base::WriteFile(dir_ / "README.md", "changed\n", fs::perms(0644)));
  const fs::path transcript = home() / "transcript";
  ASSERT_TRUE(base::CreateDirectories(transcript, fs::perms(0755)));
  const std::string session = readFile(dir_ / ".tarvik" / "session.json");

  const testing::TarvikResult r =
      tarvik({"submit", "--transcript", transcript.string(), "--consent-transcripts"}, dir_);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, StartsWith("error: read transcript " + transcript.string() + ": "));
  EXPECT_EQ(readFile(dir_ / ".tarvik" / "session.json"), session);
  EXPECT_THAT(commandRequests(), IsEmpty());
}

// This mission comes from a real start. With a directory in place of qa.jsonl, ask still exits 0
// and prints an answer.
TEST_F(LocalFault, AskStillAnswersWhenTheLogCannotBeWritten) {
  ASSERT_NO_FATAL_FAILURE(startMission());
  ASSERT_TRUE(base::CreateDirectories(dir_ / ".tarvik" / "qa.jsonl", fs::perms(0755)));
  const testing::TarvikResult r = tarvik({"ask", "when is it due?"}, dir_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out, "");
  EXPECT_TRUE(fs::is_directory(dir_ / ".tarvik" / "qa.jsonl"));
  // ElementsAre with one matcher requires exactly one request, a POST under /v1/sessions/; the
  // failed log write causes no second request.
  EXPECT_THAT(requestTargets(), ::testing::ElementsAre(StartsWith("POST /v1/sessions/")));
}

// Read-only folders and unreadable files, as a learner's account meets them (a
// test run as root gives the program no power to override file modes).
class ReadOnlyFault : public LocalFault {
 protected:
  // Runs in dir_ with honourFileModes set, so the client meets the permission bits set by
  // makeReadOnly and WriteFile.
  testing::TarvikResult tarvikHonouringModes(std::vector<std::string> args) {
    testing::TarvikRun r = run(std::move(args), dir_);
    r.honourFileModes = true;
    return testing::RunTarvik(r);
  }

  // Gives a folder its write permission back when the test ends, so it can be removed.
  void makeReadOnly(const fs::path& folder) {
    // 0555 keeps read and search permission but removes write for everyone.
    fs::permissions(folder, fs::perms(0555));
    readOnly_.push_back(folder);
  }

  void TearDown() override {
    // Permissions are restored before the base TearDown runs.
    for (const fs::path& folder : readOnly_) fs::permissions(folder, fs::perms(0755));
    LocalFault::TearDown();
  }

  // File names sorted, so listings taken before and after a run compare regardless of directory
  // order.
  static std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<fs::path> readOnly_;
};

// With .tarvik read-only, qa.jsonl cannot be created. ask still exits 0 with an answer, and the
// session record is unchanged.
TEST_F(ReadOnlyFault, AskAnswersWhenTheStateFolderIsReadOnly) {
  ASSERT_NO_FATAL_FAILURE(startMission());
  const std::string session = readFile(dir_ / ".tarvik" / "session.json");
  makeReadOnly(dir_ / ".tarvik");

  const testing::TarvikResult r = tarvikHonouringModes({"ask", "when is it due?"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out, "");
  EXPECT_FALSE(fs::exists(dir_ / ".tarvik" / "qa.jsonl"));
  EXPECT_EQ(readFile(dir_ / ".tarvik" / "session.json"), session);
}

// With the mission directory read-only, brief cannot write MISSION.md and fails with Permission
// denied. The old text stays and the listing is unchanged.
TEST_F(ReadOnlyFault, BriefInAReadOnlyMissionDirectoryKeepsTheOldBriefing) {
  ASSERT_NO_FATAL_FAILURE(startMission());
  ASSERT_TRUE(base::WriteFile(dir_ / "MISSION.md", kMissionText, fs::perms(0644)));
  const std::vector<std::string> before = entries(dir_);
  makeReadOnly(dir_);

  const testing::TarvikResult r = tarvikHonouringModes({"brief"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, StartsWith("error: write MISSION.md: "));
  EXPECT_THAT(r.err, EndsWith(": Permission denied\n"));
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(readFile(dir_ / "MISSION.md"), kMissionText);
  EXPECT_EQ(entries(dir_), before);  // no temporary file left beside it
}

// A transcript with mode 0000 cannot be opened once modes are honoured. submit stops with
// Permission denied before sending anything, leaving the session record and SOLUTION.md as they
// were.
TEST_F(ReadOnlyFault, UnreadableTranscriptStopsSubmit) {
  ASSERT_NO_FATAL_FAILURE(startMission());
  ASSERT_TRUE(base::WriteFile(dir_ / "SOLUTION.md", "The cursor skipped the last page.\n",
                              fs::perms(0644)));
  ASSERT_TRUE(base::WriteFile(dir_ / "README.md", "changed\n", fs::perms(0644)));
  const fs::path transcript = home() / "session.jsonl";
  ASSERT_TRUE(base::WriteFile(transcript, "{\"type\":\"user\"}\n", fs::perms(0000)));
  const std::string session = readFile(dir_ / ".tarvik" / "session.json");

  const testing::TarvikResult r = tarvikHonouringModes(
      {"submit", "--transcript", transcript.string(), "--consent-transcripts"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, StartsWith("error: read transcript " + transcript.string() + ": "));
  EXPECT_THAT(r.err, EndsWith(": Permission denied\n"));
  EXPECT_EQ(readFile(dir_ / ".tarvik" / "session.json"), session);
  EXPECT_EQ(readFile(dir_ / "SOLUTION.md"), "The cursor skipped the last page.\n");
  EXPECT_THAT(commandRequests(), IsEmpty());
}

}  // namespace
}  // namespace tarvik::e2e
