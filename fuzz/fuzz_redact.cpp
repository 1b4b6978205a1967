// Differential: the fast redactor gives byte for byte what a plain whole-text pass
// of each rule in order gives, invalid UTF-8 included, and its counts add up.
#include <cstdlib>
#include <string_view>

#include "redact/internal.h"
#include "redact/redact.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvik::redact;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const RedactionResult fast = RedactText(text);
  const RedactionResult reference = RedactTextReference(text);
  if (fast.redacted != reference.redacted) std::abort();
  if (fast.summary.CountsByRule != reference.summary.CountsByRule) std::abort();
  std::int64_t total = 0;
  for (const auto& [rule, count] : fast.summary.CountsByRule) {
    if (count <= 0) std::abort();
    total += count;
  }
  if (total != fast.summary.TotalReplaced) std::abort();
  if (fast.summary.OriginalBytes != static_cast<std::int64_t>(size)) std::abort();
  if (fast.summary.RedactedBytes != static_cast<std::int64_t>(fast.redacted.size())) std::abort();
  if (fast.summary.PreviewText.size() > 403) std::abort();
  // Small pieces cross many cuts; the result must not depend on where they fall.
  if (redactInPieces(text, 7).redacted != fast.redacted) std::abort();
  // Nor on how the text arrives: parts of sizes taken from the text itself.
  Redactor parts(5);
  for (std::size_t at = 0; at < size;) {
    const std::size_t part = 1 + (data[at] * 7 + at) % 23;
    parts.Add(text.substr(at, part));
    at += part;
  }
  const RedactionResult joined = parts.Finish();
  if (joined.redacted != redactInPieces(text, 5).redacted) std::abort();
  if (joined.summary.LineCount != fast.summary.LineCount) std::abort();
  return 0;
}
