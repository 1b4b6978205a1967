/*
 * Turns one debrief answer value into a question number and an answer text. The value is split at
 * the first '='. The left part is trimmed, read by parseDecimal and checked against the range 1 to
 * 3. The right part is trimmed and kept whole.
 */
#include "commands/debrief/debrief_answer.h"

#include <cstdint>
#include <optional>

#include "textfmt/quote.h"
#include "textfmt/text.h"

namespace tarvik::commands::debrief {
namespace {

// An optional sign, then decimal digits only. Values beyond any question number
// saturate rather than overflow; they are rejected as out of range anyway.
std::optional<std::int64_t> parseDecimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Once value reaches 1000, later digits are dropped, so "99999" reads as 9999; any long number
    // stays far from int64 overflow and still fails the 1 to 3 check.
    if (value < 1000) value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

}  // namespace

base::Result<api::DebriefAnswer> parseDebriefAnswer(std::string_view value) {
  const std::size_t equals = value.find('=');
  if (equals == std::string_view::npos) {
    return base::Error::New("invalid --answer " + textfmt::Quote(value) +
                            "; expected '<number>=<text>'");
  }
  const std::string_view numberPart = value.substr(0, equals);
  const auto number = parseDecimal(textfmt::TrimSpace(numberPart));
  if (!number || *number < 1 || *number > 3) {
    return base::Error::New("invalid question number " + textfmt::Quote(numberPart) +
                            "; must be 1, 2, or 3");
  }
  // Only the first '=' splits the value, so "2=a=b" gives question 2 with text "a=b", and "3="
  // gives question 3 with empty text.
  return api::DebriefAnswer{*number, std::string(textfmt::TrimSpace(value.substr(equals + 1)))};
}

}  // namespace tarvik::commands::debrief
