#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/files.h"
#include "redact/candidates.h"
#include "redact/internal.h"
#include "redact/matching.h"
#include "redact/redact.h"
#include "redact/rules.h"
#include "redact/summary.h"

// Redaction must cost little more than copying the text once, on transcripts of
// any size. Three ideas get it there while giving, byte for byte, what running
// each rule over the whole running text gives (RedactTextReference):
//
// - The text is cut into pieces of some kilobytes at points that no match of any
//   rule can cross, before or after other rules' replacements (nextCut). Each
//   piece runs through all seven rules while it sits in the processor's cache,
//   and its result is appended to the output, which is reserved once.
// - One vectorised scan per piece finds the few positions where some rule's
//   literal could start (findCandidates) and counts the line feeds. Rules without
//   a candidate are skipped, and a piece without any is copied unchanged.
// - A rule's pattern runs only anchored at its candidates (matching.h).
//
// Later rules see earlier rules' markers. Their candidates were found in the
// original piece and are carried through each replacement: a candidate inside a
// replaced match is dropped, the others shift. That is exact because the literal
// that makes a candidate is always original text (no marker contains one), and a
// replacement never joins two original texts without a marker between them.

namespace tarvik::redact {
namespace {

// Buffers reused from piece to piece, so that steady state allocates nothing.
struct Workspace {
  std::vector<std::size_t> triggers;
  Candidates candidates;
  std::vector<Match> matches;
  KeyValueScratch keyValue;
  std::string scratch[2];
};

std::int64_t countLineFeeds(std::string_view text) {
  return static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
}

void findMatches(int ruleIndex, std::string_view text, Workspace& ws) {
  const redactionRule& rule = redactionRules()[ruleIndex];
  const auto& starts = ws.candidates.starts[ruleIndex];
  if (ruleIndex == kKeyValueRule) {
    matchKeyValueAtCandidates(rule, text, starts, ws.keyValue, ws.matches);
  } else {
    matchAtCandidates(rule, text, starts, ws.matches,
                      ruleIndex == kBearerRule ? couldMatchBearer : nullptr);
  }
}

// Appends text with the matches replaced to dest; returns by how much that changes
// the number of line feeds (white space around a separator may hold some).
std::int64_t applyMatches(const redactionRule& rule, std::string_view text,
                          std::vector<Match>& matches, std::string& dest) {
  const int ngroups = 1 + rule.groupsNeeded;
  std::int64_t lineFeedChange = 0;
  std::size_t copied = 0;
  for (Match& m : matches) {
    dest.append(text.substr(copied, m.start - copied));
    const std::size_t before = dest.size();
    rule.pattern->Rewrite(&dest, rule.rewrite, m.groups, ngroups);
    m.replacementSize = dest.size() - before;
    lineFeedChange += countLineFeeds(std::string_view(dest).substr(before)) -
                      countLineFeeds(text.substr(m.start, m.end - m.start));
    copied = m.end;
  }
  dest.append(text.substr(copied));
  return lineFeedChange;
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
  lineFeeds += static_cast<std::int64_t>(findCandidates(piece, ws.triggers, ws.candidates));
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
      lineFeeds += applyMatches(rules[r], text, ws.matches, out);
      return;
    }
    std::string& dest = ws.scratch[nextScratch];
    dest.clear();
    lineFeeds += applyMatches(rules[r], text, ws.matches, dest);
    carryCandidates(ws.candidates, r + 1, ws.matches);
    text = dest;
    nextScratch ^= 1;
  }
  out.append(text);
}

}  // namespace

struct Redactor::State {
  explicit State(std::size_t target) : pieceTarget(std::max<std::size_t>(target, 1)) {}

  // Redacts the pieces that can be cut off the front of text, or with atEnd all of
  // it, and returns how many bytes that took. scanFrom says where the search for the
  // next cut resumes: the bytes before it have been searched already.
  std::size_t consume(std::string_view text, bool atEnd) {
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = nextCut(text, std::max(start + pieceTarget, scanFrom));
      if (end == text.size() && !atEnd) {
        scanFrom = end - start;
        break;
      }
      redactPiece(text.substr(start, end - start), ws, out, counts, lineFeeds);
      start = end;
      scanFrom = 0;
    }
    return start;
  }

  std::size_t pieceTarget;
  std::size_t scanFrom = 0;   // in pending
  std::string pending;        // input not yet redacted
  std::size_t originalBytes = 0;
  Workspace ws;
  std::string out;
  RuleCounts counts{};
  std::int64_t lineFeeds = 0;
};

Redactor::Redactor(std::size_t pieceTarget) : state_(std::make_unique<State>(pieceTarget)) {}
Redactor::Redactor(Redactor&&) noexcept = default;
Redactor& Redactor::operator=(Redactor&&) noexcept = default;
Redactor::~Redactor() = default;

void Redactor::Reserve(std::size_t expectedBytes) {
  // Markers are rarely longer than what they replace; the spare capacity is
  // address space that is never touched unless the text grows.
  state_->out.reserve(expectedBytes + expectedBytes / 4 + 64);
}

void Redactor::Add(std::string_view part) {
  State& s = *state_;
  s.originalBytes += part.size();
  if (s.pending.empty()) {
    // Straight from the caller's buffer; only the tail after the last cut is kept.
    const std::size_t used = s.consume(part, false);
    s.pending.assign(part.substr(used));
    return;
  }
  s.pending.append(part);
  const std::size_t used = s.consume(s.pending, false);
  s.pending.erase(0, used);
}

RedactionResult Redactor::Finish() {
  State& s = *state_;
  s.consume(s.pending, true);
  RedactionSummary summary = makeSummary(s.originalBytes, s.out, s.lineFeeds, s.counts);
  RedactionResult result{std::move(s.out), std::move(summary)};
  state_ = std::make_unique<State>(s.pieceTarget);
  return result;
}

RedactionResult RedactText(std::string_view text) { return redactInPieces(text, kPieceTarget); }

RedactionResult redactInPieces(std::string_view text, std::size_t pieceTarget) {
  Redactor redactor(pieceTarget);
  redactor.Reserve(text.size());
  redactor.Add(text);
  return redactor.Finish();
}

base::Result<RedactionResult> RedactFile(const std::filesystem::path& path) {
  Redactor redactor;
  auto read = base::ReadFileInParts(
      path, [&](std::uint64_t size) { redactor.Reserve(static_cast<std::size_t>(size)); },
      [&](std::string_view part) { redactor.Add(part); });
  if (!read) return read.error();
  return redactor.Finish();
}

}  // namespace tarvik::redact
