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
///   "k" between "s" and "-" (sk-); "g" before "h" or "i" (gh, github); "x" before
///   "o" (xox); "z" after "I" (AIza); "K" after "A" (AKIA); "b" or "B" before "ea",
///   ignoring case (Bearer); ":" or "=" after a letter-like byte that follows a
///   second-letter-like one, or after a byte up to the blank (for white space
///   between key word and separator) that follows another such byte or a
///   letter-like one. Letter-like bytes, which hold the last letters y, t, d, n of
///   the key words in either case, are those with high nibble 4 to 7 and low nibble
///   4, 9 or E; second-letter-like ones, holding the letters before those (e, r,
///   w), have high nibble 4 to 7 and low nibble 2, 5 or 7. Nibble classes let the
///   vector versions test a byte with two table look-ups.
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
