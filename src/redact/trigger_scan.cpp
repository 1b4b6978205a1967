/*
 * Finds positions where a rule's literal might begin and counts line feeds in the same pass. A
 * byte table picks nine bytes worth a closer look, then isTrigger checks their neighbours. The
 * position returned is the tested byte, not a match start.
 */
#include "redact/trigger_scan.h"

#include <array>
#include <initializer_list>

namespace tarvik::redact {
namespace {

constexpr unsigned char kLowerBit = 0x20;

constexpr bool hasLowNibble(unsigned char b, std::initializer_list<unsigned> nibbles) {
  // Accepts only bytes 0x40 to 0x7F whose low four bits are listed, a coarse test that admits more
  // bytes than any single letter.
  if ((b & 0xC0) != 0x40) return false;  // high nibble 4 to 7
  for (const unsigned n : nibbles) {
    if ((b & 0x0F) == n) return true;
  }
  return false;
}

constexpr bool isLetterLike(unsigned char b) { return hasLowNibble(b, {0x4, 0x9, 0xE}); }
constexpr bool isSecondLetterLike(unsigned char b) { return hasLowNibble(b, {0x2, 0x5, 0x7}); }

constexpr std::array<bool, 256> kTriggerBytes = [] {
  std::array<bool, 256> bytes{};
  // Most bytes fail this lookup and never reach isTrigger.
  for (const unsigned char c : {'k', 'g', 'z', 'K', 'x', 'b', 'B', ':', '='}) bytes[c] = true;
  return bytes;
}();

}  // namespace

bool isTrigger(std::string_view text, std::size_t i) {
  const auto at = [&](std::size_t j) { return static_cast<unsigned char>(text[j]); };
  const bool hasPrev = i > 0;
  const bool hasNext = i + 1 < text.size();
  switch (at(i)) {
    case 'k':
      // A 'k' counts only between 's' and '-'.
      return hasPrev && at(i - 1) == 's' && hasNext && at(i + 1) == '-';
    case 'g':
      // 'h' and 'i' differ only in the lowest bit, so OR with 1 accepts both.
      return hasNext && (at(i + 1) | 1) == 'i';  // gh or gi
    case 'x':
      return hasNext && at(i + 1) == 'o';
    case 'z':
      return hasPrev && at(i - 1) == 'I';
    case 'K':
      return hasPrev && at(i - 1) == 'A';
    case 'b':
    case 'B':
      // Folding 0x20 accepts "be" and "BE" and mixed cases alike.
      return i + 2 < text.size() && (at(i + 1) | kLowerBit) == 'e' &&
             (at(i + 2) | kLowerBit) == 'a';
    case ':':
    case '=':
      if (i < 2) return false;
      // After white space or a control byte, the byte before it must be white space too, allowing
      // runs of spaces, or letter-like.
      if (at(i - 1) <= ' ') return at(i - 2) <= ' ' || isLetterLike(at(i - 2));
      return isLetterLike(at(i - 1)) && isSecondLetterLike(at(i - 2));
    default:
      return false;
  }
}

std::size_t findTriggersPortable(std::string_view text, std::vector<std::size_t>& positions) {
  std::size_t lineFeeds = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Line feeds are tallied here so the caller need not scan again.
    lineFeeds += text[i] == '\n';
    if (kTriggerBytes[static_cast<unsigned char>(text[i])] && isTrigger(text, i)) {
      positions.push_back(i);
    }
  }
  return lineFeeds;
}

}  // namespace tarvik::redact
