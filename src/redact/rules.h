#pragma once
// The redaction rules, in the order they run. Internal to the redact library: the
// compiled patterns are RE2 objects, and RE2 stays behind this library.

#include <memory>
#include <string>
#include <vector>

#include <re2/re2.h>

namespace tarvik::redact {

/// One rule: a pattern and what replaces each of its matches.
struct redactionRule {
  std::string name;  // the key under which the rule's count is reported
  std::unique_ptr<const re2::RE2> pattern;
  std::string replacement;  // as written, with "${1}" and "${2}" for the groups
  std::string rewrite;      // the same template in RE2's "\1" form
  int groupsNeeded = 0;     // the highest group number the replacement refers to
};

/// Positions of the rules in redactionRules().
enum RuleIndex : int {
  kApiKeyRule,
  kGithubTokenRule,
  kGoogleKeyRule,
  kAwsKeyRule,
  kSlackTokenRule,
  kBearerRule,
  kKeyValueRule,
  kRuleCount,
};

/// The seven rules, compiled once on first use. A pattern that fails to compile is
/// a programming error, caught by the rule-table test.
const std::vector<redactionRule>& redactionRules();

}  // namespace tarvik::redact
