// tarvik submit in a mission workspace cloned from the stand-in's bundle, as a
// learner hands in work: local checks, the consent prompt, and the one request.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/client.h"
#include "base/env.h"
#include "base/files.h"
#include "base/process.h"
#include "config/session_state.h"
#include "config/user_config.h"
#include "support/run_tarvik.h"
#include "support/scoped_env.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "textfmt/json.h"

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::RunTarvik;
using ::testing::StartsWith;
using testing::TarvikResult;
using testing::TarvikRun;
using textfmt::JsonValue;

const std::string kComment =
    "<!-- Write your root-cause analysis and fix summary below before running `tarvik submit` "
    "-->";
const std::string kTemplate = "# Solution\n\n" + kComment + "\n";
const std::string kAnalysisTrimmed = "# Solution\n\nRoot cause: page_count floors the division.";
const std::string kAnalysis = kAnalysisTrimmed + "\n";
constexpr const char* kTemplateError =
    "error: SOLUTION.md is still empty or unchanged from template; please document your "
    "root-cause diagnosis and fix before submitting\n";
constexpr const char* kNoTtyError =
    "error: transcripts found but no interactive TTY for consent; review the redaction preview "
    "above and re-run with `--consent-transcripts`\n";
constexpr const char* kDeclinedError =
    "error: transcript upload declined; remove --transcript or re-run without transcripts\n";
constexpr const char* kPrompt =
    "Do you explicitly consent to uploading the redacted transcript(s) previewed above? [y/N]: ";
constexpr const char* kDebrief =
    "\nPost-submission Debrief Questions:\n"
    "  1. What was the root cause, and why did the existing tests not catch it?\n"
    "  2. How did you confirm that your fix works, and which cases does your new test cover?\n"
    "  3. What would you change in how this team tests boundary conditions?\n";

constexpr const char* kFixFrom = "return total_items // page_size";
constexpr const char* kFixTo = "return (total_items + page_size - 1) // page_size";

std::string emptyDiffError(const std::string& shown) {
  return "error: git diff against base commit " + shown +
         " is empty; commit or save your changes before running `tarvik submit`\n";
}

// One credential of each kind the redaction knows, built here so that no
// credential-shaped literal sits in the source.
struct PlantedSecret {
  std::string secret;
  std::string line;      // as the agent wrote it
  std::string redacted;  // as it must leave the machine
};

std::vector<PlantedSecret> plantedSecrets() {
  const std::string openai = "sk-ant-fake" + std::string(16, '0');
  const std::string github = "ghp_fake" + std::string(20, '0');
  const std::string google = "AIzaFake" + std::string(28, '0');
  const std::string aws = "AKIAFAKE" + std::string(12, '0');
  const std::string slack = "xoxb-fake" + std::string(10, '0');
  const std::string bearer = "fake." + std::string(16, '0');
  const std::string password = "hunter2hunter2";
  return {
      {openai, "user: use " + openai + " for the model",
       "user: use [REDACTED_API_KEY] for the model"},
      {github, "assistant: pushed with " + github,
       "assistant: pushed with [REDACTED_GITHUB_TOKEN]"},
      {google, "assistant: maps " + google, "assistant: maps [REDACTED_GOOGLE_KEY]"},
      {aws, "assistant: aws " + aws, "assistant: aws [REDACTED_AWS_KEY]"},
      {slack, "assistant: slack " + slack, "assistant: slack [REDACTED_SLACK_TOKEN]"},
      {bearer, "tool: curl -H \"Authorization: Bearer " + bearer + "\"",
       "tool: curl -H \"Authorization: Bearer [REDACTED_BEARER]\""},
      {password, "tool: password = '" + password + "'", "tool: password=[REDACTED_SECRET]"},
  };
}

std::string joinLines(const std::vector<PlantedSecret>& secrets,
                      std::string PlantedSecret::*field) {
  std::string text;
  for (const PlantedSecret& s : secrets) text += s.*field + "\n";
  return text;
}

const JsonValue& member(const JsonValue& object, std::string_view key) {
  static const JsonValue kNull;
  const JsonValue* found = textfmt::FindMember(object, key);
  return found != nullptr ? *found : kNull;
}

std::string text(const JsonValue& object, std::string_view key) {
  const JsonValue& v = member(object, key);
  return v.is_string() ? v.get<std::string>() : "<not a text>";
}

class Submit : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("GIT_CONFIG_GLOBAL", "/dev/null");
    env_.Set("GIT_CONFIG_NOSYSTEM", "1");
    for (const char* who : {"AUTHOR", "COMMITTER"}) {
      env_.Set(std::string("GIT_") + who + "_NAME", "Ann Example");
      env_.Set(std::string("GIT_") + who + "_EMAIL", "ann@example.com");
    }
    env_.Set("TARVIK_CONFIG_DIR", (temp_.path() / "config").string());
    auto standIn = testing::StandIn::Start();
    ASSERT_TRUE(standIn.ok()) << standIn.error().Message();
    service_ = std::move(*standIn);
    env_.Set("TARVIK_API_URL", service_->url());
    missionDir_ = temp_.path() / "mission";
    ASSERT_NO_FATAL_FAILURE(startMission());
    write("SOLUTION.md", kAnalysis);
  }

  // What start would leave behind: the bundle's clone, the session record and a
  // logged-in configuration.
  void startMission() {
    api::Client client = api::NewClient(service_->url(), "", nullptr);
    auto login = client.DevLogin("ann@example.com", "Ann Example");
    ASSERT_TRUE(login.ok()) << login.error().Message();
    client.Token = login->Token;
    auto session =
        client.StartSession({"m001", "python", "intermediate", "enterprise", "practice"});
    ASSERT_TRUE(session.ok()) << session.error().Message();
    auto bundle = client.DownloadBundle(session->Bundle.URL, session->Bundle.SHA256);
    ASSERT_TRUE(bundle.ok()) << bundle.error().Message();
    const fs::path bundlePath = temp_.path() / "learner.bundle";
    ASSERT_TRUE(base::WriteFile(bundlePath, bundle->bytes, fs::perms(0600)).ok());
    git(temp_.path(), {"clone", "--quiet", bundlePath.string(), missionDir_.string()});

    config::UserConfig user;
    user.APIURL = service_->url();
    user.Token = login->Token;
    ASSERT_TRUE(config::SaveUserConfig(user).ok());
    session_.SessionID = session->SessionID;
    session_.MissionID = session->MissionID;
    session_.BaseCommit = session->BaseCommit;
    saveSession();
    ASSERT_EQ(git(missionDir_, {"rev-parse", "HEAD"}), session_.BaseCommit + "\n");
  }

  void saveSession() { ASSERT_TRUE(config::SaveSessionState(missionDir_, session_).ok()); }

  std::string git(const fs::path& dir, const std::vector<std::string>& args) {
    base::ProcessSpec process;
    process.argv = {"git"};
    process.argv.insert(process.argv.end(), args.begin(), args.end());
    process.workingDir = dir;
    process.capture = base::CaptureMode::StdoutOnly;
    auto out = base::RunProcess(process);
    if (!out) {
      ADD_FAILURE() << "git " << args.front() << ": " << out.error().Message();
      return "";
    }
    return *out;
  }
  std::string git(const std::vector<std::string>& args) { return git(missionDir_, args); }

  void write(const fs::path& relative, const std::string& content) {
    const fs::path path = missionDir_ / relative;
    ASSERT_TRUE(base::CreateDirectories(path.parent_path(), fs::perms(0755)).ok());
    ASSERT_TRUE(base::WriteFile(path, content, fs::perms(0644)).ok());
  }

  void applyFix() {
    const fs::path path = missionDir_ / "orderdesk" / "pagination.py";
    auto source = base::ReadFile(path);
    ASSERT_TRUE(source.ok());
    const std::size_t at = source->find(kFixFrom);
    ASSERT_NE(at, std::string::npos);
    source->replace(at, std::string_view(kFixFrom).size(), kFixTo);
    write("orderdesk/pagination.py", *source);
  }

  TarvikResult submit(std::vector<std::string> args = {}, TarvikRun run = {}) {
    run.args = {"submit"};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.workingDir = missionDir_;
    return RunTarvik(run);
  }

  std::vector<testing::RecordedRequest> submissionRequests() const {
    std::vector<testing::RecordedRequest> found;
    for (testing::RecordedRequest& r : service_->Requests()) {
      if (r.method == "POST" && r.target == "/v1/submissions") found.push_back(std::move(r));
    }
    return found;
  }

  // The body of the one submission request, raw and decoded.
  std::string sentBody() const {
    const auto requests = submissionRequests();
    if (requests.size() != 1) {
      ADD_FAILURE() << requests.size() << " submission requests";
      return "{}";
    }
    return requests.front().body;
  }
  JsonValue sent() const {
    auto parsed = textfmt::ParseJson(sentBody());
    EXPECT_TRUE(parsed.ok());
    return parsed.ok() ? *parsed : JsonValue::object();
  }

  // The submission as the stand-in stored it, and the line that announced it.
  std::string storedSubmission() const {
    auto names = base::ListDirectory(service_->dataDir() / "submissions");
    if (!names || names->size() != 1) {
      ADD_FAILURE() << "expected one stored submission";
      return "{}";
    }
    auto content = base::ReadFile(service_->dataDir() / "submissions" / names->front());
    return content ? *content : "{}";
  }
  std::string queuedLine() const {
    auto stored = textfmt::ParseJson(storedSubmission());
    if (!stored) return "<unreadable submission>";
    return "Submission " + text(*stored, "submission_id") + " queued (job " +
           text(*stored, "job_id") + ", status=queued)\n";
  }

  // A .jsonl transcript in the drop folder holding every planted secret, and a
  // one-line codex log named on the command line.
  std::vector<std::string> plantTranscripts() {
    write(".tarvik/transcripts/claude-session.jsonl",
          joinLines(plantedSecrets(), &PlantedSecret::line));
    write("notes/codex.log", "hello from codex\n");
    return {"--transcript", "codex:codex-jsonl:notes/codex.log"};
  }
  std::string plantedPreview() const {
    const auto secrets = plantedSecrets();
    const std::string dir = fs::canonical(missionDir_).string();
    const std::string redacted = joinLines(secrets, &PlantedSecret::redacted);
    std::string preview = "=== Transcript Redaction Preview (Rule 10) ===\n";
    preview += "  [1] " + dir + "/.tarvik/transcripts/claude-session.jsonl (agent=claude-code, ";
    preview += "format=claude-code-jsonl, 7 lines, " + std::to_string(redacted.size());
    preview += " bytes, 7 secrets redacted)\n";
    for (const std::string& line :
         {secrets[0].redacted, secrets[1].redacted, std::string("... (3 lines omitted) ..."),
          secrets[5].redacted, secrets[6].redacted}) {
      preview += "      | " + line + "\n";
    }
    preview += "  [2] " + dir + "/notes/codex.log (agent=codex, format=codex-jsonl, 1 lines, ";
    preview += "17 bytes, 0 secrets redacted)\n";
    preview += "      | hello from codex\n";
    return preview;
  }
  void expectPlantedUploads(const JsonValue& submission) {
    const JsonValue& uploads = member(submission, "transcripts");
    ASSERT_TRUE(uploads.is_array());
    ASSERT_EQ(uploads.size(), 2u);
    const JsonValue want =
        JsonValue::array({{{"agent", "claude-code"},
                           {"format", "claude-code-jsonl"},
                           {"consent", true},
                           {"redaction_previewed", true},
                           {"content", joinLines(plantedSecrets(), &PlantedSecret::redacted)}},
                          {{"agent", "codex"},
                           {"format", "codex-jsonl"},
                           {"consent", true},
                           {"redaction_previewed", true},
                           {"content", "hello from codex\n"}}});
    EXPECT_EQ(uploads, want);
  }

  testing::ScopedTempDir temp_;
  testing::ScopedEnv env_;
  std::unique_ptr<testing::StandIn> service_;
  fs::path missionDir_;
  config::SessionState session_;
};

TEST_F(Submit, RefusesAnUnwrittenSolutionBeforeRunningGit) {
  // A git that only notes that it ran shows whether submit got that far.
  const fs::path marker = temp_.path() / "git-ran";
  const fs::path bin = temp_.path() / "bin";
  ASSERT_TRUE(base::CreateDirectories(bin, fs::perms(0755)).ok());
  ASSERT_TRUE(base::WriteFile(bin / "git",
                              "#!/bin/sh\necho \"$@\" >> '" + marker.string() + "'\nexit 1\n",
                              fs::perms(0755))
                  .ok());
  struct Case {
    const char* name;
    std::optional<std::string> solution;  // nullopt: no SOLUTION.md
    ::testing::Matcher<std::string> err;
    bool gitRuns;
  };
  const Case cases[] = {
      {"the template as start writes it", kTemplate, kTemplateError, false},
      {"only the heading", "# Solution", kTemplateError, false},
      {"template pieces twice, shuffled, in white space",
       "\n\t" + kComment + " # Solution\u3000# Solution  \n", kTemplateError, false},
      {"no file", std::nullopt,
       AllOf(StartsWith("error: SOLUTION.md is required before submitting ("),
             HasSubstr("No such file or directory"), EndsWith(")\n")),
       false},
      {"the learner's analysis", kAnalysis, emptyDiffError(session_.BaseCommit.substr(0, 8)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static_cast<void>(fs::remove(marker));
    static_cast<void>(fs::remove(missionDir_ / "SOLUTION.md"));
    if (c.solution) write("SOLUTION.md", *c.solution);
    TarvikRun run;
    run.env["PATH"] = bin.string() + ":" + base::GetEnv("PATH");
    const TarvikResult r = submit({}, run);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, c.err);
    EXPECT_EQ(fs::exists(marker), c.gitRuns);
  }
  EXPECT_THAT(submissionRequests(), ::testing::IsEmpty());
}

TEST_F(Submit, OutsideAMissionFailsOnTheMissingSession) {
  ASSERT_TRUE(fs::remove(missionDir_ / ".tarvik" / "session.json"));
  const TarvikResult r = submit();
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("(are you inside an active mission directory?)"));
  EXPECT_THAT(submissionRequests(), ::testing::IsEmpty());
}

TEST_F(Submit, ExtraHashInFrontOfTheHeadingCountsAsWritten) {
  write("SOLUTION.md", "\n#" + kTemplate + "\n");
  applyFix();
  const TarvikResult r = submit();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(text(sent(), "solution_md"), "## Solution\n\n" + kComment);
}

TEST_F(Submit, CommittedWorkIsThePatchAndShadowsUncommittedEdits) {
  applyFix();
  write("logo.bin", std::string("\x89PNG\r\n\x1a\n\0\0\0", 12));
  git({"add", "."});
  git({"commit", "--quiet", "-m", "Fix the last page"});
  write("README.md", "uncommitted edit\n");

  const TarvikResult r = submit();
  ASSERT_EQ(r.status, 0) << r.err;
  const JsonValue body = sent();
  const std::string patch = text(body, "patch");
  EXPECT_EQ(patch, git({"diff", "--binary", session_.BaseCommit + "..HEAD"}));
  EXPECT_THAT(patch, HasSubstr("+    " + std::string(kFixTo)));
  EXPECT_THAT(patch, HasSubstr("GIT binary patch"));
  EXPECT_THAT(patch, Not(HasSubstr("uncommitted edit")));
  EXPECT_EQ(text(body, "head_commit") + "\n", git({"rev-parse", "HEAD"}));
  EXPECT_EQ(text(body, "session_id"), session_.SessionID);
  EXPECT_EQ(text(body, "solution_md"), kAnalysisTrimmed);
  EXPECT_EQ(text(body, "cli_version"), "0.3.1");
}

TEST_F(Submit, UncommittedEditsAreThePatchWhenNothingWasCommitted) {
  applyFix();
  write("untracked.txt", "never added\n");
  const TarvikResult r = submit();
  ASSERT_EQ(r.status, 0) << r.err;
  const JsonValue body = sent();
  EXPECT_EQ(text(body, "patch"), git({"diff", "--binary", session_.BaseCommit}));
  EXPECT_THAT(text(body, "patch"), Not(HasSubstr("never added")));
  EXPECT_EQ(text(body, "head_commit"), session_.BaseCommit);
}

TEST_F(Submit, NoChangesAgainstTheBaseIsRefused) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string shown;  // what the message shows of the base commit
  };
  const Case cases[] = {
      {"nothing changed", [] {}, session_.BaseCommit.substr(0, 8)},
      {"only a file git does not track", [this] { write("notes.txt", "mine\n"); },
       session_.BaseCommit.substr(0, 8)},
      {"a base commit shorter than eight characters",
       [this] {
         session_.BaseCommit = "ab12";
         saveSession();
       },
       "ab12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    const TarvikResult r = submit();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, emptyDiffError(c.shown));
  }
  EXPECT_THAT(submissionRequests(), ::testing::IsEmpty());
}

TEST_F(Submit, BaseCommitStandsInForAnUnusableHead) {
  // HEAD on a branch without commits: rev-parse fails, the working tree still diffs.
  git({"checkout", "--quiet", "--orphan", "fresh"});
  applyFix();
  TarvikResult r = submit();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(text(sent(), "head_commit"), session_.BaseCommit);
  EXPECT_EQ(text(sent(), "patch"), git({"diff", "--binary", session_.BaseCommit}));
}

TEST_F(Submit, BaseCommitStandsInForALongObjectId) {
  missionDir_ = temp_.path() / "sha256-mission";
  ASSERT_TRUE(base::CreateDirectories(missionDir_, fs::perms(0755)).ok());
  git({"init", "--quiet", "--object-format=sha256"});
  write("app.py", "print('v1')\n");
  git({"add", "app.py"});
  git({"commit", "--quiet", "-m", "Base"});
  session_.BaseCommit = git({"rev-parse", "HEAD"}).substr(0, 64);
  saveSession();
  write("SOLUTION.md", kAnalysis);
  write("app.py", "print('v2')\n");
  git({"commit", "--quiet", "-am", "Work"});

  const TarvikResult r = submit();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(text(sent(), "head_commit"), session_.BaseCommit);
  EXPECT_THAT(text(sent(), "patch"), HasSubstr("+print('v2')"));
}

TEST_F(Submit, ConsentFlagUploadsRedactedTranscriptsAfterThePreview) {
  applyFix();
  std::vector<std::string> args = plantTranscripts();
  args.push_back("--consent-transcripts");
  const TarvikResult r = submit(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, plantedPreview() + queuedLine() + kDebrief);
  expectPlantedUploads(sent());

  // Nothing the agent leaked reaches the service or its storage.
  const std::string stored = storedSubmission();
  auto storedJson = textfmt::ParseJson(stored);
  ASSERT_TRUE(storedJson.ok());
  expectPlantedUploads(*storedJson);
  for (const PlantedSecret& s : plantedSecrets()) {
    EXPECT_THAT(sentBody(), Not(HasSubstr(s.secret)));
    EXPECT_THAT(stored, Not(HasSubstr(s.secret)));
  }
}

TEST_F(Submit, AnswerAtTheTerminalDecidesTheUpload) {
  applyFix();
  const std::vector<std::string> args = plantTranscripts();
  struct Case {
    const char* name;
    std::string typed;
    bool nullDevice;  // standard input the null device instead of a terminal
    bool accepted;
  };
  const Case cases[] = {
      {"n declines", "n\n", false, false},
      {"an empty line declines", "\n", false, false},
      {"end of input declines", "\x04", false, false},
      {"the null device ends input at once", "", true, false},
      {"Yes, capitalised and followed by blanks, consents", "Yes  \n", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TarvikRun run;
    run.stdinText = c.typed;
    run.terminal = !c.nullDevice;
    run.stdinFromNullDevice = c.nullDevice;
    const TarvikResult r = submit(args, run);
    const std::string asked = plantedPreview() + kPrompt;
    if (c.accepted) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, asked + queuedLine() + kDebrief);
      expectPlantedUploads(sent());
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, asked);
      EXPECT_EQ(r.err, kDeclinedError);
      EXPECT_THAT(submissionRequests(), ::testing::IsEmpty());
    }
  }
}

TEST_F(Submit, PipedInputWithoutTheFlagFailsAfterThePreview) {
  applyFix();
  TarvikRun run;
  run.stdinText = "yes\n";
  const TarvikResult r = submit(plantTranscripts(), run);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, plantedPreview());
  EXPECT_EQ(r.err, kNoTtyError);
  EXPECT_THAT(submissionRequests(), ::testing::IsEmpty());
}

TEST_F(Submit, NoTranscriptsSendsAnEmptyListWithoutPreview) {
  applyFix();
  const TarvikResult r = submit({"--consent-transcripts"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, queuedLine() + kDebrief);
  EXPECT_THAT(sentBody(), HasSubstr(R"("transcripts":[])"));
}

TEST_F(Submit, ActivityLogIsSentUnchangedUnlessBlankOrRefused) {
  applyFix();
  struct Case {
    const char* name;
    std::optional<std::string> log;  // nullopt: no file
    std::vector<std::string> args;
    bool sent;
  };
  const std::string log = "{\"event\":\"page_viewed\"}\n  \n";
  const Case cases[] = {
      {"a log", log, {}, true},
      {"a log of white space", " \n\t\n", {}, false},
      {"--no-sim-log", log, {"--no-sim-log"}, false},
      {"no log", std::nullopt, {}, false},
  };
  std::size_t submissions = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static_cast<void>(fs::remove(missionDir_ / ".tarvik" / "sim-activity.jsonl"));
    if (c.log) write(".tarvik/sim-activity.jsonl", *c.log);
    const TarvikResult r = submit(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto requests = submissionRequests();
    ASSERT_EQ(requests.size(), ++submissions);
    auto body = textfmt::ParseJson(requests.back().body);
    ASSERT_TRUE(body.ok());
    const std::string line =
        "Including local simulator activity log (.tarvik/sim-activity.jsonl, 27 bytes)\n";
    if (c.sent) {
      EXPECT_THAT(r.out, StartsWith(line));
      EXPECT_EQ(member(*body, "sim_activity_log"),
                JsonValue({{"consent", true}, {"content", log}}));
    } else {
      EXPECT_THAT(r.out, StartsWith("Submission "));
      EXPECT_EQ(textfmt::FindMember(*body, "sim_activity_log"), nullptr);
    }
  }
}

TEST_F(Submit, ServiceRefusalIsReportedAsItIs) {
  applyFix();
  session_.SessionID = "ses_unknown";
  saveSession();
  const TarvikResult r = submit();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: API 404: Session not found\n");
  EXPECT_EQ(submissionRequests().size(), 1u);
}

}  // namespace
}  // namespace tarvik
