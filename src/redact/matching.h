#pragma once
// Running one rule's pattern at its candidates (candidates.h) over a piece of text.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "redact/rules.h"

namespace tarvik::redact {

/// One match in the piece.
struct Match {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t replacementSize = 0;  // set when the match is replaced
  re2::StringPiece groups[3];       // the whole match, then the groups the rewrite uses
};

/// Buffers the key-value rule reuses from call to call.
struct KeyValueScratch {
  std::string window;
  std::vector<std::size_t> replacementCharacters;
};

/// The successive non-overlapping matches of rule in text that start at one of the
/// ascending candidate starts: exactly those a leftmost-first search over the whole
/// of text finds, given that every match starts at a candidate. The pattern runs
/// anchored at each candidate with all of text as context, so \b sees the byte
/// before it.
/// couldMatch, when given, is a cheap test that holds wherever the rule matches;
/// the pattern is not run where it fails.
void matchAtCandidates(const redactionRule& rule, std::string_view text,
                       const std::vector<std::size_t>& starts, std::vector<Match>& matches,
                       bool (*couldMatch)(std::string_view text, std::size_t start) = nullptr);

/// A cheap test for the bearer rule: white space after the word, then at least
/// sixteen bytes that are credential characters or not ASCII (the credential needs
/// sixteen characters; U+017F and U+212A are among them by case folding).
bool couldMatchBearer(std::string_view text, std::size_t start);

/// matchAtCandidates for the key-value rule, with bytes that are not valid UTF-8
/// taken as U+FFFD, which its value class admits (RE2 matches no such byte). The
/// groups of the matches point into text.
void matchKeyValueAtCandidates(const redactionRule& rule, std::string_view text,
                               const std::vector<std::size_t>& starts, KeyValueScratch& scratch,
                               std::vector<Match>& matches);

}  // namespace tarvik::redact
