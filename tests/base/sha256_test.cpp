/*
 * Compares Sha256Hex against fixed digests for empty input, a short string, an input long enough
 * to need two blocks, and raw bytes including NUL and 0xff. It expects lowercase hexadecimal
 * output.
 */
#include "base/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvik::base {
namespace {

TEST(Sha256Hex, MatchesKnownDigests) {
  struct Case {
    const char* name;
    std::string input;
    const char* want;
  };
  // The last case is built with an explicit length of 2, so its leading NUL byte is kept instead
  // of ending the string.
  const Case cases[] = {
      {"empty input", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"bytes above 0x7f and NUL", std::string("\x00\xff", 2),
       "06eb7d6a69ee19e5fbdf749018d3d2abfa04bcbd1365db312eb86dc7169389b8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sha256Hex(c.input), c.want);
  }
}

}  // namespace
}  // namespace tarvik::base
