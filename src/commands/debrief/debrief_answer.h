#pragma once
// Reading the learner's "--answer '<number>=<text>'" values of the debrief.

#include <string_view>

#include "api/records.h"
#include "base/error.h"

namespace tarvik::commands::debrief {

/// The answer in value: the question number before the first "=" (blanks around
/// it allowed, an optional sign, decimal digits, 1 to 3) and the trimmed text
/// after it, which may be empty or hold further "=". Fails with "invalid --answer
/// %q; ..." without a "=", and "invalid question number %q; ..." quoting the
/// number part as written when it is not 1, 2 or 3.
base::Result<api::DebriefAnswer> parseDebriefAnswer(std::string_view value);

}  // namespace tarvik::commands::debrief
