#pragma once
// Secret redaction for coding-agent transcripts. Seven fixed rules replace
// credential-shaped text (vendor API keys and tokens, bearer credentials, key-value
// secrets) by markers; the summary tells the learner what was replaced and shows a
// short preview before anything leaves the machine. Transcript discovery lives in
// transcripts.h.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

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

}  // namespace tarvik::redact
