/*
 * Builds an escaped, double-quoted form of text. Quote walks the text one code point at a time
 * with DecodeRune. Undecodable bytes become \xHH, and the quote and backslash get a backslash.
 * Printable code points keep their original bytes, and the rest get a named escape or a hex escape
 * sized to the value. IsPrintRune decides what is printable from ASCII rules, a fixed table of
 * code points to escape, and iswgraph_l under a C.UTF-8 locale made once.
 */
#include "textfmt/quote.h"

#include <locale.h>
#include <wctype.h>

#include "textfmt/utf8.h"

namespace tarvik::textfmt {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Format characters (Cf), separators other than the blank (Zs, Zl, Zp) and
// private-use code points: the classes that the C library's graph test may count
// as visible but that must be escaped.
bool isFormatOrSeparator(char32_t r) {
  // Both bounds are inclusive, and the loop below tests each range in turn.
  struct Range {
    char32_t lo, hi;
  };
  static constexpr Range kRanges[] = {
      {0x00A0, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
      {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},
      {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F},
      {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},   {0xE000, 0xF8FF},
      {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
      {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
  };
  for (const Range& range : kRanges) {
    if (r >= range.lo && r <= range.hi) return true;
  }
  return false;
}

locale_t utf8Locale() {
  // The locale is made on the first call and kept for the life of the process. When C.UTF-8 cannot
  // be made, the (locale_t)0 result is returned as is and callers must check for it.
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

// Writes exactly digits hex digits, most significant first, so 0x1F600 with 8 gives "0001f600".
void appendHex(std::string& out, char32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

}  // namespace

bool IsPrintRune(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  // C1 controls from U+0080 to U+009F are never printable.
  if (r < 0xA0) return false;
  if (isFormatOrSeparator(r)) return false;
  const locale_t loc = utf8Locale();
  // Without the locale, any code point from U+00A0 up that is not in the table counts as
  // printable.
  if (loc == static_cast<locale_t>(0)) return true;  // no Unicode tables: assume assigned
  return iswgraph_l(static_cast<wint_t>(r), loc) != 0;
}

std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const DecodedRune d = DecodeRune(text, i);
    const char32_t r = d.rune;
    if (!d.valid) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(text[i]), 2);
    } else if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (IsPrintRune(r)) {
      out.append(text.substr(i, d.width));
    } else {
      switch (r) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (r < 0x20 || r == 0x7F) {
            out += "\\x";
            appendHex(out, r, 2);
          } else if (r < 0x10000) {
            out += "\\u";
            appendHex(out, r, 4);
          } else {
            out += "\\U";
            appendHex(out, r, 8);
          }
      }
    }
    i += d.width;
  }
  out += '"';
  return out;
}

}  // namespace tarvik::textfmt
