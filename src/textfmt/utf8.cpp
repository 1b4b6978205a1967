/*
 * Decodes and encodes UTF-8 one code point at a time. DecodeRune reads the sequence at a position
 * and turns overlong forms, surrogates, values above U+10FFFF and truncated sequences into a
 * one-byte U+FFFD. IsValidUtf8 walks a text with DecodeRune, and AppendRune writes the encoding
 * back.
 */
#include "textfmt/utf8.h"

#include <string>

namespace tarvik::textfmt {

DecodedRune DecodeRune(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  // cont(i) checks i against the bytes left before reading, so a sequence cut off at the end of
  // text is invalid rather than read past the end.
  const std::size_t left = text.size() - pos;
  const unsigned char b0 = byte(0);
  const DecodedRune invalid{kReplacementChar, 1, false};
  if (b0 < 0x80) return {b0, 1, true};
  const auto cont = [&](std::size_t i) { return i < left && (byte(i) & 0xC0) == 0x80; };
  // Lead bytes 0xC0 and 0xC1 are left out because they could only encode values below 0x80, which
  // is an overlong form.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (!cont(1)) return invalid;
    return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (byte(1) & 0x3F)), 2, true};
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return invalid;
    const char32_t r = ((b0 & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    // For example, E0 80 80 decodes to 0 and is rejected as overlong. Surrogate halves are
    // rejected as well.
    if (r < 0x800 || (r >= 0xD800 && r <= 0xDFFF)) return invalid;
    return {r, 3, true};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return invalid;
    const char32_t r = ((b0 & 0x07) << 18) | ((byte(1) & 0x3F) << 12) |
                       ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    // For example, F4 90 80 80 gives 0x110000 and fails here.
    if (r < 0x10000 || r > 0x10FFFF) return invalid;
    return {r, 4, true};
  }
  // Lone continuation bytes 0x80–0xBF, 0xC0, 0xC1 and 0xF5–0xFF end up here.
  return invalid;
}

bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const DecodedRune d = DecodeRune(text, i);
    if (!d.valid) return false;
    i += d.width;
  }
  return true;
}

// Each branch writes the shortest form for r's range. For example, U+00E9 gives 0xC0|3 = 0xC3,
// then 0x80|0x29 = 0xA9.
void AppendRune(std::string& out, char32_t r) {
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

}  // namespace tarvik::textfmt
