/*
 * Tests the per-user config file: where it lives, how it is decoded, which API URL wins and how it
 * is written back. The fixture points TARVIK_CONFIG_DIR at a temporary cfg folder and unsets
 * TARVIK_API_URL, so the real home folder and the caller's environment stay out of each test.
 * writeConfig creates the folder with owner-only rights before writing. readConfig yields a marker
 * string instead of failing, so byte comparisons report a readable mismatch.
 */
#include "config/user_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tarvik::config {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

constexpr auto kOwnerReadWrite = fs::perms::owner_read | fs::perms::owner_write;

class UserConfigTest : public ::testing::Test {
 protected:
  // Runs before each test body; tests that call Set again on the same variable override these
  // values for their own run.
  UserConfigTest() {
    env_.Set("TARVIK_CONFIG_DIR", dir().string());
    env_.Unset("TARVIK_API_URL");
  }
  fs::path dir() const { return temp_.path() / "cfg"; }
  fs::path file() const { return dir() / "config.json"; }
  void writeConfig(const std::string& text) {
    ASSERT_TRUE(base::CreateDirectories(dir(), fs::perms::owner_all).ok());
    ASSERT_TRUE(base::WriteFile(file(), text, kOwnerReadWrite).ok());
  }
  std::string readConfig() const {
    auto text = base::ReadFile(file());
    // Returns a marker instead of dereferencing a failed read, so a missing file shows up as a
    // mismatch rather than a crash.
    return text ? *text : "<unreadable>";
  }

  testing::ScopedTempDir temp_;
  testing::ScopedEnv env_;
};

// An absent file is not an error: loading gives the built-in API URL with every other field empty,
// and leaves the folder uncreated.
TEST_F(UserConfigTest, MissingFileLoadsDefaultsAndCreatesNothing) {
  auto config = LoadUserConfig();
  ASSERT_TRUE(config.ok()) << config.error().Message();
  EXPECT_EQ(config->APIURL, "http://127.0.0.1:8000");
  EXPECT_EQ(config->Token, "");
  EXPECT_EQ(config->WebURL, "");
  EXPECT_EQ(config->Name, "");
  EXPECT_FALSE(fs::exists(dir()));
}

// A non-empty TARVIK_API_URL overrides the file, and an empty file value falls back to the
// default. The first two cases show that an empty environment value counts as unset.
TEST_F(UserConfigTest, ApiUrlComesFromEnvironmentThenFileThenDefault) {
  struct Case {
    const char* name;
    const char* fileUrl;
    const char* envUrl;
    const char* want;
  };
  const Case cases[] = {
      {"file value used", "http://file:1", "", "http://file:1"},
      {"empty file value falls back", "", "", "http://127.0.0.1:8000"},
      {"environment wins over file", "http://file:1", "http://env:2", "http://env:2"},
      {"environment wins over empty file value", "", "http://env:2", "http://env:2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewritten on each iteration, so every case reads its own file. The token is fixed to check
    // that the URL choice leaves other keys alone.
    writeConfig(std::string(R"({"api_url": ")") + c.fileUrl + R"(", "token": "t"})");
    env_.Set("TARVIK_API_URL", c.envUrl);
    auto config = LoadUserConfig();
    ASSERT_TRUE(config.ok()) << config.error().Message();
    EXPECT_EQ(config->APIURL, c.want);
    EXPECT_EQ(config->Token, "t");
  }
}

// Expected configs list fields in the order api_url, web_url, token, user_id, email, name.
// Comparing the encoded text checks every field at once, and a bare null document decodes to the
// defaults.
TEST_F(UserConfigTest, DecodesLeniently) {
  struct Case {
    const char* name;
    const char* text;
    UserConfig want;
  };
  const Case cases[] = {
      {"braces only", "{}", {"http://127.0.0.1:8000", "", "", "", "", ""}},
      {"null", "null", {"http://127.0.0.1:8000", "", "", "", "", ""}},
      {"unknown key ignored, null leaves empty",
       R"({"theme": "dark", "token": null, "email": "a@b"})",
       {"http://127.0.0.1:8000", "", "", "", "a@b", ""}},
      {"keys matched without case",
       R"({"TOKEN": "T", "Web_Url": "http://w", "name": "N", "user_id": "u"})",
       {"http://127.0.0.1:8000", "http://w", "T", "u", "", "N"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeConfig(c.text);
    auto config = LoadUserConfig();
    ASSERT_TRUE(config.ok()) << config.error().Message();
    EXPECT_EQ(EncodeUserConfig(*config), EncodeUserConfig(c.want));
  }
}

// An empty document, a non-object, a wrongly typed token and truncated JSON all fail, each with a
// message naming the file.
TEST_F(UserConfigTest, DamagedFileFailsToParse) {
  for (const char* text : {"", "[]", "42", R"({"token": 5})", "{"}) {
    SCOPED_TRACE(text);
    writeConfig(text);
    auto config = LoadUserConfig();
    ASSERT_FALSE(config.ok());
    EXPECT_THAT(config.error().Message(), StartsWith("parse config " + file().string() + ": "));
  }
}

// Unlike a missing file, a directory at the file's path is an error. The message nests the read
// error inside the config prefix.
TEST_F(UserConfigTest, UnreadableFileFailsToRead) {
  ASSERT_TRUE(base::CreateDirectories(file(), fs::perms::owner_all).ok());
  auto config = LoadUserConfig();
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error().Message(),
            "read config " + file().string() + ": read " + file().string() + ": Is a directory");
}

// Save creates each missing folder level with owner-only rights and the file with 0600, escaping
// <, > and & in values.
TEST_F(UserConfigTest, SaveWritesExactBytesWithPrivateModes) {
  env_.Set("TARVIK_CONFIG_DIR", (dir() / "nested").string());
  const UserConfig config{"http://a<b>&c", "http://web", "tok", "u1", "e@x", "Ann"};
  ASSERT_TRUE(SaveUserConfig(config).ok());
  const fs::path saved = dir() / "nested" / "config.json";
  EXPECT_EQ(*base::ReadFile(saved),
            "{\n"
            "  \"api_url\": \"http://a\\u003cb\\u003e\\u0026c\",\n"
            "  \"web_url\": \"http://web\",\n"
            "  \"token\": \"tok\",\n"
            "  \"user_id\": \"u1\",\n"
            "  \"email\": \"e@x\",\n"
            "  \"name\": \"Ann\"\n"
            "}\n");
  EXPECT_EQ(fs::status(saved).permissions(), kOwnerReadWrite);
  EXPECT_EQ(fs::status(dir() / "nested").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(dir()).permissions(), fs::perms::owner_all);
}

// web_url and name are dropped when empty, while user_id and email are written even as empty
// strings.
TEST_F(UserConfigTest, SaveLeavesOutEmptyWebUrlAndName) {
  ASSERT_TRUE(SaveUserConfig(UserConfig{"http://127.0.0.1:8000", "", "tok", "", "", ""}).ok());
  EXPECT_EQ(readConfig(),
            "{\n"
            "  \"api_url\": \"http://127.0.0.1:8000\",\n"
            "  \"token\": \"tok\",\n"
            "  \"user_id\": \"\",\n"
            "  \"email\": \"\"\n"
            "}\n");
}

// Keys the decoder does not know are not kept on save. An existing file's mode, here with group
// read added, stays as it was rather than being reset to 0600.
TEST_F(UserConfigTest, SaveAfterLoadDropsUnknownKeysAndKeepsMode) {
  writeConfig(R"({"theme": "dark", "token": "t"})");
  fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  auto config = LoadUserConfig();
  ASSERT_TRUE(config.ok());
  ASSERT_TRUE(SaveUserConfig(*config).ok());
  EXPECT_EQ(readConfig().find("theme"), std::string::npos);
  auto reloaded = LoadUserConfig();
  ASSERT_TRUE(reloaded.ok());
  EXPECT_EQ(reloaded->Token, "t");
  EXPECT_EQ(fs::status(file()).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A regular file in the middle of the configured path makes folder creation fail with ENOTDIR,
// which Is can detect.
TEST_F(UserConfigTest, SaveFailsWhenDirectoryCannotBeCreated) {
  ASSERT_TRUE(base::WriteFile(temp_.path() / "file", "", kOwnerReadWrite).ok());
  env_.Set("TARVIK_CONFIG_DIR", (temp_.path() / "file" / "cfg").string());
  auto saved = SaveUserConfig(UserConfig{});
  ASSERT_FALSE(saved.ok());
  EXPECT_THAT(saved.error().Message(), StartsWith("create config dir: "));
  EXPECT_TRUE(saved.error().Is(std::errc::not_a_directory));
  // Loading through the same path finds no file, so it gives the defaults.
  EXPECT_TRUE(LoadUserConfig().ok());
}

// Without TARVIK_CONFIG_DIR the folder is .config/tarvik under HOME. A relative override is
// returned as given, not made absolute.
TEST_F(UserConfigTest, ConfigDirFallsBackToHome) {
  env_.Unset("TARVIK_CONFIG_DIR");
  env_.Set("HOME", "/home/learner");
  auto dirFromHome = ConfigDir();
  ASSERT_TRUE(dirFromHome.ok());
  EXPECT_EQ(*dirFromHome, fs::path("/home/learner/.config/tarvik"));

  env_.Set("TARVIK_CONFIG_DIR", "relative/dir");
  EXPECT_EQ(*ConfigDir(), fs::path("relative/dir"));
}

// An empty TARVIK_CONFIG_DIR counts as unset, so with HOME also missing the folder cannot be
// resolved. Saving fails with that error, while loading still returns the defaults.
TEST_F(UserConfigTest, UnknownHomeFailsSavingButNotLoading) {
  env_.Set("TARVIK_CONFIG_DIR", "");
  env_.Unset("HOME");
  auto dirFromHome = ConfigDir();
  ASSERT_FALSE(dirFromHome.ok());
  EXPECT_EQ(dirFromHome.error().Message(), "resolve home directory: $HOME is not defined");
  auto saved = SaveUserConfig(UserConfig{});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().Message(), "resolve home directory: $HOME is not defined");
  auto loaded = LoadUserConfig();
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->APIURL, "http://127.0.0.1:8000");
}

}  // namespace
}  // namespace tarvik::config
