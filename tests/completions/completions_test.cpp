/*
 * Checks the shell-completion description built from the command flag definitions.
 * SuggestionsFromHelp pulls candidate values out of a flag's help text, and DescribeCommands lists
 * each subcommand with its flags. The table test pins which parenthesised remarks count as value
 * lists. The DescribeCommands tests compare every flag against flags::NewCommandFlags, so the two
 * cannot drift, then spot-check suggestions and value kinds. commandNamed and flagNamed look
 * entries up by name and record a failure, rather than crash, when one is absent.
 */
#include "completions/completions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "flags/command_flags.h"

namespace tarvik::completions {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The cases show that only the last parenthesised group is read, with items split by |, commas or
// "or". An "e.g." prefix is accepted only before a single token, and a group with a multi-word
// item, an empty item or no closing parenthesis yields nothing.
TEST(SuggestionsFromHelp, ReadsTheValuesListedInParentheses) {
  struct Case {
    const char* help;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {"Mission level (beginner|intermediate|advanced)", {"beginner", "intermediate", "advanced"}},
      {"Narrative skin (enterprise|story)", {"enterprise", "story"}},
      {"Optional hint level (1, 2, or 3)", {"1", "2", "3"}},
      {"Target stack (e.g. java-spring)", {"java-spring"}},
      {"Pick (a | b)", {"a", "b"}},
      {"Pick (a or b)", {"a", "b"}},
      // The last parentheses count.
      {"Mode (old|new) of the run (fast|slow)", {"fast", "slow"}},
      // Remarks, not values.
      {"Path to coding-agent transcript (repeatable)", {}},
      {"Target directory to initialize (defaults to ./<mission>-<stack>)", {}},
      {"Pick (one of them or another)", {}},
      {"Pick (e.g. two words)", {}},
      {"Pick (a||b)", {}},
      {"Pick (a|b", {}},
      {"Mission directory", {}},
  };
  for (const Case& c : cases) {
    // Tags any failure with the help text, so a failing row inside the loop can be told apart from
    // the others.
    SCOPED_TRACE(c.help);
    EXPECT_EQ(SuggestionsFromHelp(c.help), c.values);
  }
}

// Returns the command with the given name, or a shared default-constructed one after a non-fatal
// failure, so later checks on it fail instead of reading past the vector.
const CommandCompletion& commandNamed(const std::vector<CommandCompletion>& commands,
                                      const std::string& name) {
  for (const CommandCompletion& command : commands) {
    if (command.name == name) return command;
  }
  ADD_FAILURE() << "no command " << name;
  // A function-local static outlives the call, which matters because a reference is returned.
  static const CommandCompletion none;
  return none;
}

// Same lookup as commandNamed, over one command's flags; the failure message names both the flag
// and the command.
const FlagCompletion& flagNamed(const CommandCompletion& command, const std::string& name) {
  for (const FlagCompletion& flag : command.flags) {
    if (flag.name == name) return flag;
  }
  ADD_FAILURE() << "no flag --" << name << " for " << command.name;
  static const FlagCompletion none;
  return none;
}

// Rebuilds each command's flag set and requires the completion entries to match it position by
// position: same name and help, a value taken unless the flag is Bool, and repeatable exactly when
// it is a StringSlice.
TEST(DescribeCommands, CarriesEveryFlagOfEverySubcommand) {
  auto commands = DescribeCommands();
  ASSERT_TRUE(commands.ok()) << commands.error().Message();
  std::vector<std::string> names;
  for (const CommandCompletion& command : *commands) {
    names.push_back(command.name);
    EXPECT_FALSE(command.summary.empty()) << command.name;
    std::ostringstream err;
    auto defined = flags::NewCommandFlags(command.name, err);
    // ASSERT ends the test here, since a null flag set would be dereferenced on the next line.
    ASSERT_NE(defined, nullptr) << command.name;
    const std::vector<flags::FlagInfo> infos = defined->set.Flags();
    // Sizes must agree first, so the index loop below cannot run past command.flags.
    ASSERT_EQ(command.flags.size(), infos.size()) << command.name;
    for (std::size_t i = 0; i < infos.size(); ++i) {
      SCOPED_TRACE(command.name + " --" + infos[i].name);
      EXPECT_EQ(command.flags[i].name, infos[i].name);
      EXPECT_EQ(command.flags[i].help, infos[i].help);
      EXPECT_EQ(command.flags[i].takesValue, infos[i].kind != flags::FlagKind::Bool);
      EXPECT_EQ(command.flags[i].repeatable, infos[i].kind == flags::FlagKind::StringSlice);
    }
  }
  // ElementsAre also fixes the order in which subcommands are offered.
  EXPECT_THAT(names, ElementsAre("login", "start", "brief", "ask", "hint", "submit", "debrief",
                                 "report"));
}

// Flags with listed values carry them as suggestions, while path-like flags carry a value kind and
// no fixed suggestions.
TEST(DescribeCommands, OffersValuesAndPaths) {
  auto commands = DescribeCommands();
  ASSERT_TRUE(commands.ok()) << commands.error().Message();
  const CommandCompletion& start = commandNamed(*commands, "start");
  EXPECT_THAT(flagNamed(start, "stack").suggestions, ElementsAre("java-spring", "python"));
  EXPECT_THAT(flagNamed(start, "level").suggestions,
              ElementsAre("beginner", "intermediate", "advanced"));
  EXPECT_THAT(flagNamed(start, "skin").suggestions, ElementsAre("enterprise", "story"));
  EXPECT_THAT(flagNamed(start, "mode").suggestions, ElementsAre("practice", "benchmark"));
  EXPECT_EQ(flagNamed(start, "dir").valueKind, ValueKind::Directory);
  EXPECT_THAT(flagNamed(start, "dir").suggestions, IsEmpty());
  EXPECT_THAT(flagNamed(start, "devcontainer").suggestions, IsEmpty());

  EXPECT_THAT(flagNamed(commandNamed(*commands, "ask"), "role").suggestions,
              ElementsAre("product_owner"));
  EXPECT_THAT(flagNamed(commandNamed(*commands, "hint"), "level").suggestions,
              ElementsAre("1", "2", "3"));
  // Each of these four commands completes --dir as a directory name.
  for (const char* name : {"brief", "ask", "hint", "submit"}) {
    EXPECT_EQ(flagNamed(commandNamed(*commands, name), "dir").valueKind, ValueKind::Directory)
        << name;
  }
  const FlagCompletion& transcript = flagNamed(commandNamed(*commands, "submit"), "transcript");
  EXPECT_EQ(transcript.valueKind, ValueKind::File);
  EXPECT_THAT(transcript.suggestions, IsEmpty());
  EXPECT_EQ(flagNamed(commandNamed(*commands, "login"), "token").valueKind, ValueKind::Text);
}

}  // namespace
}  // namespace tarvik::completions
