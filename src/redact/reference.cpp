#include "redact/internal.h"

#include <algorithm>
#include <bitset>
#include <cassert>
#include <string>

#include "redact/rules.h"
#include "redact/summary.h"
#include "textfmt/utf8.h"

namespace tarvik::redact {
namespace {

constexpr char32_t kFirstPrivateBlock = 0xF0000;
constexpr std::size_t kPrivateBlocks = 512;

// The first private-use block none of whose upper half (offsets 0x80 to 0xFF) occurs
// in text. Invalid byte b becomes block + b: a code point that, like U+FFFD, is no
// letter, digit, space or quote, so every rule treats it exactly as U+FFFD.
char32_t unusedStandInBlock(std::string_view text) {
  std::bitset<kPrivateBlocks> used;
  for (std::size_t i = 0; i < text.size();) {
    const auto d = textfmt::DecodeRune(text, i);
    if (d.valid && d.rune >= kFirstPrivateBlock && (d.rune & 0x80) != 0) {
      used.set((d.rune - kFirstPrivateBlock) >> 8);
    }
    i += d.width;
  }
  std::size_t block = 0;
  while (block < kPrivateBlocks && used.test(block)) ++block;
  assert(block < kPrivateBlocks);
  return kFirstPrivateBlock + static_cast<char32_t>(block << 8);
}

std::string replaceInvalidBytes(std::string_view text, char32_t block) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto d = textfmt::DecodeRune(text, i);
    if (d.valid) {
      out.append(text.substr(i, d.width));
    } else {
      textfmt::AppendRune(out, block + static_cast<unsigned char>(text[i]));
    }
    i += d.width;
  }
  return out;
}

std::string restoreInvalidBytes(std::string_view text, char32_t block) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto d = textfmt::DecodeRune(text, i);
    if (d.valid && d.rune >= block + 0x80 && d.rune <= block + 0xFF) {
      out += static_cast<char>(d.rune - block);
    } else {
      out.append(text.substr(i, d.width));
    }
    i += d.width;
  }
  return out;
}

// Replaces all successive non-overlapping matches, each search resuming where the
// previous match ended with the whole text as context; returns the match count.
std::int64_t replaceAll(const redactionRule& rule, std::string& text) {
  re2::StringPiece groups[1 + 9];
  const int ngroups = 1 + rule.groupsNeeded;
  std::string out;
  std::int64_t count = 0;
  std::size_t pos = 0;
  std::size_t copied = 0;
  while (pos <= text.size() &&
         rule.pattern->Match(text, pos, text.size(), RE2::UNANCHORED, groups, ngroups)) {
    const auto start = static_cast<std::size_t>(groups[0].data() - text.data());
    const std::size_t end = start + groups[0].size();
    out.append(text, copied, start - copied);
    rule.pattern->Rewrite(&out, rule.rewrite, groups, ngroups);
    copied = end;
    ++count;
    pos = end > start ? end : end + 1;  // no rule matches empty text; guard anyway
  }
  if (count == 0) return 0;
  out.append(text, copied, std::string::npos);
  text = std::move(out);
  return count;
}

}  // namespace

RedactionResult RedactTextReference(std::string_view input) {
  const char32_t block = unusedStandInBlock(input);
  std::string text = replaceInvalidBytes(input, block);
  RuleCounts counts{};
  const auto& rules = redactionRules();
  for (int i = 0; i < kRuleCount; ++i) counts[i] = replaceAll(rules[i], text);
  std::string redacted = restoreInvalidBytes(text, block);
  const auto lineFeeds = static_cast<std::int64_t>(std::count(redacted.begin(), redacted.end(), '\n'));
  RedactionSummary summary = makeSummary(input.size(), redacted, lineFeeds, counts);
  return {std::move(redacted), std::move(summary)};
}

}  // namespace tarvik::redact
