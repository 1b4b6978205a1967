/*
 * Asks the service for a hint on the current mission session, optionally at a requested level, and
 * prints the level and text the service sends back.
 */
#include <cstdint>
#include <optional>
#include <string>

#include "api/client.h"
#include "commands/commands.h"
#include "commands/common.h"
#include "config/session_state.h"
#include "config/user_config.h"
#include "flags/command_flags.h"

namespace tarvik::commands {

base::Status cmdHint(const Invocation& inv) {
  flags::HintOptions options;
  flags::FlagSet set("hint", inv.err);
  flags::DefineHintFlags(set, options);
  if (auto parsed = flags::ParseCommandLine(set, inv.args); !parsed) return parsed;

  auto mission = loadMission(options.dir);
  if (!mission) return mission.error();
  const config::SessionState& session = mission->session;
  const config::UserConfig& cfg = mission->config;

  api::Client client = clientFor(cfg.APIURL, cfg.Token, inv.err);
  // Only the service judges a level; zero or less asks it to choose one.
  const std::optional<std::int64_t> level =
      options.level > 0 ? std::optional<std::int64_t>(options.level) : std::nullopt;
  // The session id comes from the mission's saved state, and the client sends the token from the
  // user config.
  auto hint = client.Hint(session.SessionID, level);
  if (!hint) return hint.error();

  // The level printed is the one in the reply, which may differ from the one asked for;
  // std::to_string keeps it decimal whatever the stream's format flags say.
  inv.out << "[Socratic Hint \u2014 Level " << std::to_string(hint->Level) << "]: " << hint->Text
          << "\n";
  return {};
}

}  // namespace tarvik::commands
