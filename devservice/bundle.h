#pragma once
// The git bundle of a mission's starting code. Its one commit is made with a fixed
// identity and fixed dates, so the same repo/ always yields the same commit id and
// a session started before a restart still matches the bundle served after it.

#include <filesystem>
#include <string>

#include "base/error.h"

namespace tarvik::devservice {

struct MissionBundle {
  std::filesystem::path path;  // <cacheDir>/<commit>.bundle
  std::string commit;          // the bundle's HEAD
  std::string sha256;          // of the file's bytes
};

/// Commits repoDir's files into a scratch repository and writes its bundle (all
/// refs and HEAD) to cacheDir, named after the commit; a bundle already cached for
/// that commit is reused unchanged. Fails with git's output when git fails.
base::Result<MissionBundle> BuildMissionBundle(const std::filesystem::path& repoDir,
                                               const std::filesystem::path& cacheDir);

}  // namespace tarvik::devservice
