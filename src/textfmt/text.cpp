/*
 * Trims Unicode white space from UTF-8 text and compares texts case-insensitively, both by
 * decoding code points with DecodeRune. Trimming stops at the first byte, from either end, that
 * does not decode or is not white space.
 */
#include "textfmt/text.h"

#include "textfmt/utf8.h"

namespace tarvik::textfmt {
namespace {

// Only ASCII upper case, U+017F and U+212A fold, so other letters match only when identical: "É"
// and "é" differ.
char32_t foldRune(char32_t r) {
  if (r >= 'A' && r <= 'Z') return r + ('a' - 'A');
  if (r == 0x017F) return 's';
  if (r == 0x212A) return 'k';
  return r;
}

}  // namespace

bool IsSpaceRune(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

std::string_view TrimSpace(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const DecodedRune d = DecodeRune(text, start);
    if (!d.valid || !IsSpaceRune(d.rune)) break;
    start += d.width;
  }
  std::size_t end = text.size();
  while (end > start) {
    // Step back to the first byte of the last code point.
    std::size_t begin = end - 1;
    // Backs up over at most three continuation bytes and never past start. The decode must then
    // end exactly at end, or trimming stops.
    while (begin > start && end - begin < 4 &&
           (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) {
      --begin;
    }
    const DecodedRune d = DecodeRune(text, begin);
    if (!d.valid || begin + d.width != end || !IsSpaceRune(d.rune)) break;
    end = begin;
  }
  return text.substr(start, end - start);
}

bool EqualFold(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const DecodedRune ra = DecodeRune(a, i);
    const DecodedRune rb = DecodeRune(b, j);
    if (ra.valid != rb.valid) return false;
    // An undecodable byte matches only the same byte.
    if (!ra.valid) {
      if (a[i] != b[j]) return false;
    } else if (foldRune(ra.rune) != foldRune(rb.rune)) {
      return false;
    }
    i += ra.width;
    j += rb.width;
  }
  return i == a.size() && j == b.size();
}

}  // namespace tarvik::textfmt
