/*
 * Builds the seven redaction rules once. Each pattern is compiled with RE2, and its "${N}"
 * replacement is turned into RE2's rewrite form while the highest group it uses is recorded.
 * redactionRules keeps them in a function-local static, so every caller shares one vector. The
 * push order is the order given by RuleIndex, which other code indexes by.
 */
#include "redact/rules.h"

#include <cassert>

namespace tarvik::redact {
namespace {

// "${N}" becomes "\N"; a backslash, which RE2 would read as an escape, is doubled.
std::string toRe2Rewrite(const std::string& replacement, int& groupsNeeded) {
  // Example: "${1}${2}[REDACTED_SECRET]" becomes "\1\2[REDACTED_SECRET]" with groupsNeeded 2. Only
  // single-digit groups fit the four-character form; anything else is copied literally.
  std::string out;
  groupsNeeded = 0;
  for (size_t i = 0; i < replacement.size(); ++i) {
    const char c = replacement[i];
    if (c == '$' && i + 3 < replacement.size() && replacement[i + 1] == '{' &&
        replacement[i + 2] >= '0' && replacement[i + 2] <= '9' && replacement[i + 3] == '}') {
      const int group = replacement[i + 2] - '0';
      out += '\\';
      out += replacement[i + 2];
      if (group > groupsNeeded) groupsNeeded = group;
      // With the loop's ++i, this skips all four characters of "${N}".
      i += 3;
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

redactionRule makeRule(const char* name, const char* pattern, const char* replacement) {
  redactionRule rule;
  rule.name = name;
  RE2::Options options;
  // A bad pattern then shows only through ok(), which the assert below checks.
  options.set_log_errors(false);
  rule.pattern = std::make_unique<const re2::RE2>(pattern, options);
  rule.replacement = replacement;
  rule.rewrite = toRe2Rewrite(rule.replacement, rule.groupsNeeded);
  assert(rule.pattern->ok());
  return rule;
}

std::vector<redactionRule> buildRules() {
  std::vector<redactionRule> rules;
  rules.reserve(kRuleCount);
  rules.push_back(makeRule("openai-or-anthropic-key",
                           R"(\bsk-(?:ant-|proj-)?[A-Za-z0-9_\-]{12,}\b)", "[REDACTED_API_KEY]"));
  rules.push_back(makeRule(
      "github-token",
      R"(\b(?:ghp|gho|ghu|ghs|ghr)_[A-Za-z0-9]{20,}\b|\bgithub_pat_[A-Za-z0-9_]{20,}\b)",
      "[REDACTED_GITHUB_TOKEN]"));
  rules.push_back(
      makeRule("google-api-key", R"(\bAIza[0-9A-Za-z_\-]{30,}\b)", "[REDACTED_GOOGLE_KEY]"));
  rules.push_back(makeRule("aws-access-key", R"(\bAKIA[A-Z0-9]{16}\b)", "[REDACTED_AWS_KEY]"));
  rules.push_back(
      makeRule("slack-token", R"(\bxox[baprs]-[0-9A-Za-z\-]{10,}\b)", "[REDACTED_SLACK_TOKEN]"));
  // Group 1 keeps "Bearer" and its white space in the output, so only the credential is replaced;
  // (?i) also admits "bearer" and "BEARER".
  rules.push_back(makeRule("bearer-token", R"((?i)(Bearer\s+)[A-Za-z0-9._\-]{16,})",
                           "${1}[REDACTED_BEARER]"));
  // The key and separator survive, but the spaces and quotes around them do not: 'password =
  // "hunter22x"' becomes "password=[REDACTED_SECRET]". The value needs 8 or more bytes.
  rules.push_back(makeRule(
      "kv-secret",
      R"((?i)\b(api[_-]?key|secret|password|passwd|access[_-]?token)\s*([:=])\s*["']?([^\s"',;]{8,})["']?)",
      "${1}${2}[REDACTED_SECRET]"));
  return rules;
}

}  // namespace

const std::vector<redactionRule>& redactionRules() {
  static const std::vector<redactionRule> rules = buildRules();
  return rules;
}

}  // namespace tarvik::redact
