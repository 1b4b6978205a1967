#include "commands/commands.h"
#include "flags/command_flags.h"

namespace tarvik::commands {

base::Status cmdAsk(const Invocation& inv) {
  flags::AskOptions options;
  flags::FlagSet set("ask", inv.err);
  flags::DefineAskFlags(set, options);
  if (auto parsed = flags::ParseCommandLine(set, inv.args); !parsed) return parsed;
  return base::Error::New("ask is not implemented yet");
}

}  // namespace tarvik::commands
