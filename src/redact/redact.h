#pragma once
// Secret redaction for coding-agent transcripts. Seven fixed rules replace
// credential-shaped text (vendor API keys and tokens, bearer credentials, key-value
// secrets) by markers; the summary tells the learner what was replaced and shows a
// short preview before anything leaves the machine. Transcript discovery lives in
// transcripts.h.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "textfmt/json.h"

namespace tarvik::redact {

/// What RedactText did to one text.
struct RedactionSummary {
  std::int64_t OriginalBytes = 0;
  std::int64_t RedactedBytes = 0;
  std::int64_t LineCount = 0;  // lines after trailing line feeds are removed; 0 when empty
  std::int64_t TotalReplaced = 0;
  std::map<std::string, std::int64_t> CountsByRule;  // only rules that matched; may be empty
  std::string PreviewText;
};

/// Writes the summary as a JSON object with the keys original_bytes, redacted_bytes,
/// line_count, total_replaced, counts_by_rule (an object, {} when empty) and
/// preview_text.
void toJson(textfmt::JsonWriter& w, const RedactionSummary& summary);

struct RedactionResult {
  std::string redacted;
  RedactionSummary summary;
};

/// The text with every match of the redaction rules replaced, rule after rule, and
/// its summary. Bytes that are not valid UTF-8 are kept; they count as U+FFFD for
/// matching. Never fails, keeps no state, and runs in time linear in the text.
RedactionResult RedactText(std::string_view text);

/// RedactText for a text that arrives in parts, such as a file read a block at a
/// time: the result is what RedactText gives for the parts joined, while only some
/// kilobytes of the input are held beyond the output.
class Redactor {
 public:
  /// About how long the pieces are that run through the rules one at a time.
  static constexpr std::size_t kPieceTarget = 16 * 1024;

  /// Tests use tiny pieces (at least 1 byte) so that short texts cross many cuts.
  explicit Redactor(std::size_t pieceTarget = kPieceTarget);
  Redactor(Redactor&&) noexcept;
  Redactor& operator=(Redactor&&) noexcept;
  ~Redactor();

  /// Room for an output of about this many bytes, taken once.
  void Reserve(std::size_t expectedBytes);
  void Add(std::string_view part);
  /// The result for all parts added; the redactor is empty afterwards.
  RedactionResult Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// Reads and redacts a file a part at a time, so that the whole file is never held
/// beside its redacted copy. Fails as base::ReadFile does.
base::Result<RedactionResult> RedactFile(const std::filesystem::path& path);

}  // namespace tarvik::redact
