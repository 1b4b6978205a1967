#include "textfmt/text.h"

#include <gtest/gtest.h>

#include "textfmt/utf8.h"
#include "vectors.h"

namespace tarvik::textfmt {
namespace {

TEST(TrimSpace, RemovesEveryUnicodeWhiteSpaceCodePoint) {
  const JsonValue vectors = LoadVectors("unicode.json");
  for (const JsonValue& name : vectors["white_space"]) {
    const char32_t rune = std::stoul(name.get<std::string>().substr(2), nullptr, 16);
    std::string space;
    AppendRune(space, rune);
    SCOPED_TRACE(name.get<std::string>());
    EXPECT_EQ(TrimSpace(space + "a b" + space + space), "a b");
  }
}

TEST(TrimSpace, KeepsInnerSpaceAndNonSpaceEnds) {
  EXPECT_EQ(TrimSpace(""), "");
  EXPECT_EQ(TrimSpace(" \t\n "), "");
  EXPECT_EQ(TrimSpace("  two  words\n"), "two  words");
  EXPECT_EQ(TrimSpace("\xff "), "\xff");  // an invalid byte is not white space
  EXPECT_EQ(TrimSpace("\u200b x"), "\u200b x");  // zero-width space is not white space
}

TEST(EqualFold, FoldsTheSpellingsOfFalse) {
  const JsonValue vectors = LoadVectors("unicode.json");
  for (const JsonValue& s : vectors["folds_to_false"]) {
    EXPECT_TRUE(EqualFold(s.get<std::string>(), "false")) << s;
  }
  for (const JsonValue& s : vectors["not_false"]) {
    EXPECT_FALSE(EqualFold(s.get<std::string>(), "false")) << s;
  }
  EXPECT_TRUE(EqualFold("\u212Aey", "KEY"));
}

}  // namespace
}  // namespace tarvik::textfmt
