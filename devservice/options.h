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
  std::filesystem::path missionsDir;  // empty: the missions shipped with the sources
  std::optional<std::int64_t> autoApprove;
  bool help = false;
};

/// The usage text, ending in a newline.
extern const char* const kUsage;

/// Reads --port N, --host H, --data DIR, --missions DIR, --auto-approve N and -h,
/// each value also as --name=value. Fails on anything else.
base::Result<Options> ParseOptions(const std::vector<std::string>& args);

}  // namespace tarvik::devservice
