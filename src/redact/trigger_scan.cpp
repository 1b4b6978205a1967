#include "redact/trigger_scan.h"

#include <array>

namespace tarvik::redact {
namespace {

constexpr unsigned char kLowerBit = 0x20;

constexpr bool canEndKeyWord(unsigned char b) {
  const unsigned low = b & 0x0F;
  const bool letterLike = (b & 0xC0) == 0x40 && (low == 0x4 || low == 0x9 || low == 0xE);
  return letterLike || b <= ' ';
}

constexpr std::array<bool, 256> kTriggerBytes = [] {
  std::array<bool, 256> bytes{};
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
      return hasNext && at(i + 1) == '-';
    case 'g':
      return hasNext && (at(i + 1) | 1) == 'i';  // gh or gi
    case 'x':
    case 'z':
      return true;
    case 'K':
      return hasPrev && at(i - 1) == 'A';
    case 'b':
    case 'B':
      return hasNext && (at(i + 1) | kLowerBit) == 'e';
    case ':':
    case '=':
      return hasPrev && canEndKeyWord(at(i - 1));
    default:
      return false;
  }
}

std::size_t findTriggersPortable(std::string_view text, std::vector<std::size_t>& positions) {
  std::size_t lineFeeds = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    lineFeeds += text[i] == '\n';
    if (kTriggerBytes[static_cast<unsigned char>(text[i])] && isTrigger(text, i)) {
      positions.push_back(i);
    }
  }
  return lineFeeds;
}

}  // namespace tarvik::redact
