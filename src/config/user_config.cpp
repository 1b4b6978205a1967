/*
 * Loads and saves the user configuration file config.json in the directory chosen by ConfigDir.
 * Loading falls back to defaults when the directory or the file cannot be found; otherwise it
 * decodes six string keys. TARVIK_API_URL then takes precedence over the stored api_url. Saving
 * creates the directory and writes EncodeUserConfig's text atomically.
 */
#include "config/user_config.h"

#include "base/env.h"
#include "base/files.h"
#include "config/home_dir.h"
#include "textfmt/json.h"

namespace tarvik::config {
namespace {

namespace fs = std::filesystem;
using textfmt::JsonValue;
using textfmt::JsonWriter;

// Only the owner may enter the directory, and the file is owner read and write only, since it
// holds the token.
constexpr fs::perms kConfigDirMode = fs::perms::owner_all;
constexpr fs::perms kConfigFileMode = fs::perms::owner_read | fs::perms::owner_write;
constexpr const char* kConfigFileName = "config.json";

std::string defaultApiUrl() {
  std::string fromEnv = base::GetEnv("TARVIK_API_URL");
  // TARVIK_API_URL, when set and not empty, replaces the built-in default.
  return fromEnv.empty() ? std::string(kDefaultApiUrl) : fromEnv;
}

UserConfig defaultUserConfig() {
  UserConfig config;
  config.APIURL = defaultApiUrl();
  return config;
}

base::Status decodeUserConfig(const JsonValue& value, UserConfig& config) {
  if (auto object = textfmt::ExpectObject(value, "UserConfig"); !object) return object;
  const std::pair<const char*, std::string*> fields[] = {
      {"api_url", &config.APIURL}, {"web_url", &config.WebURL}, {"token", &config.Token},
      {"user_id", &config.UserID}, {"email", &config.Email},    {"name", &config.Name},
  };
  // Decoding stops at the first key whose read fails and returns that error.
  for (const auto& [key, field] : fields) {
    if (auto read = textfmt::ReadString(value, key, *field); !read) return read;
  }
  return {};
}

}  // namespace

base::Result<fs::path> ConfigDir() {
  std::string fromEnv = base::GetEnv("TARVIK_CONFIG_DIR");
  if (!fromEnv.empty()) return fs::path(std::move(fromEnv));
  auto home = userHomeDir();
  if (!home) return base::Wrap(home.error(), "resolve home directory");
  return *home / ".config" / "tarvik";
}

base::Result<UserConfig> LoadUserConfig() {
  auto dir = ConfigDir();
  if (!dir) return defaultUserConfig();  // an unknown home directory is not an error here
  const fs::path path = *dir / kConfigFileName;
  auto text = base::ReadFile(path);
  if (!text) {
    // A path component that is a file means there is no configuration file either.
    if (text.error().Is(std::errc::no_such_file_or_directory) ||
        text.error().Is(std::errc::not_a_directory)) {
      return defaultUserConfig();
    }
    // Any other read error, such as a denied permission, is reported rather than replaced by
    // defaults.
    return base::Wrap(text.error(), "read config " + path.string());
  }
  UserConfig config;
  if (auto decoded = textfmt::DecodeJson(*text, config, decodeUserConfig); !decoded) {
    return base::Wrap(decoded.error(), "parse config " + path.string());
  }
  // The environment takes precedence over the file. A file with an empty api_url still gets the
  // built-in default, which keeps APIURL non-empty.
  if (std::string fromEnv = base::GetEnv("TARVIK_API_URL"); !fromEnv.empty()) {
    config.APIURL = std::move(fromEnv);
  } else if (config.APIURL.empty()) {
    config.APIURL = kDefaultApiUrl;
  }
  return config;
}

std::string EncodeUserConfig(const UserConfig& config) {
  std::string out;
  JsonWriter json(out, JsonWriter::Style::Indented);
  json.BeginObject();
  json.Key("api_url");
  json.String(config.APIURL);
  // web_url and name are written only when set; token, user_id and email always appear, even when
  // empty.
  if (!config.WebURL.empty()) {
    json.Key("web_url");
    json.String(config.WebURL);
  }
  json.Key("token");
  json.String(config.Token);
  json.Key("user_id");
  json.String(config.UserID);
  json.Key("email");
  json.String(config.Email);
  if (!config.Name.empty()) {
    json.Key("name");
    json.String(config.Name);
  }
  json.EndObject();
  out += '\n';
  return out;
}

base::Status SaveUserConfig(const UserConfig& config) {
  auto dir = ConfigDir();
  // Unlike LoadUserConfig, saving needs a known directory, so ConfigDir's error is returned
  // unchanged.
  if (!dir) return dir.error();
  if (auto made = base::CreateDirectories(*dir, kConfigDirMode); !made) {
    return base::Wrap(made.error(), "create config dir");
  }
  return base::WriteFileAtomic(*dir / kConfigFileName, EncodeUserConfig(config), kConfigFileMode);
}

}  // namespace tarvik::config
