#pragma once
// The learner's configuration outside any mission: config.json in the
// configuration directory (TARVIK_CONFIG_DIR, else ~/.config/tarvik).

#include <filesystem>
#include <string>

#include "base/error.h"

namespace tarvik::config {

inline constexpr const char* kDefaultApiUrl = "http://127.0.0.1:8000";

struct UserConfig {
  std::string APIURL;  // never empty after loading
  std::string WebURL;  // left out of the file when empty
  std::string Token;
  std::string UserID;
  std::string Email;
  std::string Name;  // left out of the file when empty
};

/// TARVIK_CONFIG_DIR when set, else <home>/.config/tarvik. Fails with
/// "resolve home directory: ..." when neither is known.
base::Result<std::filesystem::path> ConfigDir();
/// The stored configuration, or the defaults when there is no file (or no home
/// directory). TARVIK_API_URL overrides the stored api_url.
base::Result<UserConfig> LoadUserConfig();
/// Writes the whole record to config.json, atomically; the directory is created
/// with mode 0700 and a new file gets mode 0600.
base::Status SaveUserConfig(const UserConfig& config);

/// The file's text for a record: indented JSON and one final newline.
std::string EncodeUserConfig(const UserConfig& config);

}  // namespace tarvik::config
