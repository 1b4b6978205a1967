#include "commands/commands.h"
#include "flags/command_flags.h"

namespace tarvik::commands {

base::Status cmdLogin(const Invocation& inv) {
  flags::LoginOptions options;
  flags::FlagSet set("login", inv.err);
  flags::DefineLoginFlags(set, options);
  if (auto parsed = flags::ParseCommandLine(set, inv.args); !parsed) return parsed;
  return base::Error::New("login is not implemented yet");
}

}  // namespace tarvik::commands
