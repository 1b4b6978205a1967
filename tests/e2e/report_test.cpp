// `tarvik report` in its text and raw JSON modes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "account_fixture.h"
#include "api/local_server.h"

namespace tarvik::e2e {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using testing::StandIn;
using ::testing::StartsWith;
using testing::TarvikResult;

using ReportTest = AccountTest;

// A report as a service might send it: keys in its own order, a score as 85.0.
class FixedReportServer {
 public:
  // Registers one route that answers every request with the same body, then starts listening; the
  // lambda captures body by value, so the handler keeps its own copy.
  explicit FixedReportServer(std::string body) {
    server_.On("/v1/submissions/SUB1/report",
               [body](const httplib::Request&, httplib::Response& res) {
                 res.set_content(body, "application/json");
               });
    server_.Start();
  }
  std::string Url() const { return server_.Url(); }
  // Lets tests inspect the method, target and headers of what the CLI sent.
  std::vector<api::ReceivedRequest> Requests() const { return server_.Requests(); }

 private:
  api::LocalServer server_;
};

TEST_F(ReportTest, JsonModePrintsSortedKeysAndShortestNumbers) {
  FixedReportServer server(
      R"({"submission_id":"SUB1","mode":"practice","headline":{"score":85.0,"provisional":false,)"
      R"("capped":true},"attributes":[],"extra":{"z":[1.5e-7,{}],"a":"x<y"}})");
  writeConfig(ConfigText(server.Url(), "tok-1"));
  const std::string want = R"({
  "attributes": [],
  "extra": {
    "a": "x\u003cy",
    "z": [
      1.5e-7,
      {}
    ]
  },
  "headline": {
    "capped": true,
    "provisional": false,
    "score": 85
  },
  "mode": "practice",
  "submission_id": "SUB1"
}
)";

  // The flag before or after the id gives the same output; both runs reach the server, hence the
  // two requests checked afterwards.
  for (const auto& args : {std::vector<std::string>{"report", "SUB1", "--json"},
                           std::vector<std::string>{"report", "--json", "SUB1"}}) {
    SCOPED_TRACE(args[1]);
    const TarvikResult r = tarvik(args, server.Url());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(r.err, "");
  }
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method + " " + requests[0].target, "GET /v1/submissions/SUB1/report");
  EXPECT_EQ(requests[0].headers.at("Authorization"), "Bearer tok-1");
}

TEST_F(ReportTest, TextModeSummarisesARealSubmissionWithItsLinks) {
  auto started = StandIn::Start();
  ASSERT_TRUE(started) << started.error().Message();
  const std::string url = (*started)->url();
  const Learner learner = SignUpAndSubmit(url);
  ASSERT_FALSE(learner.submissionId.empty());
  writeConfig(ConfigText(url, learner.token));
  const std::string id = learner.submissionId;

  struct Case {
    const char* name;
    std::optional<std::string> webUrlEnv;
    std::string wantLink;
  };
  // Without TARVIK_WEB_URL the link goes to localhost port 3000; with it, the variable's value is
  // used with its trailing slashes trimmed.
  const Case cases[] = {
      {"local service links to the local web app", std::nullopt,
       "http://localhost:3000/submissions/" + id + "/report"},
      {"TARVIK_WEB_URL wins, without trailing slashes", "https://app.example.com//",
       "https://app.example.com/submissions/" + id + "/report"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TarvikResult r = tarvik({"report", id}, url, {{"TARVIK_WEB_URL", c.webUrlEnv}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, StartsWith("Report for submission " + id + "\nm001-python-"));
    EXPECT_THAT(r.out, HasSubstr(" \u00b7 practice mode\n\nScore: "));
    EXPECT_THAT(r.out, HasSubstr("\nSKILL "));
    EXPECT_THAT(r.out, EndsWith("\n\nFull report with evidence: " + c.wantLink +
                                "\nRaw JSON: tarvik report " + id + " --json\n"));
    EXPECT_EQ(r.err, "");
  }
}

// A score given as a string makes text mode fail with "error: read report:" and print nothing on
// stdout.
TEST_F(ReportTest, TextModeRejectsAReportOfTheWrongShape) {
  FixedReportServer server(R"({"submission_id":"SUB1","headline":{"score":"high"}})");
  writeConfig(ConfigText(server.Url(), "tok-1"));

  const TarvikResult text = tarvik({"report", "SUB1"}, server.Url());
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out, "");
  EXPECT_THAT(text.err, StartsWith("error: read report: "));

  // The raw mode prints whatever object the service sent.
  const TarvikResult raw = tarvik({"report", "SUB1", "--json"}, server.Url());
  EXPECT_EQ(raw.status, 0) << raw.err;
  EXPECT_EQ(
      raw.out,
      "{\n  \"headline\": {\n    \"score\": \"high\"\n  },\n  \"submission_id\": \"SUB1\"\n}\n");
}

// Each failure gives exactly one error line on stderr, nothing on stdout and status 1, in both
// modes; a missing id is reported even when only --json is given.
TEST_F(ReportTest, FailuresAreReportedOnce) {
  auto started = StandIn::Start();
  ASSERT_TRUE(started) << started.error().Message();
  const std::string url = (*started)->url();
  const Learner learner = SignUpAndSubmit(url);
  writeConfig(ConfigText(url, learner.token));

  struct Case {
    std::vector<std::string> args;
    std::string wantErr;
  };
  const Case cases[] = {
      {{"report", "sub_unknown"}, "error: API 404: Submission not found\n"},
      {{"report", "sub_unknown", "--json"}, "error: API 404: Submission not found\n"},
      {{"report", "--json"}, "error: missing <submission_id> argument\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wantErr);
    const TarvikResult r = tarvik(c.args, url);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.wantErr);
  }
}

}  // namespace
}  // namespace tarvik::e2e
