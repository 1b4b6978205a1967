/*
 * Builds the summary of one redaction: byte counts, a line count derived from the caller's
 * line-feed tally, per-rule counts keyed by rule name, and a preview capped at kPreviewLimit
 * bytes. A text of fewer than five lines is previewed whole. A longer one shows its first two
 * lines, a line saying how many were omitted, and its last two. toJson writes the summary with
 * fixed keys.
 */
#include "redact/summary.h"

#include <string>

namespace tarvik::redact {
namespace {

// Longer previews are cut to this many bytes and end in "...".
constexpr std::size_t kPreviewLimit = 400;
constexpr std::int64_t kPreviewAllLinesBelow = 5;

// Appends only what the preview can still show, so that a single line of a
// hundred megabytes costs no more than a short one.
class PreviewBuilder {
 public:
  void add(std::string_view piece) {
    if (text_.size() > kPreviewLimit) return;
    // One byte beyond the limit is kept so that finish can tell a cut text from one that fits
    // exactly. A 1000-byte piece stores 401 bytes and finishes as 400 plus "...", while a 400-byte
    // text is returned unchanged.
    text_.append(piece.substr(0, kPreviewLimit + 1 - text_.size()));
  }
  std::string finish() && {
    if (text_.size() > kPreviewLimit) {
      text_.resize(kPreviewLimit);
      text_ += "...";
    }
    return std::move(text_);
  }

 private:
  std::string text_;
};

// body holds lineCount lines (no trailing line feed), at least five of them.
std::string previewOfLongText(std::string_view body, std::int64_t lineCount) {
  // At least five lines mean at least four line feeds, so every find below succeeds.
  const std::size_t firstEnd = body.find('\n');
  const std::size_t secondEnd = body.find('\n', firstEnd + 1);
  const std::size_t lastStart = body.rfind('\n') + 1;
  // Searching from lastStart-2 skips the last line's own feed. For "a\nb\nc\nd\ne": firstEnd 1,
  // secondEnd 3, lastStart 8, secondLastStart 6, giving "a\nb\n... (1 lines omitted) ...\nd\ne".
  const std::size_t secondLastStart = body.rfind('\n', lastStart - 2) + 1;
  PreviewBuilder preview;
  preview.add(body.substr(0, firstEnd));
  preview.add("\n");
  preview.add(body.substr(firstEnd + 1, secondEnd - firstEnd - 1));
  preview.add("\n... (" + std::to_string(lineCount - 4) + " lines omitted) ...\n");
  preview.add(body.substr(secondLastStart, lastStart - 1 - secondLastStart));
  preview.add("\n");
  preview.add(body.substr(lastStart));
  return std::move(preview).finish();
}

}  // namespace

RedactionSummary makeSummary(std::size_t originalBytes, std::string_view redacted,
                             std::int64_t lineFeeds, const RuleCounts& counts) {
  RedactionSummary summary;
  summary.OriginalBytes = static_cast<std::int64_t>(originalBytes);
  summary.RedactedBytes = static_cast<std::int64_t>(redacted.size());

  std::string_view body = redacted;
  while (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  const auto trailing = static_cast<std::int64_t>(redacted.size() - body.size());
  // Trailing feeds end no extra line. For "a\nb\n\n": lineFeeds 3, trailing 2, so LineCount 2.
  summary.LineCount = body.empty() ? 0 : lineFeeds - trailing + 1;

  if (summary.LineCount >= kPreviewAllLinesBelow) {
    summary.PreviewText = previewOfLongText(body, summary.LineCount);
  } else {
    // Joining all lines with "\n" gives the body back unchanged.
    PreviewBuilder preview;
    preview.add(body);
    summary.PreviewText = std::move(preview).finish();
  }

  const auto& rules = redactionRules();
  for (int i = 0; i < kRuleCount; ++i) {
    // Rules without matches are left out, so CountsByRule may be empty.
    if (counts[i] == 0) continue;
    summary.CountsByRule[rules[i].name] = counts[i];
    summary.TotalReplaced += counts[i];
  }
  return summary;
}

void toJson(textfmt::JsonWriter& w, const RedactionSummary& summary) {
  w.BeginObject();
  w.Key("original_bytes");
  w.Int(summary.OriginalBytes);
  w.Key("redacted_bytes");
  w.Int(summary.RedactedBytes);
  w.Key("line_count");
  w.Int(summary.LineCount);
  w.Key("total_replaced");
  w.Int(summary.TotalReplaced);
  w.Key("counts_by_rule");
  w.BeginObject();
  // The map yields names in sorted order, so the keys come out sorted.
  for (const auto& [name, count] : summary.CountsByRule) {
    w.Key(name);
    w.Int(count);
  }
  w.EndObject();
  w.Key("preview_text");
  w.String(summary.PreviewText);
  w.EndObject();
}

}  // namespace tarvik::redact
