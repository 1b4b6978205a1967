#include "commands/common.h"

#include "base/files.h"

namespace tarvik::commands {

base::Result<std::filesystem::path> missionDirectory(const std::string& dir) {
  return base::AbsoluteClean(dir);
}

api::Client clientFor(const std::string& apiUrl, const std::string& token, std::ostream& err) {
  return api::NewClient(apiUrl, token, &err);
}

}  // namespace tarvik::commands
