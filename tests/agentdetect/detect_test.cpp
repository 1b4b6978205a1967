/*
 * Tests agent detection. It checks the order of the env-var list and a table of environments and
 * terminal states against the kind and signals from Detect. Two loops use the vectors in
 * unicode.json: one over spellings that must read as false, one over white-space code points that
 * must be trimmed.
 */
#include "agentdetect/detect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/files.h"
#include "textfmt/json.h"
#include "textfmt/utf8.h"

namespace tarvik::agentdetect {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Signals = std::vector<std::string>;

// Uses EXPECT rather than ASSERT, so a missing or unparsable file records a failure and returns an
// empty object instead of ending the calling test.
textfmt::JsonValue loadUnicodeVectors() {
  auto text = base::ReadFile(std::string(TARVIK_TESTDATA_DIR) + "/unicode.json");
  EXPECT_TRUE(text.ok());
  if (!text.ok()) return textfmt::JsonValue::object();
  auto parsed = textfmt::ParseJson(*text);
  EXPECT_TRUE(parsed.ok());
  return parsed.ok() ? *parsed : textfmt::JsonValue::object();
}

// The expected order is the scan order, so reordering the list fails this test even when the names
// stay the same.
TEST(AgentEnvVars, ListsTheElevenNamesInScanOrder) {
  EXPECT_THAT(agentEnvVars,
              ElementsAre("CLAUDE_CODE_CHILD_SESSION", "CLAUDECODE", "CLAUDE_CODE_ENTRYPOINT",
                          "CODEX_CLI", "OPENAI_CODEX", "GEMINI_CLI", "CURSOR_TRACE_ID",
                          "CURSOR_AGENT", "GITHUB_COPILOT_CLI", "COPILOT_AGENT", "AIDER"));
}

TEST(Detect, ClassifiesByVariablesAndTerminals) {
  struct Case {
    const char* name;
    base::Env env;
    bool stdinIsTTY;
    bool stdoutIsTTY;
    const char* kind;
    Signals signals;
  };
  // Together, the cases fix several rules. A value counts unless, after trimming, it is empty, "0"
  // or "false" in any case. "no", "off", "00" and "falsee" all count. Names match
  // case-sensitively. "agent-env-var" appears once however many variables are set, and "no-tty"
  // appears once whichever stream is redirected, after the variable signal.
  const Case cases[] = {
      {"nothing set at a terminal is human", {}, true, true, "human", {}},
      {"one variable set", {{"CLAUDECODE", "1"}}, true, true, "agent", {"agent-env-var"}},
      {"the last name of the list counts",
       {{"AIDER", "yes"}},
       true,
       true,
       "agent",
       {"agent-env-var"}},
      {"two variables and redirected output list the variable signal once",
       {{"CLAUDECODE", "1"}, {"AIDER", "true"}},
       true,
       false,
       "agent",
       {"agent-env-var", "no-tty"}},
      {"piped input alone", {}, false, true, "agent", {"no-tty"}},
      {"both streams redirected give one no-tty", {}, false, false, "agent", {"no-tty"}},
      {"zero with blanks, FALSE and empty do not count",
       {{"CODEX_CLI", " 0 "}, {"AIDER", "FALSE"}, {"GEMINI_CLI", ""}},
       true,
       true,
       "human",
       {}},
      {"no counts as set", {{"CURSOR_AGENT", "no"}}, true, true, "agent", {"agent-env-var"}},
      {"off counts as set", {{"OPENAI_CODEX", "off"}}, true, true, "agent", {"agent-env-var"}},
      {"00 counts as set", {{"COPILOT_AGENT", "00"}}, true, true, "agent", {"agent-env-var"}},
      {"false with more letters counts",
       {{"AIDER", "falsee"}},
       true,
       true,
       "agent",
       {"agent-env-var"}},
      {"fullwidth false counts",
       {{"AIDER", "\uff46\uff41\uff4c\uff53\uff45"}},
       true,
       true,
       "agent",
       {"agent-env-var"}},
      {"only blanks do not count", {{"CLAUDECODE", " \t\u3000"}}, true, true, "human", {}},
      {"a name in another case is not looked at", {{"claudecode", "1"}}, true, true, "human", {}},
      {"other variables are not looked at", {{"TERM_PROGRAM", "vscode"}}, true, true, "human", {}},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE labels each failure with the case name, since all cases share one test.
    SCOPED_TRACE(c.name);
    const Caller caller = Detect(c.env, c.stdinIsTTY, c.stdoutIsTTY);
    EXPECT_EQ(caller.kind, c.kind);
    EXPECT_EQ(caller.signals, c.signals);
  }
}

TEST(Detect, NoSpellingOfFalseCounts) {
  const textfmt::JsonValue vectors = loadUnicodeVectors();
  for (const textfmt::JsonValue& spelling : vectors["folds_to_false"]) {
    SCOPED_TRACE(spelling.dump());
    // Both streams are terminals, so only the variable could make the caller an agent.
    const Caller caller = Detect({{"GEMINI_CLI", spelling.get<std::string>()}}, true, true);
    EXPECT_EQ(caller.kind, "human");
    EXPECT_THAT(caller.signals, IsEmpty());
  }
}

TEST(Detect, TrimsEveryUnicodeWhiteSpaceCodePoint) {
  const textfmt::JsonValue vectors = loadUnicodeVectors();
  for (const textfmt::JsonValue& name : vectors["white_space"]) {
    const std::string code = name.get<std::string>();
    SCOPED_TRACE(code);
    std::string space;
    // Skips the first two characters of the entry and reads the rest as hexadecimal. For example,
    // an entry ending in 3000 appends U+3000 in UTF-8.
    textfmt::AppendRune(space, static_cast<char32_t>(std::stoul(code.substr(2), nullptr, 16)));
    // The padding must not change the result: "0" and "False" still read as false, and "1" still
    // counts as set once trimmed.
    EXPECT_EQ(Detect({{"CODEX_CLI", space + "0" + space}}, true, true).kind, "human");
    EXPECT_EQ(Detect({{"CODEX_CLI", space + "False" + space}}, true, true).kind, "human");
    EXPECT_EQ(Detect({{"CODEX_CLI", space + "1" + space}}, true, true).kind, "agent");
  }
}

}  // namespace
}  // namespace tarvik::agentdetect
