#include "redact/rules.h"

#include <gtest/gtest.h>

#include <set>

namespace tarvik::redact {
namespace {

TEST(RedactionRules, EveryPatternCompilesAndItsReplacementNamesExistingGroups) {
  std::set<std::string> names;
  for (const redactionRule& rule : redactionRules()) {
    SCOPED_TRACE(rule.name);
    ASSERT_TRUE(rule.pattern->ok()) << rule.pattern->error();
    std::string error;
    EXPECT_TRUE(rule.pattern->CheckRewriteString(rule.rewrite, &error)) << error;
    EXPECT_LE(rule.groupsNeeded, rule.pattern->NumberOfCapturingGroups());
    EXPECT_TRUE(names.insert(rule.name).second) << "names must be unique: they key the counts";
  }
}

TEST(RedactionRules, TranslatesGroupReferencesForRe2) {
  const auto& rules = redactionRules();
  EXPECT_EQ(rules[kApiKeyRule].rewrite, "[REDACTED_API_KEY]");
  EXPECT_EQ(rules[kBearerRule].rewrite, "\\1[REDACTED_BEARER]");
  EXPECT_EQ(rules[kBearerRule].groupsNeeded, 1);
  EXPECT_EQ(rules[kKeyValueRule].rewrite, "\\1\\2[REDACTED_SECRET]");
  EXPECT_EQ(rules[kKeyValueRule].groupsNeeded, 2);
}

}  // namespace
}  // namespace tarvik::redact
