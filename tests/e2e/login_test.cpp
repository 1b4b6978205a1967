// `tarvik login` in its three modes against the stand-in service.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "account_fixture.h"
#include "api/local_server.h"

namespace tarvik::e2e {
namespace {

using ::testing::IsEmpty;
using testing::RecordedRequest;
using testing::StandIn;
using testing::TarvikResult;

// A configuration from an earlier login; each test checks which of its fields the login mode
// replaces and which it keeps.
const std::string kStoredConfig = R"({
  "api_url": "http://old.example.com",
  "web_url": "https://app.example.com",
  "token": "old-token",
  "user_id": "usr_old",
  "email": "old@example.com",
  "name": "Old Name"
}
)";

std::unique_ptr<StandIn> startStandIn(std::vector<std::string> extraArgs = {}) {
  testing::StandInOptions options;
  options.extraArgs = std::move(extraArgs);
  auto started = StandIn::Start(options);
  EXPECT_TRUE(started) << started.error().Message();
  return started ? std::move(*started) : nullptr;
}

using LoginTest = AccountTest;

TEST_F(LoginTest, TokenLoginStoresTheTokenWithoutAskingTheService) {
  auto standIn = startStandIn();
  ASSERT_NE(standIn, nullptr);
  writeConfig(kStoredConfig);

  // A token together with dev-email is still a token login.
  const TarvikResult r =
      tarvik({"login", "--dev-email", "ada@example.com", "--token", "tok-1"}, standIn->url());

  // Only api_url and token change below; web_url and the stored learner fields stay, and the
  // service receives no request.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Authenticated with token against " + standIn->url() + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readConfig(), R"({
  "api_url": ")" + standIn->url() +
                              R"(",
  "web_url": "https://app.example.com",
  "token": "tok-1",
  "user_id": "usr_old",
  "email": "old@example.com",
  "name": "Old Name"
}
)");
  EXPECT_THAT(standIn->Requests(), IsEmpty());
}

TEST_F(LoginTest, ApiUrlFlagIsStoredWithoutTrailingSlashes) {
  const TarvikResult r =
      tarvik({"login", "--token", "tok-1", "--api-url", "https://api.example.com///"},
             "http://127.0.0.1:9");

  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Authenticated with token against https://api.example.com\n");
  EXPECT_EQ(readConfig(), ConfigText("https://api.example.com", "tok-1"));
}

// A dev email without a token asks the service for a dev login, which returns the token and
// learner identity to store.
TEST_F(LoginTest, DevLoginStoresTheLearnerAndNames) {
  auto standIn = startStandIn();
  ASSERT_NE(standIn, nullptr);
  writeConfig(kStoredConfig);

  const TarvikResult r = tarvik(
      {"login", "--dev-email", "ada@example.com", "--dev-name", "Ada Lovelace"}, standIn->url());

  ASSERT_EQ(r.status, 0) << r.err;
  std::smatch id;
  const std::string config = readConfig();
  ASSERT_TRUE(std::regex_search(config, id, std::regex(R"re("user_id": "(usr_[0-9a-f]+)")re")))
      << config;
  std::smatch token;
  ASSERT_TRUE(std::regex_search(config, token, std::regex(R"re("token": "(tvk_[0-9a-f]+)")re")));
  // web_url is kept from the stored file; api_url, token, user_id, email and name all come from
  // this login.
  EXPECT_EQ(config, R"({
  "api_url": ")" + standIn->url() +
                        R"(",
  "web_url": "https://app.example.com",
  "token": ")" + token[1].str() +
                        R"(",
  "user_id": ")" + id[1].str() +
                        R"(",
  "email": "ada@example.com",
  "name": "Ada Lovelace"
}
)");
  EXPECT_EQ(r.out,
            "Logged in as ada@example.com (" + id[1].str() + ") on " + standIn->url() + "\n");
  EXPECT_EQ(r.err, "");

  // Exactly one request, a POST of the email and name in that key order.
  const std::vector<RecordedRequest> requests = standIn->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/v1/auth/dev-login");
  EXPECT_EQ(requests[0].body, R"({"email":"ada@example.com","name":"Ada Lovelace"})");
  // The stored token is not presented when asking for a new one.
  EXPECT_EQ(requests[0].Header("authorization"), "");
}

TEST_F(LoginTest, DeviceApprovalPrintsTheUrlAndStoresTheApprovedLearner) {
  auto standIn = startStandIn({"--auto-approve", "1"});
  ASSERT_NE(standIn, nullptr);
  writeConfig(kStoredConfig);

  const TarvikResult r = tarvik({"login"}, standIn->url(), {{"TARVIK_NO_BROWSER", "1"}});

  ASSERT_EQ(r.status, 0) << r.err;
  std::smatch code;
  // The user code is captured from the output (four capital letters, a dash, four more) and then
  // the whole output is compared with it in place.
  ASSERT_TRUE(std::regex_search(r.out, code, std::regex("code=([A-Z]{4}-[A-Z]{4})"))) << r.out;
  const std::string userCode = code[1].str();
  EXPECT_EQ(r.out, "Open this URL in your browser to approve this login:\n  " + standIn->url() +
                       "/cli/approve?code=" + userCode +
                       "\nApprove only if the page shows the code " + userCode +
                       " (sign in first if asked).\nWaiting for approval...\n"
                       "Approved! Logged in as learner@tarvik.local\n");
  EXPECT_EQ(r.err, "");

  const std::string config = readConfig();
  std::smatch fields;
  ASSERT_TRUE(std::regex_search(
      config, fields,
      std::regex(R"re("token": "(tvk_[0-9a-f]+)",\n  "user_id": "(usr_[0-9a-f]+)")re")))
      << config;
  EXPECT_EQ(config, R"({
  "api_url": ")" + standIn->url() +
                        R"(",
  "web_url": ")" + standIn->url() +
                        R"(",
  "token": ")" + fields[1].str() +
                        R"(",
  "user_id": ")" + fields[2].str() +
                        R"(",
  "email": "learner@tarvik.local",
  "name": "Local Learner"
}
)");

  // One start, then polls until the stand-in approves at the second; none of
  // them carries the stored token.
  const std::vector<RecordedRequest> requests = standIn->Requests();
  // Three requests: the start and two polls, the last of which is approved.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method + " " + requests[0].target, "POST /v1/auth/cli/start");
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].method, "GET");
    EXPECT_THAT(requests[i].target, ::testing::StartsWith("/v1/auth/cli/poll/dev_"));
  }
  for (const RecordedRequest& request : requests) {
    EXPECT_EQ(request.Header("authorization"), "");
  }
}

TEST_F(LoginTest, FailingPollEndsTheLoginAndStoresNothing) {
  // The stand-in never refuses a device code it issued, so a local server
  // forgets it.
  api::LocalServer server;
  // The verification URL from this server has its own query (lang=en, code=old), and the user code
  // contains a space.
  server.On("/v1/auth/cli/start", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"device_code":"dev1","user_code":"ABCD EFGH","verification_url":")" +
                        server.Url() + R"(/cli/approve?lang=en&code=old"})",
                    "application/json");
  });
  server.On("/v1/auth/cli/poll/.*", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content(R"({"detail":"Unknown device code"})", "application/json");
  });
  server.Start();
  writeConfig(kStoredConfig);

  const TarvikResult r = tarvik({"login", "--no-browser"}, server.Url());

  EXPECT_EQ(r.status, 1);
  // The printed URL is rebuilt from the service's URL: code comes first with the user code, the
  // space encoded as '+', then lang, and the service's code=old is dropped.
  EXPECT_EQ(r.out, "Open this URL in your browser to approve this login:\n  " + server.Url() +
                       "/cli/approve?code=ABCD+EFGH&lang=en\n"
                       "Approve only if the page shows the code ABCD EFGH (sign in first if "
                       "asked).\nWaiting for approval...\n");
  EXPECT_EQ(r.err, "error: API 404: Unknown device code\n");
  // The stored configuration is left byte for byte as it was when the login fails.
  EXPECT_EQ(readConfig(), kStoredConfig);
  const auto requests = server.Requests();
  // Two requests, the start and one poll: the first 404 from a poll ends the login without another
  // try.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].target, "/v1/auth/cli/poll/dev1");
}

}  // namespace
}  // namespace tarvik::e2e
