#include <gtest/gtest.h>

#include <string>

#include "redact/internal.h"
#include "redact/redact.h"
#include "textfmt/json.h"

namespace tarvik::redact {
namespace {

TEST(RedactionSummary, CountsLinesAndBuildsThePreview) {
  struct Case {
    const char* name;
    std::string text;
    std::int64_t lines;
    std::string preview;
  };
  const std::string longLine(1000, 'a');
  const Case cases[] = {
      {"empty text", "", 0, ""},
      {"only line feeds", "\n\n\n", 0, ""},
      {"three lines ending in a line feed", "one\ntwo\nthree\n", 3, "one\ntwo\nthree"},
      {"inner empty lines count, carriage returns stay", "a\r\n\n\nb\r\n", 4, "a\r\n\n\nb\r"},
      {"four lines are shown whole", "1\n2\n3\n4", 4, "1\n2\n3\n4"},
      {"five lines lose the middle one", "1\n2\n3\n4\n5\n", 5,
       "1\n2\n... (1 lines omitted) ...\n4\n5"},
      {"twelve lines", "l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10\nl11\nl12", 12,
       "l1\nl2\n... (8 lines omitted) ...\nl11\nl12"},
      {"empty first and second-to-last lines", "\n2\n3\n\n5\n\n", 5,
       "\n2\n... (1 lines omitted) ...\n\n5"},
      {"a long line is cut at 400 bytes", longLine, 1, std::string(400, 'a') + "..."},
      {"exactly 400 bytes stay whole", std::string(400, 'b') + "\n", 1, std::string(400, 'b')},
      {"the cut counts bytes, even inside a character", std::string(399, 'c') + "\u00e9", 1,
       std::string(399, 'c') + "\xc3..."},
      {"the cut applies to the joined preview", "x\n" + longLine + "\n3\n4\n5", 5,
       "x\n" + std::string(398, 'a') + "..."},
      {"the preview shows the markers", "token: sk-abcdefghijklmnop\n", 1,
       "token: [REDACTED_API_KEY]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const RedactionResult& got : {RedactText(c.text), RedactTextReference(c.text)}) {
      EXPECT_EQ(got.summary.LineCount, c.lines);
      EXPECT_EQ(got.summary.PreviewText, c.preview);
      EXPECT_EQ(got.summary.OriginalBytes, static_cast<std::int64_t>(c.text.size()));
      EXPECT_EQ(got.summary.RedactedBytes, static_cast<std::int64_t>(got.redacted.size()));
    }
  }
}

TEST(RedactionSummary, SizesCountBytesBeforeAndAfter) {
  const RedactionResult got = RedactText("key AKIAABCDEFGHIJ012345\n\n");
  EXPECT_EQ(got.summary.OriginalBytes, 26);
  EXPECT_EQ(got.summary.RedactedBytes, 24);  // the marker is two bytes shorter
  EXPECT_EQ(got.summary.LineCount, 1);
}

TEST(RedactionSummary, WritesJsonWithAnEmptyCountMap) {
  std::string empty;
  textfmt::JsonWriter emptyWriter(empty);
  toJson(emptyWriter, RedactText("").summary);
  EXPECT_EQ(empty,
            R"({"original_bytes":0,"redacted_bytes":0,"line_count":0,"total_replaced":0,)"
            R"("counts_by_rule":{},"preview_text":""})");

  std::string full;
  textfmt::JsonWriter fullWriter(full);
  toJson(fullWriter, RedactText("secret=<abcdefgh> xoxb-1234567890\n").summary);
  EXPECT_EQ(full,
            R"({"original_bytes":34,"redacted_bytes":48,"line_count":1,"total_replaced":2,)"
            R"("counts_by_rule":{"kv-secret":1,"slack-token":1},)"
            R"("preview_text":"secret=[REDACTED_SECRET] [REDACTED_SLACK_TOKEN]"})");
}

}  // namespace
}  // namespace tarvik::redact
