#pragma once
// The first filter of the fast redaction: the few bytes at which a rule could be
// anchored. Each rule's match holds a short literal (a vendor prefix, the word
// Bearer, or a key word right before its ":" or "="); a trigger is one byte of that
// literal together with a neighbour, chosen so that ordinary prose, code and JSON
// rarely contain it. Candidates are then confirmed byte by byte (candidates.h) and
// finally by the rule's own pattern.

#include <cstddef>
#include <string_view>
#include <vector>

namespace tarvik::redact {

/// True when text[i] is a trigger:
///   "k" before "-" (sk-), "g" before "h" or "i" (gh, github), "z" after "I" (AIza), "K" after "A"
///   (AKIA), "x" before "o" (xox), "b" or "B" before "e" or "E" (Bearer), and ":" or
///   "=" after a byte that can end a key word (y, t, d, n in either case) or after a
///   byte no greater than the blank (white space, which may stand between them).
bool isTrigger(std::string_view text, std::size_t i);

/// Appends every i with isTrigger(text, i) to positions, in ascending order. The
/// build picks a vectorised version where the processor offers one.
void findTriggers(std::string_view text, std::vector<std::size_t>& positions);

/// The byte-at-a-time version, which every other version must agree with.
void findTriggersPortable(std::string_view text, std::vector<std::size_t>& positions);

}  // namespace tarvik::redact
