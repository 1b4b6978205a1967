#pragma once
// The one platform question of the configuration: where the user's home is.

#include <filesystem>

#include "base/error.h"

namespace tarvik::config {

/// The user's home directory as the platform reports it (HOME on POSIX systems,
/// USERPROFILE on Windows); an error when it is unset or empty.
base::Result<std::filesystem::path> userHomeDir();

}  // namespace tarvik::config
