#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "redact/internal.h"
#include "redact/redact.h"

namespace tarvik::redact {
namespace {

using Counts = std::map<std::string, std::int64_t>;

struct Case {
  const char* name;
  std::string in;
  std::string want;
  int count;  // matches of the table's rule
};

// Every row goes through the fast path with its usual pieces, with one-byte pieces
// (so that cuts fall everywhere they may), and through the reference.
void expectRule(const char* rule, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Counts want = c.count == 0 ? Counts{} : Counts{{rule, c.count}};
    for (const RedactionResult& got :
         {RedactText(c.in), redactInPieces(c.in, 1), RedactTextReference(c.in)}) {
      EXPECT_EQ(got.redacted, c.want);
      EXPECT_EQ(got.summary.CountsByRule, want);
      EXPECT_EQ(got.summary.TotalReplaced, c.count);
    }
  }
}

std::string repeat(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

TEST(RedactText, OpenAiAndAnthropicKeys) {
  expectRule("openai-or-anthropic-key",
             {
                 {"twelve characters after the prefix", "key sk-abcdefghijkl end",
                  "key [REDACTED_API_KEY] end", 1},
                 {"eleven are too few", "sk-abcdefghijk", "sk-abcdefghijk", 0},
                 {"anthropic sub-prefix", "sk-ant-api03-Abc_def-0123456789",
                  "[REDACTED_API_KEY]", 1},
                 {"project sub-prefix", "(sk-proj-0123456789abcdef)", "([REDACTED_API_KEY])", 1},
                 {"glued to a word", "task-abcdefghijklmnop xsk-abcdefghijklmnop",
                  "task-abcdefghijklmnop xsk-abcdefghijklmnop", 0},
                 {"prefix is case-sensitive", "SK-abcdefghijklmnop", "SK-abcdefghijklmnop", 0},
                 {"trailing hyphen at the end stays", "sk-abcdefghijklmnopqrst-",
                  "[REDACTED_API_KEY]-", 1},
                 {"run gives back to the last word boundary", "sk-abcdefghijkl-mn--",
                  "[REDACTED_API_KEY]--", 1},
                 {"non-ASCII letter ends the key", "sk-abcdefghijkl\u00e9t\u00e9",
                  "[REDACTED_API_KEY]\u00e9t\u00e9", 1},
                 {"two keys", "sk-aaaaaaaaaaaa,sk-bbbbbbbbbbbb", "[REDACTED_API_KEY],[REDACTED_API_KEY]",
                  2},
             });
}

TEST(RedactText, GithubTokens) {
  const std::string twenty = "A1b2C3d4E5f6G7h8I9j0";
  expectRule("github-token",
             {
                 {"personal access", "ghp_" + twenty, "[REDACTED_GITHUB_TOKEN]", 1},
                 {"each token type", "gho_" + twenty + " ghu_" + twenty + " ghs_" + twenty +
                                         " ghr_" + twenty,
                  "[REDACTED_GITHUB_TOKEN] [REDACTED_GITHUB_TOKEN] [REDACTED_GITHUB_TOKEN] "
                  "[REDACTED_GITHUB_TOKEN]",
                  4},
                 {"unknown type letter", "ghx_" + twenty, "ghx_" + twenty, 0},
                 {"nineteen are too few", "ghp_" + twenty.substr(1), "ghp_" + twenty.substr(1), 0},
                 {"an underscore after the run leaves no word boundary", "ghp_" + twenty + "_x",
                  "ghp_" + twenty + "_x", 0},
                 {"fine-grained token takes underscores", "t=github_pat_11AB_" + twenty + ".",
                  "t=[REDACTED_GITHUB_TOKEN].", 1},
                 {"inside a URL path", "https://github.com/ghp_" + twenty + "/x",
                  "https://github.com/[REDACTED_GITHUB_TOKEN]/x", 1},
             });
}

TEST(RedactText, GoogleAwsAndSlackKeys) {
  expectRule("google-api-key",
             {
                 {"thirty characters", "(AIza" + repeat("x", 30) + ")", "([REDACTED_GOOGLE_KEY])", 1},
                 {"a final hyphen leaves no boundary", "AIza" + repeat("x", 29) + "-",
                  "AIza" + repeat("x", 29) + "-", 0},
                 {"thirty word characters", "key=AIza" + repeat("Ab_-9", 6) + "Z",
                  "key=[REDACTED_GOOGLE_KEY]", 1},
                 {"twenty-nine are too few", "AIza" + repeat("x", 29), "AIza" + repeat("x", 29), 0},
             });
  expectRule("aws-access-key",
             {
                 {"sixteen after the prefix", "id AKIAABCDEFGHIJ012345 ok", "id [REDACTED_AWS_KEY] ok",
                  1},
                 {"seventeen leave no boundary", "AKIAABCDEFGHIJ0123456", "AKIAABCDEFGHIJ0123456", 0},
                 {"fifteen are too few", "AKIAABCDEFGHIJ01234", "AKIAABCDEFGHIJ01234", 0},
                 {"lower case is not allowed", "AKIAabcdefghij012345", "AKIAabcdefghij012345", 0},
             });
  expectRule("slack-token",
             {
                 {"bot token", "xoxb-1234567890-abc", "[REDACTED_SLACK_TOKEN]", 1},
                 {"every type letter", "xoxa-1234567890 xoxp-1234567890 xoxr-1234567890 xoxs-1234567890",
                  "[REDACTED_SLACK_TOKEN] [REDACTED_SLACK_TOKEN] [REDACTED_SLACK_TOKEN] "
                  "[REDACTED_SLACK_TOKEN]",
                  4},
                 {"unknown type letter", "xoxc-1234567890", "xoxc-1234567890", 0},
                 {"nine are too few", "xoxb-123456789", "xoxb-123456789", 0},
             });
}

TEST(RedactText, BearerCredentials) {
  expectRule("bearer-token",
             {
                 {"header value", "Authorization: Bearer abcdefghijklmnop",
                  "Authorization: Bearer [REDACTED_BEARER]", 1},
                 {"fifteen are too few", "Bearer abcdefghijklmno", "Bearer abcdefghijklmno", 0},
                 {"any case, tab kept", "BEARER\tabc.def_ghi-jklmnop!", "BEARER\t[REDACTED_BEARER]!", 1},
                 {"across a line break, which stays", "Bearer\r\n  abcdefghijklmnopqr\n",
                  "Bearer\r\n  [REDACTED_BEARER]\n", 1},
                 {"white space is required", "Bearerabcdefghijklmnopq", "Bearerabcdefghijklmnopq", 0},
                 {"no word boundary needed", "xBearer abcdefghijklmnop", "xBearer [REDACTED_BEARER]", 1},
                 {"a non-ASCII letter is no credential character", "Bearer abcdefghijklmno\u00e9",
                  "Bearer abcdefghijklmno\u00e9", 0},
                 {"the credential stops at other characters", "bearer abcdefghijklmnop/xyz",
                  "bearer [REDACTED_BEARER]/xyz", 1},
                 {"long s and Kelvin sign fold into the class",
                  "Bearer abcdefghijklmn\u017F\u212A\"", "Bearer [REDACTED_BEARER]\"", 1},
             });
}

TEST(RedactText, KeyValueSecrets) {
  expectRule("kv-secret",
             {
                 {"eight characters", "password=hunter22", "password=[REDACTED_SECRET]", 1},
                 {"seven are too few", "password=hunter2", "password=hunter2", 0},
                 {"capitals, blanks and single quotes", "PASSWORD = 'hunter22'",
                  "PASSWORD=[REDACTED_SECRET]", 1},
                 {"environment-style name has no boundary", "MY_SECRET=abcdefghijkl",
                  "MY_SECRET=abcdefghijkl", 0},
                 {"JSON key: the quote stands before the colon", "{\"password\": \"hunter2222\"}",
                  "{\"password\": \"hunter2222\"}", 0},
                 {"value stops at a semicolon", "secret: abcdefgh;next", "secret:[REDACTED_SECRET];next",
                  1},
                 {"a comma cuts the value short", "secret: abc,defghijk", "secret: abc,defghijk", 0},
                 {"every key word", "api_key:abcdefgh api-key:abcdefgh apikey:abcdefgh passwd:abcdefgh "
                                    "access_token:abcdefgh AccessToken:abcdefgh access-token:abcdefgh",
                  "api_key:[REDACTED_SECRET] api-key:[REDACTED_SECRET] apikey:[REDACTED_SECRET] "
                  "passwd:[REDACTED_SECRET] access_token:[REDACTED_SECRET] "
                  "AccessToken:[REDACTED_SECRET] access-token:[REDACTED_SECRET]",
                  7},
                 {"line breaks around the separator go", "password\n=\n\tabcdefgh\nnext",
                  "password=[REDACTED_SECRET]\nnext", 1},
                 {"any white space before the separator", "x secret \t\r\n\f : abcdefgh",
                  "x secret:[REDACTED_SECRET]", 1},
                 {"mixed quotes both go", "secret='abcdefgh\"", "secret=[REDACTED_SECRET]", 1},
                 {"the value counts characters, not bytes",
                  "secret=\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9 secret=\u00e9\u00e9\u00e9\u00e9"
                  "\u00e9\u00e9\u00e9\u00e9",
                  "secret=\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9 secret=[REDACTED_SECRET]", 1},
                 {"long s in a key word", "pa\u017F\u017Fword=abcdefgh12", "pa\u017F\u017Fword=[REDACTED_SECRET]",
                  1},
                 {"Kelvin sign in a key word", "api_\u212Aey: abcdefghij", "api_\u212Aey:[REDACTED_SECRET]",
                  1},
                 {"\\b is ASCII: long s is no word character", " \u017Fecret=abcdefgh x\u017Fecret=abcdefgh",
                  " \u017Fecret=abcdefgh x\u017Fecret=[REDACTED_SECRET]", 1},
                 {"both in one key word", "\u017Fecret=x acce\u017F\u017F-to\u212Aen=abcdefgh",
                  "\u017Fecret=x acce\u017F\u017F-to\u212Aen=[REDACTED_SECRET]", 1},
                 {"a key word inside a value is part of the value", "password=password=password=x",
                  "password=[REDACTED_SECRET]", 1},
             });
}

TEST(RedactText, InvalidUtf8CountsAsReplacementCharacter) {
  expectRule("kv-secret",
             {
                 {"invalid byte in the middle of a value", "password=abc\xff" "defghij",
                  "password=[REDACTED_SECRET]", 1},
                 {"invalid bytes at the start of a value", "password=\xff\xfe\xfd" "abcde",
                  "password=[REDACTED_SECRET]", 1},
                 {"invalid byte at the end of a value", "password=abcdefg\xff",
                  "password=[REDACTED_SECRET]", 1},
                 {"encoded surrogate is three characters", "password=\xed\xa0\x80" "abcde",
                  "password=[REDACTED_SECRET]", 1},
                 {"truncated sequence is two characters", "password=\xe2\x82" "abcdef",
                  "password=[REDACTED_SECRET]", 1},
                 {"too short even so; the bytes stay", "\xffpassword=abc\xff\xc0!",
                  "\xffpassword=abc\xff\xc0!", 0},
                 {"invalid bytes outside the value stay",
                  "\xfe password=\xef\xbf\xbd\xff" "abcdef \xff\xef\xbf\xbd",
                  "\xfe password=[REDACTED_SECRET] \xff\xef\xbf\xbd", 1},
             });
  expectRule("openai-or-anthropic-key",
             {
                 {"invalid byte ends a key", "\xffsk-abcdefghijkl\xff", "\xff[REDACTED_API_KEY]\xff", 1},
             });
}

TEST(RedactText, LaterRulesSeeEarlierMarkers) {
  const RedactionResult keyValue = RedactText("api_key=sk-abcdefghijklmnopqrst");
  EXPECT_EQ(keyValue.redacted, "api_key=[REDACTED_SECRET]");
  EXPECT_EQ(keyValue.summary.TotalReplaced, 2);
  EXPECT_EQ(keyValue.summary.CountsByRule,
            (Counts{{"openai-or-anthropic-key", 1}, {"kv-secret", 1}}));

  const RedactionResult bearer = RedactText("Bearer sk-abcdefghijklmnopqrst");
  EXPECT_EQ(bearer.redacted, "Bearer [REDACTED_API_KEY]");
  EXPECT_EQ(bearer.summary.CountsByRule, (Counts{{"openai-or-anthropic-key", 1}}));

  const RedactionResult bearerValue = RedactText("password: Bearer abcdefghijklmnopqr");
  EXPECT_EQ(bearerValue.redacted, "password: Bearer [REDACTED_BEARER]");
}

}  // namespace
}  // namespace tarvik::redact
