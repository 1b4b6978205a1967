/*
 * Exercises saving and loading a mission's session state under <mission>/.tarvik, plus the
 * append-only Q&A log beside it. The fixture gives each test a fresh temporary directory. Its
 * mission() and sessionFile() only compute paths and create nothing, so every test starts with an
 * empty disk. The tests pin the exact JSON bytes written, the file and folder permissions, lenient
 * decoding on load, and error wording that names the failing path.
 */
#include "config/session_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/files.h"
#include "support/temp_dir.h"

namespace tarvik::config {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

// Files are expected with mode 0600, and every directory created along the way with 0755.
constexpr auto kOwnerReadWrite = fs::perms::owner_read | fs::perms::owner_write;
constexpr auto kPublicDir = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;

// Gives every always-written field a distinct short value, so each key can be found in the saved
// output.
SessionState sampleState() {
  SessionState s;
  s.SessionID = "S1";
  s.InstanceID = "I1";
  s.MissionID = "m001";
  s.Stack = "java-spring";
  s.Level = "intermediate";
  s.Skin = "enterprise";
  s.Mode = "practice";
  s.BaseCommit = "abc";
  s.StartedAt = "2024-01-02T03:04:05Z";
  s.BundleSHA256 = "ff00";
  return s;
}

class SessionStateTest : public ::testing::Test {
 protected:
  fs::path mission() const { return temp_.path() / "m001-java-spring"; }
  fs::path sessionFile() const { return mission() / ".tarvik" / "session.json"; }
  testing::ScopedTempDir temp_;
};

// Save must create both missing directories itself and write keys in a fixed order, with two-space
// indent and a trailing newline. Registry keys are left out while they are empty.
TEST_F(SessionStateTest, SaveWritesExactBytesAndModes) {
  ASSERT_TRUE(SaveSessionState(mission(), sampleState()).ok());
  EXPECT_EQ(*base::ReadFile(sessionFile()),
            "{\n"
            "  \"session_id\": \"S1\",\n"
            "  \"instance_id\": \"I1\",\n"
            "  \"mission_id\": \"m001\",\n"
            "  \"stack\": \"java-spring\",\n"
            "  \"level\": \"intermediate\",\n"
            "  \"skin\": \"enterprise\",\n"
            "  \"mode\": \"practice\",\n"
            "  \"base_commit\": \"abc\",\n"
            "  \"started_at\": \"2024-01-02T03:04:05Z\",\n"
            "  \"bundle_sha256\": \"ff00\"\n"
            "}\n");
  EXPECT_EQ(fs::status(sessionFile()).permissions(), kOwnerReadWrite);
  EXPECT_EQ(fs::status(mission() / ".tarvik").permissions(), kPublicDir);
  EXPECT_EQ(fs::status(mission()).permissions(), kPublicDir);
}

TEST_F(SessionStateTest, RegistryKeysComeLastWhenSet) {
  SessionState state = sampleState();
  state.GHCRRegistry = "ghcr.io";
  state.GHCRUsername = "bot<&>";
  ASSERT_TRUE(SaveSessionState(mission(), state).ok());
  EXPECT_THAT(*base::ReadFile(sessionFile()),
              ::testing::EndsWith("  \"bundle_sha256\": \"ff00\",\n"
                                  "  \"ghcr_registry\": \"ghcr.io\",\n"
                                  "  \"ghcr_username\": \"bot\\u003c\\u0026\\u003e\"\n"
                                  "}\n"));
  auto loaded = LoadSessionState(mission());
  ASSERT_TRUE(loaded.ok()) << loaded.error().Message();
  EXPECT_EQ(loaded->GHCRUsername, "bot<&>");
  EXPECT_EQ(loaded->StartedAt, "2024-01-02T03:04:05Z");
  EXPECT_EQ(loaded->BaseCommit, "abc");
}

// The message wraps the open error with a hint. Is still matches the underlying errno, so callers
// can branch on a missing file without parsing text.
TEST_F(SessionStateTest, MissingFileAsksWhetherInsideAMission) {
  auto loaded = LoadSessionState(mission());
  ASSERT_FALSE(loaded.ok());
  const std::string path = sessionFile().string();
  EXPECT_EQ(loaded.error().Message(), "read " + path +
                                          " (are you inside an active mission directory?): open " +
                                          path + ": No such file or directory");
  EXPECT_TRUE(loaded.error().Is(std::errc::no_such_file_or_directory));
}

// Three loads against hand-written files: an empty object yields empty fields, and keys match
// without regard to case while unknown keys are ignored. A number where a string belongs fails
// with a parse error naming the file.
TEST_F(SessionStateTest, DecodesLenientlyButRejectsWrongTypes) {
  ASSERT_TRUE(base::CreateDirectories(mission() / ".tarvik", kPublicDir).ok());
  ASSERT_TRUE(base::WriteFile(sessionFile(), "{}", kOwnerReadWrite).ok());
  auto empty = LoadSessionState(mission());
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->SessionID, "");

  ASSERT_TRUE(
      base::WriteFile(sessionFile(), R"({"Session_ID": "S9", "extra": 1})", kOwnerReadWrite).ok());
  auto folded = LoadSessionState(mission());
  ASSERT_TRUE(folded.ok());
  EXPECT_EQ(folded->SessionID, "S9");

  ASSERT_TRUE(base::WriteFile(sessionFile(), R"({"session_id": 7})", kOwnerReadWrite).ok());
  auto damaged = LoadSessionState(mission());
  ASSERT_FALSE(damaged.ok());
  EXPECT_THAT(damaged.error().Message(), StartsWith("parse " + sessionFile().string() + ": "));
}

// A plain file named .tarvik blocks directory creation, and save and append each report it with
// their own message prefix.
TEST_F(SessionStateTest, SaveFailsWhenStateFolderIsAFile) {
  ASSERT_TRUE(base::CreateDirectories(mission(), kPublicDir).ok());
  ASSERT_TRUE(base::WriteFile(mission() / ".tarvik", "", kOwnerReadWrite).ok());
  auto saved = SaveSessionState(mission(), sampleState());
  ASSERT_FALSE(saved.ok());
  EXPECT_THAT(saved.error().Message(), StartsWith("create .tarvik directory: "));
  auto appended = AppendLocalQA(mission(), {{"q", std::string("x")}});
  ASSERT_FALSE(appended.ok());
  EXPECT_THAT(appended.error().Message(), StartsWith("mkdir "));
}

// Each record becomes one compact JSON line with keys in alphabetical order, not insertion order,
// and with newlines and <, & and > escaped. Appending creates .tarvik itself but never
// session.json.
TEST_F(SessionStateTest, AppendAddsOneCompactLinePerRecord) {
  const QaRecord first{{"question", std::string("a<b & c\nd")},
                       {"asked_by_signals", std::vector<std::string>{}},
                       {"answer", std::string("yes")}};
  const QaRecord second{{"question", std::string("q2")},
                        {"asked_by_signals", std::vector<std::string>{"agent-env-var", "no-tty"}}};
  ASSERT_TRUE(AppendLocalQA(mission(), first).ok());
  ASSERT_TRUE(AppendLocalQA(mission(), second).ok());
  const fs::path log = mission() / ".tarvik" / "qa.jsonl";
  EXPECT_EQ(*base::ReadFile(log),
            "{\"answer\":\"yes\",\"asked_by_signals\":[],"
            "\"question\":\"a\\u003cb \\u0026 c\\nd\"}\n"
            "{\"asked_by_signals\":[\"agent-env-var\",\"no-tty\"],\"question\":\"q2\"}\n");
  EXPECT_EQ(fs::status(log).permissions(), kOwnerReadWrite);
  EXPECT_EQ(fs::status(mission() / ".tarvik").permissions(), kPublicDir);
  EXPECT_FALSE(fs::exists(sessionFile()));
}

}  // namespace
}  // namespace tarvik::config
