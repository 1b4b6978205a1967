#pragma once
// The command line of tarvik-devservice.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace tarvik::devservice {

struct Options {
  std::string host = "127.0.0.1";
  int port = 8000;  // 0 picks a free port
  std::filesystem::path dataDir = "devservice-data";
  std::filesystem::path missionsDir;  // empty: DefaultMissionsDir
  std::optional<std::int64_t> autoApprove;
  bool help = false;
};

/// The usage text, ending in a newline.
extern const char* const kUsage;

/// Reads --port N, --host H, --data DIR, --missions DIR, --auto-approve N and -h,
/// each value also as --name=value. Fails on anything else.
base::Result<Options> ParseOptions(const std::vector<std::string>& args);

/// The sample missions served without --missions: the installed ones, at
/// installedRelative from the executable's directory, when that directory
/// exists; otherwise sourceMissions, those of the source tree the build came from.
std::filesystem::path DefaultMissionsDir(const std::filesystem::path& executable,
                                         const std::filesystem::path& installedRelative,
                                         const std::filesystem::path& sourceMissions);

}  // namespace tarvik::devservice
