// The text report for any JSON the service may send: what decodes into a report
// renders, and renders the same text twice (the sort is stable and total).
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "api/records.h"
#include "commands/report/report.h"
#include "textfmt/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvik;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = textfmt::ParseJson(text);
  if (!parsed || !parsed->is_object()) return 0;
  api::LearnerReport report;
  if (!api::fromJson(*parsed, report)) return 0;
  api::LearnerReport copy = report;
  std::ostringstream first, second;
  commands::report::renderReport(first, report, "http://localhost:3000");
  commands::report::renderReport(second, copy, "http://localhost:3000");
  if (first.str() != second.str()) std::abort();
  if (first.str().rfind("Report for submission ", 0) != 0) std::abort();
  return 0;
}
