#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "redact/candidates.h"
#include "redact/internal.h"
#include "redact/redact.h"
#include "redact/rules.h"
#include "redact/summary.h"
#include "textfmt/utf8.h"

// Redaction must cost little more than copying the text once, on transcripts of
// any size. Three ideas get it there while giving, byte for byte, what running
// each rule over the whole running text gives (RedactTextReference):
//
// - The text is cut into pieces of some kilobytes at points that no match of any
//   rule can cross, before or after other rules' replacements (pieceEnd). Each
//   piece runs through all seven rules while it sits in the processor's cache,
//   and its result is appended to the output, which is reserved once.
// - One vectorised scan per piece finds the few positions where some rule's
//   literal could start (findCandidates). Rules without a candidate are skipped,
//   and a piece without any is copied unchanged.
// - A rule's pattern runs only anchored at its candidates, with the whole piece as
//   context so that \b sees the byte before. Taking candidates in ascending order
//   and resuming after each match gives exactly the leftmost-first, non-overlapping
//   matches of a search over the whole piece.
//
// Later rules see earlier rules' markers. Their candidates were found in the
// original piece and are carried through each replacement: a candidate inside a
// replaced match is dropped, the others shift. That is exact because the literal
// that makes a candidate is always original text (no marker contains one), and a
// replacement never joins two original texts without a marker between them.
//
// RE2 never matches a byte that is not valid UTF-8, where the rules want U+FFFD.
// That only matters for the key-value rule, the one class that takes such a
// character; when a piece with key-value candidates holds invalid bytes, that rule
// runs over a copy with each of them replaced by U+FFFD, and the matches are
// mapped back onto the piece.

namespace tarvik::redact {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

struct Match {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t replacementSize = 0;  // set when the match is applied
  re2::StringPiece groups[3];       // the whole match, then the groups the rewrite uses
};

// Buffers reused from piece to piece, so that steady state allocates nothing.
struct Workspace {
  std::vector<std::size_t> triggers;
  Candidates candidates;
  Candidates mappedCandidates;
  std::vector<Match> matches;
  std::string scratch[2];
  std::string mapped;
  std::vector<std::size_t> replacementCharacters;
};

std::int64_t countLineFeeds(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  std::int64_t count = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    const std::uint64_t x = word ^ (kOnes * '\n');
    // High bit set exactly in the bytes of x that are zero.
    const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
    count += std::popcount(zero);
  }
  for (; i < text.size(); ++i) count += text[i] == '\n';
  return count;
}

void matchAtCandidates(const redactionRule& rule, std::string_view text,
                       const std::vector<std::size_t>& starts, std::vector<Match>& matches) {
  matches.clear();
  const int ngroups = 1 + rule.groupsNeeded;
  const re2::StringPiece context(text.data(), text.size());
  std::size_t resume = 0;
  Match m;
  for (const std::size_t start : starts) {
    if (start < resume) continue;
    if (!rule.pattern->Match(context, start, text.size(), RE2::ANCHOR_START, m.groups, ngroups)) {
      continue;
    }
    m.start = start;
    m.end = start + m.groups[0].size();
    matches.push_back(m);
    resume = m.end;
  }
}

// The key-value rule on a piece that holds invalid UTF-8: matched on a copy where
// each invalid byte is U+FFFD, with match offsets mapped back to the piece. The
// groups the rewrite uses (key word, separator) never contain U+FFFD.
void matchKeyValueOverInvalidUtf8(const redactionRule& rule, std::string_view text,
                                  Workspace& ws) {
  ws.mapped.clear();
  ws.replacementCharacters.clear();
  for (std::size_t i = 0; i < text.size();) {
    const auto d = textfmt::DecodeRune(text, i);
    if (d.valid) {
      ws.mapped.append(text.substr(i, d.width));
    } else {
      ws.replacementCharacters.push_back(ws.mapped.size());
      ws.mapped.append(kReplacementCharacter);
    }
    i += d.width;
  }
  findCandidates(ws.mapped, ws.triggers, ws.mappedCandidates);
  matchAtCandidates(rule, ws.mapped, ws.mappedCandidates.starts[kKeyValueRule], ws.matches);
  const auto toPiece = [&](std::size_t mappedOffset) {
    const auto before = std::lower_bound(ws.replacementCharacters.begin(),
                                         ws.replacementCharacters.end(), mappedOffset) -
                        ws.replacementCharacters.begin();
    return mappedOffset - static_cast<std::size_t>(before) * (kReplacementCharacter.size() - 1);
  };
  for (Match& m : ws.matches) {
    m.start = toPiece(m.start);
    m.end = toPiece(m.end);
  }
}

void findMatches(int ruleIndex, std::string_view text, Workspace& ws) {
  const redactionRule& rule = redactionRules()[ruleIndex];
  const auto& starts = ws.candidates.starts[ruleIndex];
  if (ruleIndex == kKeyValueRule && !textfmt::IsValidUtf8(text.substr(starts.front()))) {
    matchKeyValueOverInvalidUtf8(rule, text, ws);
    return;
  }
  matchAtCandidates(rule, text, starts, ws.matches);
}

void applyMatches(const redactionRule& rule, std::string_view text, std::vector<Match>& matches,
                  std::string& dest) {
  const int ngroups = 1 + rule.groupsNeeded;
  std::size_t copied = 0;
  for (Match& m : matches) {
    dest.append(text.substr(copied, m.start - copied));
    const std::size_t before = dest.size();
    rule.pattern->Rewrite(&dest, rule.rewrite, m.groups, ngroups);
    m.replacementSize = dest.size() - before;
    copied = m.end;
  }
  dest.append(text.substr(copied));
}

// Moves the later rules' candidates to where their text now stands.
void carryCandidates(Candidates& candidates, int fromRule, const std::vector<Match>& matches) {
  for (int r = fromRule; r < kRuleCount; ++r) {
    auto& starts = candidates.starts[r];
    std::size_t kept = 0;
    std::size_t next = 0;
    std::ptrdiff_t shift = 0;
    for (const std::size_t start : starts) {
      while (next < matches.size() && matches[next].end <= start) {
        shift += static_cast<std::ptrdiff_t>(matches[next].replacementSize) -
                 static_cast<std::ptrdiff_t>(matches[next].end - matches[next].start);
        ++next;
      }
      if (next < matches.size() && matches[next].start <= start) continue;
      starts[kept++] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(start) + shift);
    }
    starts.resize(kept);
  }
}

// Redacts one piece and appends the result to out.
void redactPiece(std::string_view piece, Workspace& ws, std::string& out, RuleCounts& counts,
                 std::int64_t& lineFeeds) {
  findCandidates(piece, ws.triggers, ws.candidates);
  const auto& rules = redactionRules();
  std::string_view text = piece;
  int nextScratch = 0;
  for (int r = 0; r < kRuleCount; ++r) {
    if (ws.candidates.starts[r].empty()) continue;
    findMatches(r, text, ws);
    if (ws.matches.empty()) continue;
    counts[r] += static_cast<std::int64_t>(ws.matches.size());
    if (!ws.candidates.anyFrom(r + 1)) {
      // The last rule with work writes straight into the output.
      const std::size_t before = out.size();
      applyMatches(rules[r], text, ws.matches, out);
      lineFeeds += countLineFeeds(std::string_view(out).substr(before));
      return;
    }
    std::string& dest = ws.scratch[nextScratch];
    dest.clear();
    applyMatches(rules[r], text, ws.matches, dest);
    carryCandidates(ws.candidates, r + 1, ws.matches);
    text = dest;
    nextScratch ^= 1;
  }
  out.append(text);
  lineFeeds += countLineFeeds(text);
}

}  // namespace

RedactionResult RedactText(std::string_view text) { return redactInPieces(text, kPieceTarget); }

RedactionResult redactInPieces(std::string_view text, std::size_t pieceTarget) {
  Workspace ws;
  std::string out;
  // Markers are rarely longer than what they replace; the spare capacity is
  // address space that is never touched unless the text grows.
  out.reserve(text.size() + text.size() / 4 + 64);
  RuleCounts counts{};
  std::int64_t lineFeeds = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = pieceEnd(text, start, std::max<std::size_t>(pieceTarget, 1));
    redactPiece(text.substr(start, end - start), ws, out, counts, lineFeeds);
    start = end;
  }
  RedactionSummary summary = makeSummary(text.size(), out, lineFeeds, counts);
  return {std::move(out), std::move(summary)};
}

}  // namespace tarvik::redact
