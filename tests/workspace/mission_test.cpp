/*
 * Tests the mission writers. renderMission builds Markdown from a briefing; writeMission writes it
 * to MISSION.md and adds that name to the git exclude file; writeDevcontainerConfig writes a fixed
 * four-key JSON file. Expected strings are exact, so they pin heading order, blank lines, escaping
 * and file modes.
 */
#include "workspace/mission.h"

#include <gtest/gtest.h>

#include "git_env.h"
#include "support/temp_dir.h"

namespace tarvik::workspace {
namespace {

using testsupport::modeOf;
using testsupport::readFile;
using testsupport::writeFile;
namespace fs = std::filesystem;

// Every rendered mission ends with this rule and note, whatever the briefing holds.
constexpr const char* kFooter =
    "\n---\n\n_This briefing comes from TARVIK and is not part of the repository. Run `tarvik "
    "brief` to show it again._\n";

// Only title, orientation and contact vary; the body and assignment are fixed and match head in
// the render test.
api::Briefing briefing(std::string title, std::string orientation,
                       std::optional<api::BriefingContact> contact) {
  api::Briefing b;
  b.SchemaVersion = "1";
  b.Level = "L2";
  b.Title = std::move(title);
  b.Body = "Orders *vanish* at checkout.";
  b.Assignment = "- find the cause\n- fix it";
  b.Orientation = std::move(orientation);
  b.Contact = std::move(contact);
  return b;
}

TEST(RenderMission, JoinsThePiecesThatArePresent) {
  const std::string head =
      "# Lost orders\n\nOrders *vanish* at checkout.\n\n## Your assignment\n\n- find the cause\n- "
      "fix it\n";
  struct Case {
    const char* name;
    api::Briefing in;
    std::string want;
  };
  // Optional sections come in the order orientation, then contact. Orientation appears whenever it
  // is non-empty, even if blank, and a contact prints name and title separated by a comma even
  // when both are empty. head.substr(13) drops the 13 characters of "# Lost orders" but keeps the
  // newline, so an empty title gives the line "# ".
  const Case cases[] = {
      {"no orientation, no contact", briefing("Lost orders", "", std::nullopt), head + kFooter},
      {"all pieces",
       briefing("Lost orders", "Run make test.",
                api::BriefingContact{"po", "Dana Reyes", "Product Owner"}),
       head +
           "\n## Getting started\n\nRun make test.\n\n## Contact\n\nDana Reyes, Product Owner\n" +
           kFooter},
      {"contact without name or title", briefing("Lost orders", "", api::BriefingContact{}),
       head + "\n## Contact\n\n, \n" + kFooter},
      {"blank orientation is kept", briefing("Lost orders", "  ", std::nullopt),
       head + "\n## Getting started\n\n  \n" + kFooter},
      {"empty title", briefing("", "", std::nullopt), "# " + head.substr(13) + kFooter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(renderMission(c.in), c.want);
  }
}

TEST(WriteMission, WritesTheSameFileTwiceAndExcludesItOnce) {
  testing::ScopedTempDir dir;
  const api::Briefing b = briefing("Lost orders", "Run make test.", std::nullopt);
  // Writing twice must overwrite MISSION.md and find the exclude entry already there, so the entry
  // appears only once.
  ASSERT_TRUE(writeMission(dir.path(), b).ok());
  ASSERT_TRUE(writeMission(dir.path(), b).ok());
  EXPECT_EQ(readFile(dir.path() / "MISSION.md"), renderMission(b));
  EXPECT_EQ(modeOf(dir.path() / "MISSION.md"), 0644u);
  // The leading blank line comes from creating an exclude file that did not exist before.
  EXPECT_EQ(readFile(dir.path() / ".git" / "info" / "exclude"), "\nMISSION.md\n");
}

TEST(WriteMission, ReturnsTheWriteError) {
  testing::ScopedTempDir dir;
  // A directory at MISSION.md makes the write fail with is_a_directory, and that error is
  // returned.
  fs::create_directory(dir.path() / "MISSION.md");
  const base::Status written = writeMission(dir.path(), briefing("t", "", std::nullopt));
  ASSERT_FALSE(written.ok());
  EXPECT_TRUE(written.error().Is(std::errc::is_a_directory)) << written.error().Message();
}

TEST(WriteDevcontainerConfig, WritesTheFourMembersExactly) {
  testing::ScopedTempDir dir;
  const fs::path file = dir.path() / ".devcontainer" / "devcontainer.json";
  // The stale content is longer than the new text, so a write that did not truncate would leave a
  // tail behind.
  writeFile(file, "stale content that is longer than anything we write here, surely longer\n");
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(writeDevcontainerConfig(dir.path(), "m001", "java-spring").ok());
    EXPECT_EQ(readFile(file),
              "{\n"
              "  \"dockerComposeFile\": \"../docker-compose.yml\",\n"
              "  \"name\": \"TARVIK m001 (java-spring)\",\n"
              "  \"service\": \"app\",\n"
              "  \"workspaceFolder\": \"/workspace\"\n"
              "}\n");
  }
  // Unlike writeMission, this adds no exclude entry, so no .git folder appears.
  EXPECT_FALSE(fs::exists(dir.path() / ".git"));
}

TEST(WriteDevcontainerConfig, EscapesMarkupCharactersInTheName) {
  testing::ScopedTempDir dir;
  ASSERT_TRUE(writeDevcontainerConfig(dir.path(), "m<1>", "a&\"b\"").ok());
  const fs::path file = dir.path() / ".devcontainer" / "devcontainer.json";
  EXPECT_NE(readFile(file).find("  \"name\": \"TARVIK m\\u003c1\\u003e (a\\u0026\\\"b\\\")\",\n"),
            std::string::npos)
      << readFile(file);
  EXPECT_EQ(modeOf(dir.path() / ".devcontainer"), 0755u);
  EXPECT_EQ(modeOf(file), 0644u);
}

TEST(WriteDevcontainerConfig, FailsWhenTheFolderIsAFile) {
  testing::ScopedTempDir dir;
  writeFile(dir.path() / ".devcontainer", "not a folder\n");
  const base::Status written = writeDevcontainerConfig(dir.path(), "m001", "go");
  ASSERT_FALSE(written.ok());
  EXPECT_TRUE(written.error().Is(std::errc::not_a_directory)) << written.error().Message();
  // The file in the way must be left untouched after the failure.
  EXPECT_EQ(readFile(dir.path() / ".devcontainer"), "not a folder\n");
}

}  // namespace
}  // namespace tarvik::workspace
