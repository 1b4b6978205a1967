#include "commands/commands.h"
#include "flags/command_flags.h"

namespace tarvik::commands {

base::Status cmdSubmit(const Invocation& inv) {
  flags::SubmitOptions options;
  flags::FlagSet set("submit", inv.err);
  flags::DefineSubmitFlags(set, options);
  if (auto parsed = flags::ParseCommandLine(set, inv.args); !parsed) return parsed;
  return base::Error::New("submit is not implemented yet");
}

}  // namespace tarvik::commands
