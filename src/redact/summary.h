#pragma once
// Building a RedactionSummary; shared by the fast and the reference redaction.

#include <array>
#include <cstdint>
#include <string_view>

#include "redact/redact.h"
#include "redact/rules.h"

namespace tarvik::redact {

using RuleCounts = std::array<std::int64_t, kRuleCount>;

/// The summary of redacting original into redacted; lineFeeds is the number of
/// "\n" bytes in redacted, which the caller counted while the text was at hand.
RedactionSummary makeSummary(std::size_t originalBytes, std::string_view redacted,
                             std::int64_t lineFeeds, const RuleCounts& counts);

}  // namespace tarvik::redact
