#include "textfmt/number.h"

#include <gtest/gtest.h>

#include "vectors.h"

namespace tarvik::textfmt {
namespace {

TEST(NumberForms, MatchReferenceVectors) {
  for (const JsonValue& c : LoadVectors("numbers.json")) {
    const std::string input = c["input"];
    SCOPED_TRACE(input);
    auto parsed = ParseJson(input);
    ASSERT_TRUE(parsed.ok());
    const double value = parsed->get<double>();
    EXPECT_EQ(FormatJsonNumber(value), c["json"].get<std::string>());
    EXPECT_EQ(FormatPlainNumber(value), c["plain"].get<std::string>());
    EXPECT_EQ(FormatRounded(value), c["rounded"].get<std::string>());
  }
}

TEST(NumberForms, SwitchToExponentAtTheDocumentedBounds) {
  EXPECT_EQ(FormatPlainNumber(0.0001), "0.0001");
  EXPECT_EQ(FormatPlainNumber(0.00001), "1e-05");
  EXPECT_EQ(FormatPlainNumber(999999), "999999");
  EXPECT_EQ(FormatPlainNumber(1e6), "1e+06");
  EXPECT_EQ(FormatJsonNumber(1e-6), "0.000001");
  EXPECT_EQ(FormatJsonNumber(9.99e-7), "9.99e-7");
  EXPECT_EQ(FormatJsonNumber(1e21), "1e+21");
  EXPECT_EQ(FormatJsonNumber(1e20), "100000000000000000000");
}

}  // namespace
}  // namespace tarvik::textfmt
