#pragma once
// Where a rule's match can start, and where a text can be cut into pieces that are
// redacted independently. Both are conservative: every real match start is a
// candidate, and no match of any rule, before or after earlier rules' replacements,
// crosses a cut.

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "redact/rules.h"

namespace tarvik::redact {

/// Candidate match starts per rule, each list ascending.
struct Candidates {
  std::array<std::vector<std::size_t>, kRuleCount> starts;

  void clear() {
    for (auto& list : starts) list.clear();
  }
  bool anyFrom(int rule) const {
    for (int r = rule; r < kRuleCount; ++r) {
      if (!starts[r].empty()) return true;
    }
    return false;
  }
};

/// Fills out with the candidates of every rule in text and returns the number of
/// line feeds in text (found on the same pass); triggers is scratch space.
/// A candidate has the rule's literal at its position: "sk-", a GitHub prefix,
/// "AIza", "AKIA", a Slack prefix, or, ignoring case, "bearer" and a white-space
/// byte, or a key word followed by optional white space and ":" or "=". Key words
/// may spell k as U+212A and s as U+017F, which case folding equates with them.
std::size_t findCandidates(std::string_view text, std::vector<std::size_t>& triggers,
                           Candidates& out);

/// The first safe cut in text at or after from (at least 1), or the end of the text.
/// A cut is safe after "," or ";", which no match contains, or between white space
/// and a byte that is neither white space, ":" nor "=", when the white space follows
/// neither ":", "=" nor "r"/"R" (so it can be neither a separator's padding nor the
/// gap after Bearer). Whether a cut is safe depends only on the bytes before it and
/// the one at it, so text that is still growing can be searched where the last
/// search stopped.
std::size_t nextCut(std::string_view text, std::size_t from);

}  // namespace tarvik::redact
