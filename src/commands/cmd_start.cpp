#include "commands/commands.h"
#include "flags/command_flags.h"

namespace tarvik::commands {

base::Status cmdStart(const Invocation& inv) {
  flags::StartOptions options;
  flags::FlagSet set("start", inv.err);
  flags::DefineStartFlags(set, options);
  if (auto parsed = flags::ParseCommandLine(set, inv.args); !parsed) return parsed;
  return base::Error::New("start is not implemented yet");
}

}  // namespace tarvik::commands
