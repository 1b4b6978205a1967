#include "commands/common.h"

#include <charconv>

#include "base/env.h"
#include "base/files.h"

namespace tarvik::commands {

base::Result<std::filesystem::path> missionDirectory(const std::string& dir) {
  return base::AbsoluteClean(dir);
}

base::Result<MissionContext> loadMission(const std::string& dir) {
  auto missionDir = missionDirectory(dir);
  if (!missionDir) return missionDir.error();
  auto session = config::LoadSessionState(*missionDir);
  if (!session) return session.error();
  auto userConfig = config::LoadUserConfig();
  if (!userConfig) return userConfig.error();
  return MissionContext{std::move(*missionDir), std::move(*session), std::move(*userConfig)};
}

api::Client clientFor(const std::string& apiUrl, const std::string& token, std::ostream& err) {
  api::Client client = api::NewClient(apiUrl, token, &err);
  // A whole number of seconds shortens (or lengthens) the per-request limit, for
  // slow links and for tests that must not wait two minutes; anything else is ignored.
  const std::string timeout = base::GetEnv("TARVIK_HTTP_TIMEOUT");
  long seconds = 0;
  const auto [end, ec] = std::from_chars(timeout.data(), timeout.data() + timeout.size(), seconds);
  if (ec == std::errc() && end == timeout.data() + timeout.size() && seconds > 0 &&
      seconds <= 24 * 3600) {
    client.Timeout = std::chrono::seconds(seconds);
  }
  return client;
}

}  // namespace tarvik::commands
