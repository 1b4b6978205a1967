#include "commands/commands.h"
#include "flags/command_flags.h"

namespace tarvik::commands {

base::Status cmdDebrief(const Invocation& inv) {
  flags::DebriefOptions options;
  flags::FlagSet set("debrief", inv.err);
  flags::DefineDebriefFlags(set, options);
  if (auto parsed = flags::ParseCommandLine(set, inv.args); !parsed) return parsed;
  return base::Error::New("debrief is not implemented yet");
}

}  // namespace tarvik::commands
