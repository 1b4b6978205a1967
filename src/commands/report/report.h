#pragma once
// The text summary of a graded report: headline score, the skills table, what
// was not observed, what cost points, coaching, the next practice and links.

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

#include "api/records.h"

namespace tarvik::commands::report {

/// Group name of an attribute's layer code.
inline const std::map<std::string, std::string, std::less<>> layerNames = {
    {"L1", "Outcome"},
    {"L2", "Engineering context"},
    {"L3", "Workflow & governance"},
};

/// Text of a not-observed reason code; other codes are shown with "_" as blanks.
inline const std::map<std::string, std::string, std::less<>> notObservedReasons = {
    {"no_transcript", "no agent transcript was shared"},
};

/// Writes the summary of report to out. Sorts report.Attributes by layer code
/// (stable, byte order) in place. Links to the full report only when webBase is
/// not empty. Write errors of out are not looked at.
void renderReport(std::ostream& out, api::LearnerReport& report, const std::string& webBase);

/// The web address of full reports: envValue (TARVIK_WEB_URL) without trailing
/// "/", else webUrl exactly as configured, else "http://localhost:3000" when the
/// API runs on host localhost or 127.0.0.1, else empty.
std::string webBaseURL(std::string_view apiUrl, std::string_view webUrl, std::string_view envValue);

}  // namespace tarvik::commands::report
