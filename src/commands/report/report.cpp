/*
 * Renders a graded learner report as plain text in a fixed order: the header with the score, a
 * skills table, criteria that were not observed, findings split into costs and passes, coaching
 * lines, the next practice, then links. renderReport calls the private writers in that order.
 * writeSkills reorders the report's attributes in place, so the caller's report changes.
 * webBaseURL separately chooses the base address that renderReport's evidence link uses.
 */
#include "commands/report/report.h"

#include <algorithm>
#include <vector>

#include "textfmt/columns.h"
#include "textfmt/number.h"
#include "textfmt/text.h"
#include "textfmt/url.h"

namespace tarvik::commands::report {
namespace {

std::string lookup(const std::map<std::string, std::string, std::less<>>& table,
                   std::string_view key) {
  const auto it = table.find(key);
  // An unknown key gives an empty string. writeSkills then prints an empty GROUP cell, and
  // reasonText treats it as "no text" and falls back.
  return it == table.end() ? std::string() : it->second;
}

std::string reasonText(const std::string& reason) {
  std::string text = lookup(notObservedReasons, reason);
  if (!text.empty()) return text;
  text = reason;
  // Unknown reason codes are made readable by swapping underscores for blanks, so "tests_not_run"
  // prints as "tests not run".
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

void writeHeader(std::ostream& out, const api::LearnerReport& report) {
  out << "Report for submission " << report.SubmissionID << '\n';
  if (!report.InstanceID.empty()) {
    out << report.InstanceID << " \u00b7 " << report.Mode << " mode\n";
  }
  out << '\n';
  std::string score = "Score: " + textfmt::FormatRounded(report.Headline.Score) + "/100";
  // The notes are appended in this order, so a score that is both capped and provisional reads
  // "Score: <rounded>/100 (capped: ...) (provisional)".
  if (report.Headline.Capped) score += " (capped: a critical invariant was broken)";
  if (report.Headline.Provisional) score += " (provisional)";
  out << score << "\n\n";
}

void writeSkills(std::ostream& out, std::vector<api::ReportAttribute>& attributes) {
  // The stable sort keeps the service's order within each layer. Layer codes compare as strings,
  // so "L1" comes before "L2", which comes before "L3".
  std::stable_sort(attributes.begin(), attributes.end(),
                   [](const api::ReportAttribute& a, const api::ReportAttribute& b) {
                     return a.Layer < b.Layer;
                   });
  textfmt::ColumnAligner table(out);
  table.Write("SKILL\tGROUP\tSCORE\tBASED ON\n");
  for (const api::ReportAttribute& a : attributes) {
    // A skill that was not observed shows "n/o", so its Score value is never printed.
    const std::string score = a.Observed ? textfmt::FormatRounded(a.Score) : "n/o";
    table.Write(a.Name + "\t" + lookup(layerNames, a.Layer) + "\t" + score + "\t" + a.Summary +
                "\n");
  }
  table.Flush();
}

void writeFindings(std::ostream& out, const std::vector<api::ReportFinding>& findings) {
  std::vector<std::string> costs;
  int passed = 0;
  for (const api::ReportFinding& f : findings) {
    // Only the exact lower-case "info" marks a passed check; "INFO" is a cost.
    if (f.Severity == "info") {
      ++passed;
    } else {
      // Every finding whose severity is not "info" is listed on its own line, in the order
      // received; passed checks are only counted.
      costs.push_back("  ! [" + f.Severity + "] " + f.Claim);
    }
  }
  if (!costs.empty()) out << "\nWhat cost you points:\n" << textfmt::Join(costs, "\n") << '\n';
  if (passed > 0) {
    out << "\nWhat went well: " << passed << " passed checks and tests (see the full report).\n";
  }
}

}  // namespace

void renderReport(std::ostream& out, api::LearnerReport& report, const std::string& webBase) {
  writeHeader(out, report);
  writeSkills(out, report.Attributes);
  if (!report.NotObserved.empty()) {
    out << "\nNot observed (not counted against you):\n";
    for (const api::ReportNotObserved& n : report.NotObserved) {
      out << "  - " << n.Criterion << ": " << reasonText(n.Reason) << '\n';
    }
  }
  writeFindings(out, report.Findings);
  if (!report.Coaching.empty()) {
    out << "\nCoaching:\n";
    for (const api::ReportCoaching& c : report.Coaching) out << "  - " << c.Text << '\n';
  }
  if (!report.NextPractice.empty()) out << "\nNext: " << report.NextPractice << '\n';
  out << '\n';
  // Without a web base the evidence link is left out, but the raw JSON hint below is always
  // printed.
  if (!webBase.empty()) {
    out << "Full report with evidence: " << webBase << "/submissions/" << report.SubmissionID
        << "/report\n";
  }
  out << "Raw JSON: tarvik report " << report.SubmissionID << " --json\n";
}

std::string webBaseURL(std::string_view apiUrl, std::string_view webUrl,
                       std::string_view envValue) {
  if (!envValue.empty()) {
    // Trailing slashes are stripped so renderReport's "/submissions/" join does not double them. A
    // value made only of slashes, such as "///", has no non-slash character and becomes empty.
    const std::size_t end = envValue.find_last_not_of('/');
    return std::string(envValue.substr(0, end == std::string_view::npos ? 0 : end + 1));
  }
  // A configured web URL is returned exactly as written, trailing slash included.
  if (!webUrl.empty()) return std::string(webUrl);
  // A service on this machine is the development setup, whose web app listens on
  // port 3000.
  auto api = textfmt::ParseUrl(apiUrl);
  // An API URL that fails to parse gives no web base.
  if (api) {
    const std::string host = textfmt::UrlHostname(*api);
    if (host == "localhost" || host == "127.0.0.1") return "http://localhost:3000";
  }
  return "";
}

}  // namespace tarvik::commands::report
