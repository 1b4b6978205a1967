/*
 * Test helpers that read a JSON vector file from the test data directory and turn hex text into
 * raw bytes.
 */
#pragma once
// Loads the reference vectors kept in testdata/.

#include <gtest/gtest.h>

#include <string>

#include "base/files.h"
#include "textfmt/json.h"

namespace tarvik::textfmt {

inline JsonValue LoadVectors(const std::string& name) {
  auto text = base::ReadFile(std::string(TARVIK_TESTDATA_DIR) + "/" + name);
  EXPECT_TRUE(text.ok()) << name;
  // A missing file has already failed the test, so an empty array is returned instead of parsing
  // nothing.
  if (!text.ok()) return JsonValue::array();
  return JsonValue::parse(*text);
}

inline std::string FromHex(const std::string& hex) {
  std::string out;
  // Two digits make one byte, so "4a1" gives the single byte 0x4a and an odd last digit is
  // dropped.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

}  // namespace tarvik::textfmt
