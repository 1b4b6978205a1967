#pragma once
// Entry points behind RedactText for tests, fuzzing and benchmarks.

#include <cstddef>
#include <string_view>

#include "redact/redact.h"

namespace tarvik::redact {

inline constexpr std::size_t kPieceTarget = Redactor::kPieceTarget;

/// RedactText with pieces of about pieceTarget bytes (at least 1).
RedactionResult redactInPieces(std::string_view text, std::size_t pieceTarget);

/// The plain way to redact: every rule searches the whole running text with RE2 and
/// rebuilds it. Slow, but evidently right; tests and fuzzing hold RedactText to it
/// byte for byte. The text must leave at least one of the 512 private-use blocks of
/// 256 code points in planes 15 and 16 unused (they stand in for invalid bytes).
RedactionResult RedactTextReference(std::string_view text);

}  // namespace tarvik::redact
