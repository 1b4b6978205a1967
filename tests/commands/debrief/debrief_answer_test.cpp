/*
 * Tests parseDebriefAnswer on --answer values written as number=text. Accepted cases check the
 * parsed number and the trimmed text. Rejected cases check the exact message, which quotes the
 * input as written, with escapes for control characters.
 */
#include "commands/debrief/debrief_answer.h"

#include <gtest/gtest.h>

namespace tarvik::commands::debrief {
namespace {

TEST(ParseDebriefAnswer, ReadsNumberAndText) {
  struct Case {
    const char* name;
    const char* in;
    std::int64_t number;
    const char* text;
  };
  const Case cases[] = {
      {"plain", "1=Because the cache was stale", 1, "Because the cache was stale"},
      {"blanks around number and text trimmed", " 2 = I added a test ", 2, "I added a test"},
      {"text keeps later equals signs", "1=a=b", 1, "a=b"},
      {"plus sign", "+2=x", 2, "x"},
      {"leading zero", "02=x", 2, "x"},
      {"empty text", "3=", 3, ""},
      {"unicode white space trimmed", "\u30003\u00a0=\u2003t\u3000", 3, "t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = parseDebriefAnswer(c.in);
    ASSERT_TRUE(answer.ok()) << answer.error().Message();
    EXPECT_EQ(answer->Number, c.number);
    EXPECT_EQ(answer->Answer, c.text);
  }
}

TEST(ParseDebriefAnswer, RejectsBadValuesQuotingThemAsWritten) {
  struct Case {
    const char* name;
    const char* in;
    const char* message;
  };
  // Only 1, 2 and 3 are valid. A missing equals sign quotes the whole value. Otherwise the
  // untrimmed number part is quoted, so " x " keeps its blanks. An empty number, a lone sign,
  // inner blanks, a fraction, and a value too large for the 64-bit field all get the same
  // question-number message.
  const Case cases[] = {
      {"no equals sign", "answer-without-equals",
       "invalid --answer \"answer-without-equals\"; expected '<number>=<text>'"},
      {"control character quoted with escape", "1\ttext",
       "invalid --answer \"1\\ttext\"; expected '<number>=<text>'"},
      {"out of range", "4=x", "invalid question number \"4\"; must be 1, 2, or 3"},
      {"zero", "0=x", "invalid question number \"0\"; must be 1, 2, or 3"},
      {"negative", "-1=x", "invalid question number \"-1\"; must be 1, 2, or 3"},
      {"not a number", "x=y", "invalid question number \"x\"; must be 1, 2, or 3"},
      {"bad number quoted with its blanks", " x =y",
       "invalid question number \" x \"; must be 1, 2, or 3"},
      {"empty number", "=text", "invalid question number \"\"; must be 1, 2, or 3"},
      {"sign alone", "+=x", "invalid question number \"+\"; must be 1, 2, or 3"},
      {"blank inside number", "1 2=x", "invalid question number \"1 2\"; must be 1, 2, or 3"},
      {"huge number", "99999999999999999999999=x",
       "invalid question number \"99999999999999999999999\"; must be 1, 2, or 3"},
      {"fraction", "1.0=x", "invalid question number \"1.0\"; must be 1, 2, or 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = parseDebriefAnswer(c.in);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().Message(), c.message);
  }
}

}  // namespace
}  // namespace tarvik::commands::debrief
