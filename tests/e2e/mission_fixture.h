#pragma once
// What the end-to-end tests of the mission commands share: a stand-in service with
// a learner logged in, a private configuration directory, a mission directory with
// a session record, and runs of the binary that see neither the tester's git
// configuration nor the variables of a coding agent the tests may run under.

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agentdetect/detect.h"
#include "base/files.h"
#include "base/process.h"
#include "support/run_tarvik.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "textfmt/json.h"

namespace tarvik::e2e {

namespace fs = std::filesystem;

class MissionTest : public ::testing::Test {
 protected:
  void startStandIn() {
    auto started = testing::StandIn::Start();
    ASSERT_TRUE(started.ok()) << started.error().Message();
    standIn_ = std::move(*started);
    apiUrl_ = standIn_->url();
  }
  // Only after startStandIn (logIn starts it).
  testing::StandIn& standIn() { return *standIn_; }

  // Logs a learner in at the stand-in with the dev login and stores the token.
  void logIn() {
    ASSERT_NO_FATAL_FAILURE(startStandIn());
    httplib::Client http(standIn().url());
    const auto answer =
        http.Post("/v1/auth/dev-login", R"({"email":"learner@example.com","name":"Lee"})",
                  "application/json");
    ASSERT_TRUE(answer) << "dev login: " << httplib::to_string(answer.error());
    ASSERT_EQ(answer->status, 200) << answer->body;
    token_ = jsonText(answer->body, "token");
    writeConfig(standIn().url(), token_);
    markRequests();
  }

  // Points the runs at another service (a fake in the test), with a stored token that it accepts.
  void useService(const std::string& url, const std::string& token = "tok") {
    apiUrl_ = url;
    token_ = token;
    writeConfig(url, token);
  }

  // Opens a session on the stand-in (as the logged-in learner) and records it in
  // missionDir/.tarvik/session.json, as start would. Returns the session id.
  std::string openSession(const fs::path& missionDir, const std::string& stack = "python") {
    httplib::Client http(standIn().url());
    const httplib::Headers auth = {{"Authorization", "Bearer " + token_}};
    const auto answer =
        http.Post("/v1/sessions/start", auth, R"({"mission_id":"m001","stack":")" + stack + R"("})",
                  "application/json");
    if (!answer || answer->status != 200) {
      ADD_FAILURE() << "start session failed";
      return "";
    }
    const std::string id = jsonText(answer->body, "session_id");
    writeSessionFile(missionDir, id);
    requestsBefore_ = standIn().Requests().size();
    return id;
  }

  static void writeSessionFile(const fs::path& missionDir, const std::string& sessionId) {
    ASSERT_TRUE(base::CreateDirectories(missionDir / ".tarvik", fs::perms(0755)));
    ASSERT_TRUE(base::WriteFile(missionDir / ".tarvik" / "session.json",
                                "{\n  \"session_id\": \"" + sessionId + "\"\n}\n",
                                fs::perms(0600)));
  }

  // A run of the binary against the current service, in workingDir (default: the
  // test's home directory). Tests adjust it before handing it to RunTarvik.
  testing::TarvikRun run(std::vector<std::string> args, const fs::path& workingDir = {}) {
    testing::TarvikRun r;
    r.args = std::move(args);
    r.workingDir = workingDir.empty() ? home() : workingDir;
    r.env = {
        {"TARVIK_CONFIG_DIR", configDir().string()},
        {"TARVIK_API_URL", apiUrl_.empty() ? "http://127.0.0.1:9" : apiUrl_},
        {"GIT_CONFIG_GLOBAL", "/dev/null"},
        {"GIT_CONFIG_NOSYSTEM", "1"},
        {"GIT_AUTHOR_NAME", "Tess Ter"},
        {"GIT_AUTHOR_EMAIL", "tess@example.com"},
        {"GIT_COMMITTER_NAME", "Tess Ter"},
        {"GIT_COMMITTER_EMAIL", "tess@example.com"},
    };
    for (const std::string_view name : agentdetect::agentEnvVars) {
      r.env[std::string(name)] = std::nullopt;
    }
    return r;
  }

  testing::TarvikResult tarvik(std::vector<std::string> args, const fs::path& workingDir = {}) {
    return testing::RunTarvik(run(std::move(args), workingDir));
  }

  // The requests the stand-in received after the set-up of logIn and openSession.
  std::vector<testing::RecordedRequest> commandRequests() {
    std::vector<testing::RecordedRequest> all = standIn().Requests();
    const auto skipped = static_cast<std::ptrdiff_t>(std::min(requestsBefore_, all.size()));
    return {all.begin() + skipped, all.end()};
  }
  void markRequests() { requestsBefore_ = standIn().Requests().size(); }

  const fs::path& home() const { return home_.path(); }
  fs::path configDir() const { return home() / "cfg"; }

  static std::string readFile(const fs::path& path) {
    auto text = base::ReadFile(path);
    return text ? *text : "<unreadable: " + text.error().Message() + ">";
  }

  // git's standard output in dir, without the final line break.
  static std::string git(const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "git");
    auto out = base::RunProcess({args, dir, base::CaptureMode::StdoutOnly});
    if (!out) return "<git failed: " + out.error().Message() + ">";
    std::string text = *out;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  static std::string jsonText(const std::string& json, const std::string& key) {
    auto parsed = textfmt::ParseJson(json);
    std::string value;
    if (!parsed || !textfmt::ReadString(*parsed, key, value)) return "<no " + key + ">";
    return value;
  }

  std::string token_;

 private:
  void writeConfig(const std::string& url, const std::string& token) {
    ASSERT_TRUE(base::CreateDirectories(configDir(), fs::perms(0700)));
    ASSERT_TRUE(
        base::WriteFile(configDir() / "config.json",
                        "{\n  \"api_url\": \"" + url + "\",\n  \"token\": \"" + token + "\"\n}\n",
                        fs::perms(0600)));
  }

  testing::ScopedTempDir home_;
  std::unique_ptr<testing::StandIn> standIn_;
  std::string apiUrl_;
  std::size_t requestsBefore_ = 0;
};

}  // namespace tarvik::e2e
