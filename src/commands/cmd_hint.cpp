#include "commands/commands.h"
#include "flags/command_flags.h"

namespace tarvik::commands {

base::Status cmdHint(const Invocation& inv) {
  flags::HintOptions options;
  flags::FlagSet set("hint", inv.err);
  flags::DefineHintFlags(set, options);
  if (auto parsed = flags::ParseCommandLine(set, inv.args); !parsed) return parsed;
  return base::Error::New("hint is not implemented yet");
}

}  // namespace tarvik::commands
