#include "textfmt/columns.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tarvik::textfmt {
namespace {

std::string align(std::string_view text) {
  std::ostringstream out;
  ColumnAligner aligner(out);
  aligner.Write(text);
  aligner.Flush();
  return out.str();
}

TEST(ColumnAligner, PadsEachColumnToItsWidestCellPlusTwo) {
  struct Case {
    const char* name;
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"header and rows", "SKILL\tGROUP\tSCORE\tBASED ON\nTests\tOutcome\t85\tran them\n",
       "SKILL  GROUP    SCORE  BASED ON\n"
       "Tests  Outcome  85     ran them\n"},
      {"header alone", "SKILL\tGROUP\tSCORE\tBASED ON\n", "SKILL  GROUP  SCORE  BASED ON\n"},
      {"empty column stays two blanks wide", "a\t\tb\tlast\nc\t\td\tx\n",
       "a    b  last\nc    d  x\n"},
      {"empty last field", "a\tb\t\nccc\td\t\n", "a    b  \nccc  d  \n"},
      {"widths count code points, not bytes", "\u00e9t\u00e9\tx\nab\ty\n\u6f22\u5b57\u6f22\tz\n",
       "\u00e9t\u00e9  x\nab   y\n\u6f22\u5b57\u6f22  z\n"},
      {"an invalid byte counts as one", "\xff\xfe\tx\nabc\ty\n", "\xff\xfe   x\nabc  y\n"},
      {"line without tabs is written as it is", "plain line\n", "plain line\n"},
      {"text after the last line break has no line break", "a\tb\nccc\td", "a    b\nccc  d"},
      {"an open tab-terminated cell without line break is the last field", "ab\tc\nx\t",
       "ab  c\nx"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(align(c.in), c.want);
  }
}

TEST(ColumnAligner, AlignsOnlyConsecutiveLinesThatShareAColumn) {
  // The line without a tab ends the first block, so the columns below it are
  // measured on their own; the short middle row ends the second column's block.
  EXPECT_EQ(align("aaaaaa\tb\nbreak\nc\td\te\ncc\tf\nccc\tdddd\tg\n"),
            "aaaaaa  b\n"
            "break\n"
            "c    d  e\n"
            "cc   f\n"
            "ccc  dddd  g\n");
}

TEST(ColumnAligner, HoldsEverythingUntilFlushAndAcceptsTextInPieces) {
  std::ostringstream out;
  ColumnAligner aligner(out);
  aligner.Write("na");
  aligner.Write("me\tval");
  aligner.Write("ue\nx\ty\n");
  EXPECT_EQ(out.str(), "");
  aligner.Flush();
  EXPECT_EQ(out.str(), "name  value\nx     y\n");
  aligner.Write("a\tb\n");
  aligner.Flush();
  EXPECT_EQ(out.str(), "name  value\nx     y\na  b\n");
}

}  // namespace
}  // namespace tarvik::textfmt
