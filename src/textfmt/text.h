#pragma once
// Small text rules shared by every command: Unicode white-space trimming and
// case-insensitive comparison by simple case folding.

#include <string>
#include <string_view>

namespace tarvik::textfmt {

/// True for the Unicode white-space code points (tab to carriage return, blank,
/// U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool IsSpaceRune(char32_t rune);
/// text without leading and trailing Unicode white space.
std::string_view TrimSpace(std::string_view text);
/// True when a and b are equal under simple case folding. Letters fold within
/// ASCII, plus the two non-ASCII code points whose fold orbit reaches ASCII
/// (U+017F long s and U+212A Kelvin sign), which is exact whenever one side is ASCII.
bool EqualFold(std::string_view a, std::string_view b);
/// The strings joined with sep between each two.
template <class Range>
std::string Join(const Range& parts, std::string_view sep) {
  std::string out;
  bool first = true;
  for (const auto& p : parts) {
    if (!first) out += sep;
    out += p;
    first = false;
  }
  return out;
}

}  // namespace tarvik::textfmt
