#pragma once
// UTF-8 decoding with the rules our text formats share: a byte that does not start
// a valid, shortest-form sequence of a scalar value decodes as U+FFFD of width 1.

#include <cstddef>
#include <string_view>

namespace tarvik::textfmt {

inline constexpr char32_t kReplacementChar = 0xFFFD;

struct DecodedRune {
  char32_t rune;
  std::size_t width;  // bytes consumed, at least 1; 1 with kReplacementChar when invalid
  bool valid;
};

/// Decodes the code point starting at text[pos] (pos < text.size()).
DecodedRune DecodeRune(std::string_view text, std::size_t pos);
/// True when the whole text is valid UTF-8.
bool IsValidUtf8(std::string_view text);
/// Appends the UTF-8 encoding of rune to out.
void AppendRune(std::string& out, char32_t rune);

}  // namespace tarvik::textfmt
