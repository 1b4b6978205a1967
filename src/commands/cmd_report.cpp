/*
 * Fetches a submission's report and prints it either as indented JSON with --json or as a rendered
 * summary with web links. The summary path writes the same JSON text first and decodes it into a
 * learner report, then picks a web base address and hands both to report::renderReport.
 */
#include <string>

#include "api/client.h"
#include "api/records.h"
#include "base/env.h"
#include "commands/commands.h"
#include "commands/common.h"
#include "commands/report/report.h"
#include "config/user_config.h"
#include "flags/command_flags.h"
#include "textfmt/json.h"

namespace tarvik::commands {

base::Status cmdReport(const Invocation& inv) {
  flags::ReportOptions options;
  flags::FlagSet set("report", inv.err);
  flags::DefineReportFlags(set, options);
  if (auto parsed = flags::ParseCommandLine(set, inv.args); !parsed) return parsed;
  // Only the first positional is used as the submission id; any further ones are ignored.
  if (set.Positionals().empty()) return base::Error::New("missing <submission_id> argument");
  const std::string submissionId = set.Positionals().front();

  auto cfg = config::LoadUserConfig();
  if (!cfg) return cfg.error();
  api::Client client = clientFor(cfg->APIURL, cfg->Token, inv.err);
  auto fetched = client.GetReport(submissionId);
  if (!fetched) return fetched.error();

  // Both modes go through the same text, so the summary reads exactly what
  // --json would print: keys sorted at every depth, numbers in shortest form.
  const std::string text = textfmt::WriteJson(*fetched, textfmt::JsonWriter::Style::Indented);
  if (options.json) {
    inv.out << text << '\n';
    return {};
  }

  api::LearnerReport report;
  const auto decode = [](const api::JsonValue& value, api::LearnerReport& out) {
    return api::fromJson(value, out);
  };
  // A decode failure is wrapped with "read report" and nothing is printed, since rendering starts
  // only after a full decode.
  if (auto decoded = textfmt::DecodeJson(text, report, decode); !decoded) {
    return base::Wrap(decoded.error(), "read report");
  }
  // The base for links is chosen from the API URL, the web origin saved at login, and the
  // TARVIK_WEB_URL environment variable.
  const std::string webBase =
      report::webBaseURL(cfg->APIURL, cfg->WebURL, base::GetEnv("TARVIK_WEB_URL"));
  report::renderReport(inv.out, report, webBase);
  return {};
}

}  // namespace tarvik::commands
