#include "flags/flags.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "flags/command_flags.h"

namespace tarvik::flags {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ReorderArgs, MovesFlagsAheadOfPositionals) {
  struct Case {
    const char* name;
    Args in;
    std::set<std::string> bools;
    Args want;
  };
  const Case cases[] = {
      {"value flag takes next word and bool flag none",
       {"m001", "--stack", "java-spring", "--devcontainer"},
       {"devcontainer"},
       {"--stack", "java-spring", "--devcontainer", "m001"}},
      {"bool flag does not swallow a positional", {"SUB1", "--json"}, {"json"}, {"--json", "SUB1"}},
      {"value inside the word", {"--json=false", "SUB1"}, {"json"}, {"--json=false", "SUB1"}},
      {"name with = is never followed by a value", {"-dir=x", "y"}, {}, {"-dir=x", "y"}},
      {"terminator dropped, later words positional",
       {"--role", "po", "why", "--", "-x"},
       {},
       {"--role", "po", "why", "-x"}},
      {"words after terminator stay put",
       {"why", "--", "--role", "po"},
       {},
       {"why", "--role", "po"}},
      {"flag-shaped word after terminator",
       {"--role", "po", "--", "-x"},
       {},
       {"--role", "po", "-x"}},
      {"second terminator survives", {"--", "--"}, {}, {"--"}},
      {"lone hyphen is positional", {"-", "--role", "po"}, {}, {"--role", "po", "-"}},
      {"empty word is positional", {"", "-json"}, {"json"}, {"-json", ""}},
      {"value flag at the end stays alone", {"--dir"}, {}, {"--dir"}},
      {"value beginning with hyphen is a value",
       {"--dir", "-weird-dir"},
       {},
       {"--dir", "-weird-dir"}},
      {"terminator taken as a value", {"--role", "--", "x"}, {}, {"--role", "--", "x"}},
      {"any number of hyphens names the flag",
       {"a", "---json", "b"},
       {"json"},
       {"---json", "a", "b"}},
      {"only hyphens takes a value", {"---", "x", "y"}, {}, {"---", "x", "y"}},
      {"nothing in, nothing out", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reorderArgs(c.in, c.bools), c.want);
  }
}

// Parsing through reorderArgs, as every command does.
class ParseCommandLineTest : public ::testing::Test {
 protected:
  base::Status parse(std::string_view subcommand, const Args& args) {
    flags_ = NewCommandFlags(subcommand, err_);
    return ParseCommandLine(flags_->set, args);
  }
  std::ostringstream err_;
  std::unique_ptr<CommandFlags> flags_;
};

TEST_F(ParseCommandLineTest, FlagsAfterPositionalsAreParsed) {
  ASSERT_TRUE(parse("start", {"m001", "--stack", "java-spring", "--devcontainer"}).ok());
  EXPECT_EQ(flags_->start.stack, "java-spring");
  EXPECT_TRUE(flags_->start.devcontainer);
  EXPECT_THAT(flags_->set.Positionals(), ElementsAre("m001"));
  EXPECT_EQ(err_.str(), "");
}

TEST_F(ParseCommandLineTest, WordsAfterTerminatorFormTheQuestion) {
  ASSERT_TRUE(parse("ask", {"why", "--", "--role", "po"}).ok());
  EXPECT_EQ(flags_->ask.role, "");
  EXPECT_THAT(flags_->set.Positionals(), ElementsAre("why", "--role", "po"));
}

TEST_F(ParseCommandLineTest, DoubleTerminatorLeavesNoPositionals) {
  ASSERT_TRUE(parse("ask", {"--", "--"}).ok());
  EXPECT_THAT(flags_->set.Positionals(), IsEmpty());
}

TEST_F(ParseCommandLineTest, LoneHyphenIsTheQuestion) {
  ASSERT_TRUE(parse("ask", {"-", "--role", "po"}).ok());
  EXPECT_EQ(flags_->ask.role, "po");
  EXPECT_THAT(flags_->set.Positionals(), ElementsAre("-"));
}

TEST_F(ParseCommandLineTest, FlagShapedWordAfterTerminatorIsReadAsFlag) {
  const auto parsed = parse("ask", {"--role", "po", "--", "-x"});
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().Message(), "flag provided but not defined: -x");
}

TEST_F(ParseCommandLineTest, RepeatedFlagKeepsLastValueButSliceCollects) {
  ASSERT_TRUE(parse("debrief", {"SUB1", "--answer", "1=a", "--answer", "2=b,c"}).ok());
  EXPECT_THAT(flags_->debrief.answers, ElementsAre("1=a", "2=b,c"));
  EXPECT_THAT(flags_->set.Positionals(), ElementsAre("SUB1"));
  ASSERT_TRUE(parse("hint", {"--dir", "a", "--dir", "-weird-dir", "--level=3"}).ok());
  EXPECT_EQ(flags_->hint.dir, "-weird-dir");
  EXPECT_EQ(flags_->hint.level, 3);
}

TEST(FlagSet, ListsFlagsInNameOrderWithDefaults) {
  std::ostringstream err;
  FlagSet set("t", err);
  std::string s;
  std::int64_t n = 0;
  bool b = false;
  std::vector<std::string> list{"x", "y"};
  set.String("zeta", &s, "", "z");
  set.Int("count", &n, -2, "c");
  set.Bool("all", &b, true, "a");
  set.StringSlice("item", &list, "i");
  set.PrintUsage();
  EXPECT_EQ(err.str(),
            "Usage of t:\n"
            "  -all\n    \ta (default true)\n"
            "  -count int\n    \tc (default -2)\n"
            "  -item value\n    \ti (default x,y)\n"
            "  -zeta string\n    \tz\n");
  EXPECT_EQ(set.BoolFlagNames(), std::set<std::string>{"all"});
  EXPECT_EQ(n, -2);
  EXPECT_TRUE(b);
}

TEST(FlagSet, HelpWithValueStillAsksForHelp) {
  std::ostringstream err;
  FlagSet set("t", err);
  const auto parsed = set.Parse({"-help=1", "x"});
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().Message(), "flag: help requested");
  EXPECT_EQ(err.str(), "Usage of t:\n");
  EXPECT_THAT(set.Positionals(), ElementsAre("x"));
}

}  // namespace
}  // namespace tarvik::flags
