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
///   "k" before "-" (sk-), "g" before "h" or "i" (gh, github), "x" (xox), "z" (AIza),
///   "K" after "A" (AKIA), "b" or "B" before "e" or "E" (Bearer), and ":" or "=" after
///   a byte that may end a key word or stand in the white space before the
///   separator: a byte up to the blank, or one of D I N T Y ^ d i n t y ~ (the
///   bytes whose high nibble is 4 to 7 and low nibble 4, 9 or E, which hold the
///   last letters y, t, d, n of the key words in both cases).
bool isTrigger(std::string_view text, std::size_t i);

/// Appends every i with isTrigger(text, i) to positions, in ascending order, and
/// returns the number of line feeds in text, counted on the same pass so that the
/// summary's line count costs no pass of its own. The build picks a vectorised
/// version where the processor offers one.
std::size_t findTriggers(std::string_view text, std::vector<std::size_t>& positions);

/// The byte-at-a-time version, which every other version must agree with.
std::size_t findTriggersPortable(std::string_view text, std::vector<std::size_t>& positions);

using TriggerScan = std::size_t (*)(std::string_view, std::vector<std::size_t>&);

/// Every version of the scan this processor can run, the portable one first; for
/// tests, which hold each of them to the portable one.
std::vector<TriggerScan> triggerScanVersions();

}  // namespace tarvik::redact
