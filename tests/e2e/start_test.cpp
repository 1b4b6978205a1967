// tarvik start: from a mission id to a ready mission directory.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "api/local_server.h"
#include "base/sha256.h"
#include "e2e/mission_fixture.h"

namespace tarvik::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr char kTitle[] = "The missing last page of order history";
constexpr char kAssignment[] =
    "Find out why some customers cannot see their oldest orders, fix the defect, add a test "
    "that would have caught it, and explain the root cause in SOLUTION.md.";

// Returns the permission bits of path, including setuid, setgid and sticky, or 0 when stat fails,
// so a missing file fails the 0600 and 0755 checks instead of stopping the test.
unsigned modeOf(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

class Start : public MissionTest {};

TEST_F(Start, BuildsMissionDirectoryFromTheBundle) {
  ASSERT_NO_FATAL_FAILURE(logIn());
  const testing::TarvikResult r = tarvik({"start", "m001", "--stack", "python"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  // Without --dir the directory is <mission>-<stack> under the working directory, the home here.
  const fs::path dir = home() / "m001-python";
  const std::string session = readFile(dir / ".tarvik" / "session.json");
  const std::string sessionId = jsonText(session, "session_id");
  const std::string instanceId = jsonText(session, "instance_id");
  const std::string head = git(dir, {"rev-parse", "HEAD"});
  const std::string bundle = readFile(dir / ".tarvik" / "learner.bundle");
  // The checksum is taken from the bundle as stored on disk, so it must equal both session.json's
  // bundle_sha256 and the printed SHA.
  const std::string sha = base::Sha256Hex(bundle);

  // The workspace is the bundle's history, with our own files kept out of git.
  EXPECT_EQ(git(dir, {"bundle", "list-heads", ".tarvik/learner.bundle", "HEAD"}), head + " HEAD");
  // Only SOLUTION.md shows as untracked: neither .tarvik nor MISSION.md is listed, though both
  // exist.
  EXPECT_EQ(git(dir, {"status", "--porcelain"}), "?? SOLUTION.md");
  EXPECT_EQ(modeOf(dir / ".tarvik" / "learner.bundle"), 0600u);
  EXPECT_EQ(modeOf(dir / ".tarvik"), 0755u);
  // Without --devcontainer no .devcontainer directory is written.
  EXPECT_FALSE(fs::exists(dir / ".devcontainer"));
  EXPECT_THAT(readFile(dir / "MISSION.md"), StartsWith(std::string("# ") + kTitle + "\n\n"));

  EXPECT_THAT(sessionId, StartsWith("ses_"));
  EXPECT_EQ(jsonText(session, "mission_id"), "m001");
  EXPECT_EQ(jsonText(session, "stack"), "python");
  EXPECT_EQ(jsonText(session, "level"), "intermediate");
  EXPECT_EQ(jsonText(session, "skin"), "enterprise");
  EXPECT_EQ(jsonText(session, "mode"), "practice");
  EXPECT_EQ(jsonText(session, "base_commit"), head);
  EXPECT_EQ(jsonText(session, "bundle_sha256"), sha);
  EXPECT_EQ(jsonText(session, "ghcr_registry"), "ghcr.io");
  EXPECT_EQ(jsonText(session, "ghcr_username"), "learner");
  EXPECT_THAT(jsonText(session, "started_at"), StartsWith("20"));

  // Summary order: session and instance ids, directory, base commit, verified bundle SHA, registry
  // login hint, then title, assignment and the briefing path.
  EXPECT_EQ(r.out, "Started session " + sessionId + " (" + instanceId + ")\n" +
                       "  Directory:   " + dir.string() + "\n" + "  Base commit: " + head + "\n" +
                       "  Bundle SHA:  " + sha + " (verified)\n" +
                       "  Simulator images (ghcr.io):\n"
                       "    docker login ghcr.io -u learner --password-stdin\n" +
                       "\n" + kTitle + "\n\n" + kAssignment + "\n\nFull briefing: " +
                       (dir / "MISSION.md").string() + " (or run `tarvik brief`)\n");

  // Two requests: the session start, then the bundle download for the new session id. The start
  // body carries level intermediate, skin enterprise and mode practice although only the stack was
  // given.
  const auto requests = commandRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method + " " + requests[0].target, "POST /v1/sessions/start");
  EXPECT_EQ(requests[0].body, R"({"mission_id":"m001","stack":"python","level":"intermediate",)"
                              R"("skin":"enterprise","mode":"practice"})");
  EXPECT_EQ(requests[1].method + " " + requests[1].target,
            "GET /v1/sessions/" + sessionId + "/bundle");
}

TEST_F(Start, SendsTypedChoicesAndWritesDevcontainerOnRequest) {
  ASSERT_NO_FATAL_FAILURE(logIn());
  // --devcontainer takes no value, so m001 after it is still the mission id.
  const testing::TarvikResult r =
      tarvik({"start", "--devcontainer", "m001", "--stack", "java-spring", "--level", "advanced",
              "--skin", "story", "--mode", "benchmark", "--dir", "work/here"});
  ASSERT_EQ(r.status, 0) << r.err;

  // A relative --dir is resolved against the working directory, here the home.
  const fs::path dir = home() / "work" / "here";
  EXPECT_THAT(r.out, HasSubstr("  Directory:   " + dir.string() + "\n"));
  // devcontainer.json is written with sorted keys and names the mission and stack.
  EXPECT_EQ(readFile(dir / ".devcontainer" / "devcontainer.json"),
            "{\n"
            "  \"dockerComposeFile\": \"../docker-compose.yml\",\n"
            "  \"name\": \"TARVIK m001 (java-spring)\",\n"
            "  \"service\": \"app\",\n"
            "  \"workspaceFolder\": \"/workspace\"\n"
            "}\n");
  // .devcontainer does not show up in git status either.
  EXPECT_EQ(git(dir, {"status", "--porcelain"}), "?? SOLUTION.md");
  const std::string session = readFile(dir / ".tarvik" / "session.json");
  EXPECT_EQ(jsonText(session, "level"), "advanced");
  EXPECT_EQ(jsonText(session, "skin"), "story");
  EXPECT_EQ(jsonText(session, "mode"), "benchmark");
  const auto requests = commandRequests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].body, R"({"mission_id":"m001","stack":"java-spring","level":"advanced",)"
                              R"("skin":"story","mode":"benchmark"})");
}

// "--dir ." means the working directory itself: a file already there is kept and shows as
// untracked, and the default m001-python directory is not created.
TEST_F(Start, UsesTheCurrentDirectoryAndKeepsUnrelatedFiles) {
  ASSERT_NO_FATAL_FAILURE(logIn());
  const fs::path dir = home() / "mine";
  ASSERT_TRUE(base::CreateDirectories(dir, fs::perms(0755)));
  ASSERT_TRUE(base::WriteFile(dir / "notes.txt", "mine\n", fs::perms(0644)));

  const testing::TarvikResult r = tarvik({"start", "m001", "--stack", "python", "--dir", "."}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("  Directory:   " + dir.string() + "\n"));
  EXPECT_EQ(readFile(dir / "notes.txt"), "mine\n");
  EXPECT_EQ(git(dir, {"status", "--porcelain"}), "?? SOLUTION.md\n?? notes.txt");
  EXPECT_FALSE(fs::exists(home() / "m001-python"));
}

// A directory holding its own repository is refused before any request, and the repository's HEAD,
// working tree and file list stay unchanged.
TEST_F(Start, RefusesADirectoryThatHoldsAGitRepository) {
  ASSERT_NO_FATAL_FAILURE(logIn());
  const fs::path dir = home() / "m001-python";
  ASSERT_TRUE(base::CreateDirectories(dir, fs::perms(0755)));
  ASSERT_TRUE(base::WriteFile(dir / "work.txt", "my work\n", fs::perms(0644)));
  ASSERT_EQ(git(dir, {"init", "-q"}), "");
  ASSERT_EQ(git(dir, {"add", "work.txt"}), "");
  // The git helper runs without the fixture's environment, so identity and signing are set with -c
  // for this commit.
  ASSERT_EQ(git(dir, {"-c", "user.name=Tess", "-c", "user.email=tess@example.com", "-c",
                      "commit.gpgsign=false", "commit", "-q", "-m", "my work"}),
            "");
  const std::string head = git(dir, {"rev-parse", "HEAD"});

  const testing::TarvikResult r = tarvik({"start", "m001", "--stack", "python"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: directory " + dir.string() +
                       " already holds a git repository; choose another --dir\n");
  EXPECT_THAT(commandRequests(), IsEmpty());
  EXPECT_EQ(git(dir, {"rev-parse", "HEAD"}), head);
  EXPECT_EQ(git(dir, {"status", "--porcelain"}), "");
  EXPECT_FALSE(fs::exists(dir / ".tarvik"));
  EXPECT_FALSE(fs::exists(dir / "MISSION.md"));
}

TEST_F(Start, ArgumentErrorsComeBeforeAnyRequest) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  };
  // A missing mission id is reported even when the stack is missing too, so it is checked first.
  const std::string missing =
      "error: missing <mission> argument (e.g. `tarvik start m001 --stack java-spring`)\n";
  const std::string noStack = "error: --stack is required (e.g. `--stack java-spring`)\n";
  const Case cases[] = {
      {"no mission id", {"start", "--stack", "java-spring"}, missing},
      {"neither mission nor stack", {"start"}, missing},
      {"no stack", {"start", "m001"}, noStack},
      {"empty stack", {"start", "m001", "--stack="}, noStack},
  };
  // The cases are defined before logging in; logIn is asserted only before the runs, so the
  // request mark excludes the dev login.
  ASSERT_NO_FATAL_FAILURE(logIn());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TarvikResult r = tarvik(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_THAT(commandRequests(), IsEmpty());
  // Only the configuration directory exists in the home, so no failing run created a mission
  // directory.
  EXPECT_THAT(base::ListDirectory(home()).value(), ElementsAre("cfg"));
}

TEST_F(Start, WithoutATokenFailsBeforeAnyRequest) {
  ASSERT_NO_FATAL_FAILURE(startStandIn());
  const testing::TarvikResult r = tarvik({"start", "m001", "--stack", "python"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "error: not logged in; run `tarvik login` first\n");
  EXPECT_THAT(standIn().Requests(), IsEmpty());
  EXPECT_FALSE(fs::exists(home() / "m001-python"));
}

// A service whose bundle is not a git bundle, with a checksum that may or may
// not match it, and an answer without briefing or registry login.
class StartWithFakeService : public MissionTest {
 protected:
  static constexpr char kBundle[] = "this is not a git bundle\n";

  void serve(const std::string& announcedSha) {
    server_.On("/v1/sessions/start",
               [announcedSha](const httplib::Request&, httplib::Response& res) {
                 res.set_content(R"({"session_id":"ses_fake","instance_id":"inst_fake",)"
                                 R"("mission_id":"m001","stack":"python","level":"intermediate",)"
                                 R"("skin":"enterprise","mode":"practice","base_commit":"",)"
                                 R"("started_at":"2030-01-02T03:04:05Z",)"
                                 R"("bundle":{"url":"/bundle/fake","sha256":")" +
                                     announcedSha +
                                     R"("},"image_pull":{"registry":"r.example",)"
                                     R"("username":"u","login_command":""}})",
                                 "application/json");
               });
    server_.On("/bundle/fake", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kBundle, "application/octet-stream");
    });
    server_.Start();
    useService(server_.Url());
  }

  api::LocalServer server_;
};

// The bundle is not a git bundle but matches its checksum, so start makes a fallback repository
// instead of failing.
TEST_F(StartWithFakeService, DamagedBundleGivesTheFallbackRepository) {
  const std::string sha = base::Sha256Hex(kBundle);
  serve(sha);
  const testing::TarvikResult r = tarvik({"start", "m001", "--stack", "python"});
  ASSERT_EQ(r.status, 0) << r.err;

  const fs::path dir = home() / "m001-python";
  const std::string head = git(dir, {"rev-parse", "HEAD"});
  // The fallback HEAD is a full 40-character commit id, and the session records it as base_commit
  // in place of the empty one the service sent.
  EXPECT_EQ(head.size(), 40u);
  EXPECT_EQ(git(dir, {"log", "--format=%s", "HEAD"}), "Initial mission base");
  EXPECT_EQ(git(dir, {"ls-files"}), "README.md\nSOLUTION.md");
  EXPECT_EQ(git(dir, {"status", "--porcelain"}), "");
  // The bundle's bytes are still stored as they came.
  EXPECT_EQ(readFile(dir / ".tarvik" / "learner.bundle"), kBundle);
  EXPECT_EQ(jsonText(readFile(dir / ".tarvik" / "session.json"), "base_commit"), head);
  // Neither a briefing nor a registry login command: the summary alone.
  EXPECT_EQ(r.out,
            "Started session ses_fake (inst_fake)\n"
            "  Directory:   " +
                dir.string() + "\n" + "  Base commit: " + head + "\n" + "  Bundle SHA:  " + sha +
                " (verified)\n");
  EXPECT_FALSE(fs::exists(dir / "MISSION.md"));
}

// The announced checksum differs from the bundle's, so start fails with both values before
// creating the mission directory.
TEST_F(StartWithFakeService, ChecksumMismatchFailsBeforeAnythingIsWritten) {
  const std::string wrong(64, '0');
  serve(wrong);
  const testing::TarvikResult r = tarvik({"start", "m001", "--stack", "python"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: bundle SHA-256 mismatch vs session metadata: got " +
                       base::Sha256Hex(kBundle) + ", expected " + wrong + "\n");
  EXPECT_FALSE(fs::exists(home() / "m001-python"));
}

}  // namespace
}  // namespace tarvik::e2e
