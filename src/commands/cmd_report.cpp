#include "commands/commands.h"
#include "flags/command_flags.h"

namespace tarvik::commands {

base::Status cmdReport(const Invocation& inv) {
  flags::ReportOptions options;
  flags::FlagSet set("report", inv.err);
  flags::DefineReportFlags(set, options);
  if (auto parsed = flags::ParseCommandLine(set, inv.args); !parsed) return parsed;
  return base::Error::New("report is not implemented yet");
}

}  // namespace tarvik::commands
