/*
 * Tests loading mission definitions from disk and the two lookups that answer a learner's
 * questions. The shipped-missions check reads each mission's repo file, to confirm the planted
 * line exists and differs from the documented fix. The other tests use in-memory personas to pin
 * keyword matching and persona lookup.
 */
#include "devservice/mission.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "support/temp_dir.h"
#include "textfmt/text.h"

namespace tarvik::devservice {
namespace {

namespace fs = std::filesystem;

// Returns the given 1-based line without its newline by skipping number-1 newlines. For number 3
// in "a\nb\nc", start moves to 2 and then 4, giving "c".
std::string lineOf(const std::string& text, std::int64_t number) {
  std::size_t start = 0;
  for (std::int64_t i = 1; i < number; ++i) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// The grader and the demo rely on mission.json and repo/ agreeing: the planted
// line must be in the file, and the documented fix must read as a fix.
TEST(LoadMissions, ShippedMissionsPointAtTheirDefect) {
  auto missions = LoadMissions(TARVIK_MISSIONS_DIR);
  ASSERT_TRUE(missions.ok()) << missions.error().Message();
  ASSERT_TRUE(missions->count("m001"));
  for (const auto& [id, mission] : *missions) {
    SCOPED_TRACE(id);
    auto source = base::ReadFile(mission.repoDir / mission.bug.file);
    ASSERT_TRUE(source.ok()) << source.error().Message();
    const std::string planted(textfmt::TrimSpace(lineOf(*source, mission.bug.firstLine)));
    EXPECT_FALSE(planted.empty());
    EXPECT_NE(planted, mission.bug.fix);
    bool fixRecognised = false;
    for (const std::string& marker : mission.bug.fixMarkers) {
      fixRecognised |= mission.bug.fix.find(marker) != std::string::npos;
    }
    EXPECT_TRUE(fixRecognised);
    EXPECT_NE(FindPersona(mission, mission.contact.roleSlot), nullptr);
  }
  const Mission& m001 = missions->at("m001");
  EXPECT_EQ(m001.stacks, (std::vector<std::string>{"python", "java-spring"}));
}

// A mission.json with a wrongly typed field fails with its path in the message, and a folder that
// does not exist also fails.
TEST(LoadMission, NamesTheFileOfABrokenMission) {
  testing::ScopedTempDir dir;
  ASSERT_TRUE(base::CreateDirectories(dir.path() / "m9", fs::perms(0755)).ok());
  ASSERT_TRUE(base::WriteFile(dir.path() / "m9" / "mission.json", R"({"stacks": "python"})",
                              fs::perms(0644))
                  .ok());
  auto mission = LoadMission(dir.path() / "m9");
  ASSERT_FALSE(mission.ok());
  EXPECT_NE(mission.error().Message().find((dir.path() / "m9" / "mission.json").string()),
            std::string::npos);
  EXPECT_FALSE(LoadMission(dir.path() / "missing").ok());
}

// Keywords match whole words without regard to case, and a two-word keyword matches across a
// hyphen. The answer with the most hits wins, so the release question takes three hits over
// deadline's one.
TEST(AnswerQuestion, PicksTheAnswerWithMostWholeWordKeywords) {
  Persona persona;
  persona.fallback = "fallback";
  persona.answers = {{{"deadline", "when"}, "deadline answer"},
                     {{"page size", "ten"}, "size answer"},
                     {{"When", "release", "date"}, "release answer"}};
  struct Case {
    const char* question;
    const char* want;
  };
  const Case cases[] = {
      {"What's the DEADLINE?", "deadline answer"},
      {"When is the release date?", "release answer"},
      {"Is the page-size fixed?", "size answer"},
      {"How often does this happen?", "fallback"},  // "ten" inside "often" is no match
      {"", "fallback"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    EXPECT_EQ(AnswerQuestion(persona, c.question), c.want);
  }
}

// An empty slot name gives the first persona, slot lookup ignores case, and an unknown slot gives
// null.
TEST(FindPersona, FallsBackToTheFirstOnlyWhenNoSlotIsNamed) {
  Mission mission;
  mission.personas = {{"product_owner", "Maya", "PO", "", {}}, {"tech_lead", "Dev", "TL", "", {}}};
  EXPECT_EQ(FindPersona(mission, "")->name, "Maya");
  EXPECT_EQ(FindPersona(mission, "Tech_Lead")->name, "Dev");
  EXPECT_EQ(FindPersona(mission, "cfo"), nullptr);
}

}  // namespace
}  // namespace tarvik::devservice
