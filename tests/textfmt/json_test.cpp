#include "textfmt/json.h"

#include <gtest/gtest.h>

#include "vectors.h"

namespace tarvik::textfmt {
namespace {

TEST(JsonString, MatchesReferenceVectors) {
  for (const JsonValue& c : LoadVectors("json-strings.json")) {
    const std::string hex = c["input_hex"];
    SCOPED_TRACE(hex);
    std::string out;
    AppendJsonString(out, FromHex(hex));
    EXPECT_EQ(out, c["json"].get<std::string>());
  }
}

// Long texts go through the word-at-a-time scan and a chunked buffer; escaping
// must not depend on where a byte falls in a word or chunk.
TEST(JsonString, LongTextsEscapeLikeTheirPieces) {
  const JsonValue vectors = LoadVectors("json-strings.json");
  for (std::size_t shift = 0; shift < 8; ++shift) {
    SCOPED_TRACE(shift);
    std::string text(shift, 'a');
    std::string want = "\"" + text;
    while (text.size() < 3 * 4096) {
      for (const JsonValue& c : vectors) {
        // The separator ends any unfinished UTF-8 sequence the way the text's end does.
        text += FromHex(c["input_hex"]) + "|";
        const std::string json = c["json"];
        want += json.substr(1, json.size() - 2) + "|";
      }
    }
    want += "\"";
    std::string out;
    AppendJsonString(out, text);
    EXPECT_EQ(out, want);
  }
}

TEST(GenericValues, PrintAndWriteLikeTheReference) {
  for (const JsonValue& c : LoadVectors("generic-values.json")) {
    const std::string input = c["input"];
    SCOPED_TRACE(input);
    auto parsed = ParseJson(input);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(PlainForm(*parsed), c["plain"].get<std::string>());
    EXPECT_EQ(WriteJson(*parsed), c["compact"].get<std::string>());
    EXPECT_EQ(WriteJson(*parsed, JsonWriter::Style::Indented), c["indented"].get<std::string>());
  }
}

TEST(JsonWriter, WritesRecordKeysInCallOrder) {
  std::string out;
  JsonWriter w(out, JsonWriter::Style::Indented);
  w.BeginObject();
  w.Key("zeta");
  w.String("a<b");
  w.Key("alpha");
  w.StringList(std::nullopt);
  w.Key("list");
  w.StringList(std::vector<std::string>{});
  w.Key("n");
  w.Int(-3);
  w.EndObject();
  EXPECT_EQ(out, "{\n  \"zeta\": \"a\\u003cb\",\n  \"alpha\": null,\n  \"list\": [],\n  \"n\": -3\n}");
}

TEST(ParseJson, ReadsInvalidUtf8AsReplacementCharacter) {
  auto parsed = ParseJson("\"a\xff\"");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->get<std::string>(), "a\xEF\xBF\xBD");
}

TEST(ParseJson, FailsOnEmptyOrBrokenText) {
  EXPECT_FALSE(ParseJson("").ok());
  EXPECT_FALSE(ParseJson("{").ok());
  EXPECT_FALSE(ParseJson("{} x").ok());
}

TEST(FieldReaders, FollowTheLenientReadingRules) {
  auto obj = ParseJson(R"({"Level":2,"name":null,"Name":"x","frac":2.0,"exp":2e0,"big":1e30,
                          "flag":true,"list":["a",null]})");
  ASSERT_TRUE(obj.ok());
  std::int64_t level = 0;
  EXPECT_TRUE(ReadInt(*obj, "level", level).ok());
  EXPECT_EQ(level, 2);
  std::string name = "kept";
  EXPECT_TRUE(ReadString(*obj, "name", name).ok());  // exact key is null: field untouched
  EXPECT_EQ(name, "kept");
  std::int64_t n = 0;
  EXPECT_FALSE(ReadInt(*obj, "frac", n).ok());
  EXPECT_FALSE(ReadInt(*obj, "exp", n).ok());
  EXPECT_FALSE(ReadInt(*obj, "big", n).ok());
  double d = 0;
  EXPECT_TRUE(ReadDouble(*obj, "frac", d).ok());
  EXPECT_EQ(d, 2.0);
  std::string wrong;
  auto status = ReadString(*obj, "flag", wrong);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().Message(), "json: cannot read bool into field \"flag\" of type string");
  std::vector<std::string> list;
  EXPECT_TRUE(ReadStringList(*obj, "list", list).ok());
  EXPECT_EQ(list, (std::vector<std::string>{"a", ""}));
}

}  // namespace
}  // namespace tarvik::textfmt
