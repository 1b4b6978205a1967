#pragma once
// Steps that several commands share, so each lives in one place.

#include <filesystem>
#include <ostream>
#include <string>

#include "api/client.h"
#include "base/error.h"
#include "config/session_state.h"
#include "config/user_config.h"

namespace tarvik::commands {

/// The mission directory: dir made absolute against the current directory, cleaned.
base::Result<std::filesystem::path> missionDirectory(const std::string& dir);

/// What a command working inside a mission reads before anything else.
struct MissionContext {
  std::filesystem::path dir;  // absolute and clean
  config::SessionState session;
  config::UserConfig config;
};

/// Makes dir absolute, then loads the session record and the user configuration,
/// in this order; the first failure is returned unchanged.
base::Result<MissionContext> loadMission(const std::string& dir);

/// The command's one service client, for the configured API URL with token. The
/// slow-request notice goes to err. TARVIK_HTTP_TIMEOUT (whole seconds) replaces
/// the 120-second limit of each request.
api::Client clientFor(const std::string& apiUrl, const std::string& token, std::ostream& err);

}  // namespace tarvik::commands
