/*
 * Fetches the current session from the service and, when it carries a briefing, writes that
 * briefing to MISSION.md in the mission directory and prints its rendered form.
 */
#include "api/client.h"
#include "commands/commands.h"
#include "commands/common.h"
#include "config/session_state.h"
#include "config/user_config.h"
#include "flags/command_flags.h"
#include "workspace/mission.h"

namespace tarvik::commands {

base::Status cmdBrief(const Invocation& inv) {
  flags::BriefOptions options;
  flags::FlagSet set("brief", inv.err);
  flags::DefineBriefFlags(set, options);
  if (auto parsed = flags::ParseCommandLine(set, inv.args); !parsed) return parsed;

  auto mission = loadMission(options.dir);
  if (!mission) return mission.error();
  // No token check: without one the request goes out bare and the service decides.
  const std::filesystem::path& missionDir = mission->dir;
  const config::SessionState& session = mission->session;
  const config::UserConfig& cfg = mission->config;

  api::Client client = clientFor(cfg.APIURL, cfg.Token, inv.err);
  auto details = client.GetSession(session.SessionID);
  if (!details) return details.error();
  // A session without a briefing is an error here, so nothing is written or printed.
  if (!details->Briefing) return base::Error::New("no briefing is available for this session");

  // The file is written before anything is printed, so a failed write prints nothing and returns
  // the error wrapped with the file name.
  if (auto written = workspace::writeMission(missionDir, *details->Briefing); !written) {
    return base::Wrap(written.error(), "write MISSION.md");
  }
  inv.out << workspace::renderMission(*details->Briefing);
  return {};
}

}  // namespace tarvik::commands
