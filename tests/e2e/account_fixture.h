#pragma once
// What the login, debrief and report tests share: a stand-in service, a private
// configuration directory, and a learner with a submission made by talking to
// the service directly, so these tests do not lean on `tarvik submit`.

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/files.h"
#include "support/run_tarvik.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "textfmt/json.h"

namespace tarvik::e2e {

struct Learner {
  std::string token;
  std::string userId;
  std::string submissionId;
};

// POSTs body to the service and returns the named text fields of its answer;
// a failure fails the current test and leaves them empty.
inline std::map<std::string, std::string> postForFields(const std::string& url,
                                                        const std::string& path,
                                                        const std::string& token,
                                                        const std::string& body,
                                                        const std::vector<std::string>& keys) {
  httplib::Client http(url);
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  const auto res = http.Post(path, headers, body, "application/json");
  std::map<std::string, std::string> fields;
  if (!res || res->status != 200) {
    ADD_FAILURE() << "POST " << path << " failed: " << (res ? res->body : "no answer");
    return fields;
  }
  auto parsed = textfmt::ParseJson(res->body);
  if (!parsed) {
    ADD_FAILURE() << "POST " << path << ": " << parsed.error().Message();
    return fields;
  }
  for (const std::string& key : keys) {
    static_cast<void>(textfmt::ReadString(*parsed, key, fields[key]));
  }
  return fields;
}

/// A learner of the stand-in at url with one submission of an empty patch to
/// mission m001.
inline Learner SignUpAndSubmit(const std::string& url) {
  Learner learner;
  httplib::Client http(url);
  const auto login =
      http.Post("/v1/auth/dev-login", R"({"email":"ada@example.com"})", "application/json");
  if (!login || login->status != 200) {
    ADD_FAILURE() << "dev login failed";
    return learner;
  }
  auto parsed = textfmt::ParseJson(login->body);
  if (!parsed || !textfmt::ReadString(*parsed, "token", learner.token)) {
    ADD_FAILURE() << "dev login answer: " << login->body;
    return learner;
  }
  const std::string sessionId =
      postForFields(url, "/v1/sessions/start", learner.token,
                    R"({"mission_id":"m001","stack":"python"})", {"session_id"})["session_id"];
  learner.submissionId = postForFields(url, "/v1/submissions", learner.token,
                                       R"({"session_id":")" + sessionId + R"(","patch":""})",
                                       {"submission_id"})["submission_id"];
  return learner;
}

/// The configuration file's text for an API URL and token, as the client writes it.
inline std::string ConfigText(const std::string& apiUrl, const std::string& token) {
  return "{\n  \"api_url\": \"" + apiUrl + "\",\n  \"token\": \"" + token +
         "\",\n  \"user_id\": \"\",\n  \"email\": \"\"\n}\n";
}

/// A private configuration directory and working directory for runs of tarvik
/// against one service.
class AccountTest : public ::testing::Test {
 protected:
  std::filesystem::path configDir() const { return home_.path() / "cfg"; }
  std::filesystem::path configFile() const { return configDir() / "config.json"; }

  void writeConfig(const std::string& text) {
    ASSERT_TRUE(base::CreateDirectories(configDir(), std::filesystem::perms(0700)));
    ASSERT_TRUE(base::WriteFile(configFile(), text, std::filesystem::perms(0600)));
  }

  std::string readConfig() const {
    auto text = base::ReadFile(configFile());
    return text ? *text : "<" + text.error().Message() + ">";
  }

  /// Runs tarvik in a directory outside any mission, with TARVIK_API_URL set to
  /// apiUrl and the given further environment changes.
  testing::TarvikResult tarvik(std::vector<std::string> args, const std::string& apiUrl,
                               std::map<std::string, std::optional<std::string>> env = {}) {
    testing::TarvikRun run;
    run.args = std::move(args);
    run.env = std::move(env);
    run.env.emplace("TARVIK_CONFIG_DIR", configDir().string());
    run.env.emplace("TARVIK_API_URL", apiUrl);
    run.env.emplace("TARVIK_WEB_URL", std::nullopt);
    run.workingDir = home_.path();
    return testing::RunTarvik(run);
  }

  testing::ScopedTempDir home_;
};

}  // namespace tarvik::e2e
