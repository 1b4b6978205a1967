#include "commands/commands.h"
#include "flags/command_flags.h"

namespace tarvik::commands {

base::Status cmdBrief(const Invocation& inv) {
  flags::BriefOptions options;
  flags::FlagSet set("brief", inv.err);
  flags::DefineBriefFlags(set, options);
  if (auto parsed = flags::ParseCommandLine(set, inv.args); !parsed) return parsed;
  return base::Error::New("brief is not implemented yet");
}

}  // namespace tarvik::commands
