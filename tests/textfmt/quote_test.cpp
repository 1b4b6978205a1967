#include "textfmt/quote.h"

#include <gtest/gtest.h>

#include "vectors.h"

namespace tarvik::textfmt {
namespace {

TEST(Quote, MatchesReferenceVectors) {
  for (const JsonValue& c : LoadVectors("quote.json")) {
    const std::string hex = c["input_hex"];
    SCOPED_TRACE(hex);
    EXPECT_EQ(Quote(FromHex(hex)), c["quoted"].get<std::string>());
  }
}

}  // namespace
}  // namespace tarvik::textfmt
