// tarvik hint: a Socratic hint at the level asked for, or at the service's choice.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/local_server.h"
#include "e2e/mission_fixture.h"

namespace tarvik::e2e {
namespace {

using ::testing::IsEmpty;
using ::testing::StartsWith;

// The sample mission's hints, by level.
const std::string kHints[] = {
    "Which order counts do the existing tests use, and which counts do the affected customers "
    "have?",
    "Follow a customer with 23 orders through `history_page`: how many pages does `page_count` "
    "report, and what does `page` return for page 3?",
    "Integer division rounds down. How would you round up instead, so that a partial last page "
    "still counts as a page?",
};

// Builds the exact line hint prints for a level; kHints is indexed by level - 1, so only levels 1
// to 3 are valid here. For example hintLine(2) is "[Socratic Hint — Level 2]: " followed by the
// second hint and a newline.
std::string hintLine(int level) {
  return "[Socratic Hint \u2014 Level " + std::to_string(level) + "]: " + kHints[level - 1] + "\n";
}

// Each test starts logged in with a session recorded in home()/mission, so hint, run in that
// directory, can read the session id from .tarvik/session.json.
class Hint : public MissionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(logIn());
    sessionId_ = openSession(dir_);
  }
  const fs::path dir_ = home() / "mission";
  std::string sessionId_;
};

TEST_F(Hint, SendsAPositiveLevelAndPrintsTheLevelAnswered) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string body;
    int answered;
  };
  // Without a level the stand-in moves one level past the highest given so far.
  const Case cases[] = {
      {"no level: the service chooses", {"hint"}, "{}", 1},
      {"level 3", {"hint", "--level", "3"}, R"({"level":3})", 3},
      {"level 1", {"hint", "--level=1"}, R"({"level":1})", 1},
      {"level 2, words after the flags ignored",
       {"hint", "please", "--level", "2"},
       R"({"level":2})",
       2},
      {"level 0 sends none", {"hint", "--level", "0"}, "{}", 3},
      {"negative level sends none", {"hint", "--level", "-1"}, "{}", 3},
  };
  // All cases share one session, so their order matters: the level 0 and negative cases expect
  // level 3 only because level 3 was already given by an earlier case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Moves the mark past earlier cases, so commandRequests returns only this run's single
    // request.
    markRequests();
    const testing::TarvikResult r = tarvik(c.args, dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, hintLine(c.answered));
    const auto requests = commandRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method + " " + requests[0].target,
              "POST /v1/sessions/" + sessionId_ + "/hint");
    EXPECT_EQ(requests[0].body, c.body);
  }
}

// Level 7 goes to the service unchanged; its 422 answer becomes an "error: API 422:" line with
// status 1. The request mark was set by openSession in SetUp, so the one request seen is the hint.
TEST_F(Hint, LeavesLevelChecksToTheService) {
  const testing::TarvikResult r = tarvik({"hint", "--level", "7", "--dir", dir_.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, StartsWith("error: API 422: "));
  const auto requests = commandRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, R"({"level":7})");
}

TEST_F(Hint, WithoutSessionRecordFailsBeforeAnyRequest) {
  // "nowhere" is relative and resolved against the working directory (the home), so the error
  // names the full session.json path there; the run fails before contacting the service.
  const testing::TarvikResult r = tarvik({"hint", "--dir", "nowhere"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, StartsWith("error: read " +
                                (home() / "nowhere" / ".tarvik" / "session.json").string() +
                                " (are you inside an active mission directory?): "));
  EXPECT_THAT(commandRequests(), IsEmpty());
}

class HintWithFakeService : public MissionTest {};

TEST_F(HintWithFakeService, PrintsTheServiceLevelAndTextAsTheyCome) {
  api::LocalServer server;
  server.On("/v1/sessions/ses_1/hint", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"ts":"now","level":3,"text":"first line\nsecond line"})",
                    "application/json");
  });
  server.Start();
  // Writes a configuration pointing at this server; logIn is never called here, so standIn() must
  // not be used in this test.
  useService(server.Url());
  const fs::path dir = home() / "mission";
  // The recorded id ses_1 must match the route registered above, or the request would miss the
  // handler.
  writeSessionFile(dir, "ses_1");

  const testing::TarvikResult r = tarvik({"hint", "--level", "1"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "[Socratic Hint \u2014 Level 3]: first line\nsecond line\n");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, R"({"level":1})");
  // Printing a hint must not create the qa.jsonl record in the mission directory.
  EXPECT_FALSE(fs::exists(dir / ".tarvik" / "qa.jsonl"));
}

}  // namespace
}  // namespace tarvik::e2e
