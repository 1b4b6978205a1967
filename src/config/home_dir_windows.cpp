/*
 * Reads USERPROFILE for the user's home directory; an unset or empty value is an error and no
 * other path is tried.
 */
#include "base/env.h"
#include "config/home_dir.h"

namespace tarvik::config {

base::Result<std::filesystem::path> userHomeDir() {
  std::string home = base::GetEnv("USERPROFILE");
  if (home.empty()) return base::Error::New("%userprofile% is not defined");
  return std::filesystem::path(std::move(home));
}

}  // namespace tarvik::config
