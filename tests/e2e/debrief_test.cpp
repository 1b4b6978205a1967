// `tarvik debrief` against the stand-in service, outside any mission directory.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "account_fixture.h"
#include "api/local_server.h"

namespace tarvik::e2e {
namespace {

using ::testing::IsEmpty;
using testing::RecordedRequest;
using testing::StandIn;
using testing::TarvikResult;

// Starts a StandIn service for each test. SetUp asserts the start worked, so standIn_ is set in
// every test body.
class DebriefTest : public AccountTest {
 protected:
  void SetUp() override {
    auto started = StandIn::Start();
    // On failure the start error's message is shown, and the test stops before using standIn_.
    ASSERT_TRUE(started) << started.error().Message();
    standIn_ = std::move(*started);
  }
  std::unique_ptr<StandIn> standIn_;
};

TEST_F(DebriefTest, SendsTheAnswersAndPrintsTheRecordedStatus) {
  // Signs up a learner and makes a submission, giving the token and submission id that debrief
  // needs.
  const Learner learner = SignUpAndSubmit(standIn_->url());
  ASSERT_FALSE(learner.submissionId.empty());
  writeConfig(ConfigText(standIn_->url(), learner.token));
  // Requests from sign-up and submission are counted here, so the check below can find exactly one
  // new request.
  const std::size_t before = standIn_->Requests().size();

  const TarvikResult r =
      tarvik({"debrief", "--answer", "1=Because the cache was stale", learner.submissionId,
              "--answer", " 2 = I added a test", "--answer", "1=a=b"},
             standIn_->url());

  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Debrief recorded for submission " + learner.submissionId + " (status=recorded)\n");
  EXPECT_EQ(r.err, "");
  const std::vector<RecordedRequest> requests = standIn_->Requests();
  ASSERT_EQ(requests.size(), before + 1);
  const RecordedRequest& sent = requests.back();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.target, "/v1/submissions/" + learner.submissionId + "/debrief");
  // The token from the written configuration goes out as a bearer token.
  EXPECT_EQ(sent.Header("authorization"), "Bearer " + learner.token);
  EXPECT_EQ(sent.body,
            R"({"answers":[{"question_number":1,"answer":"Because the cache was stale"},)"
            R"({"question_number":2,"answer":"I added a test"},)"
            R"({"question_number":1,"answer":"a=b"}]})");
}

TEST_F(DebriefTest, BadArgumentsFailBeforeAnythingIsReadOrSent) {
  // A damaged configuration shows that it is never read.
  writeConfig("{");
  struct Case {
    std::vector<std::string> args;
    std::string wantErr;
  };
  // The expected errors show the order of checks: submission id, then at least one answer, then
  // each answer's form, then its number. So "--answer 4=x" without an id still reports the missing
  // id. " 4 " is quoted untrimmed, and only 1 to 3 are accepted.
  const Case cases[] = {
      {{"debrief"}, "error: missing <submission_id> argument\n"},
      {{"debrief", "--answer", "4=x"}, "error: missing <submission_id> argument\n"},
      {{"debrief", "SUB1"}, "error: provide at least one `--answer '<number>=<text>'`\n"},
      {{"debrief", "SUB1", "--answer", "1=ok", "--answer", "answer-without-equals"},
       "error: invalid --answer \"answer-without-equals\"; expected '<number>=<text>'\n"},
      {{"debrief", "SUB1", "--answer", " 4 =x"},
       "error: invalid question number \" 4 \"; must be 1, 2, or 3\n"},
      {{"debrief", "SUB1", "--answer", "x=y"},
       "error: invalid question number \"x\"; must be 1, 2, or 3\n"},
  };
  for (const Case& c : cases) {
    // The expected message doubles as the trace label, since these cases have no names.
    SCOPED_TRACE(c.wantErr);
    const TarvikResult r = tarvik(c.args, standIn_->url());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.wantErr);
  }
  EXPECT_THAT(standIn_->Requests(), IsEmpty());
}

// The service's 404 detail is passed through after "API 404:", with status 1.
TEST_F(DebriefTest, UnknownSubmissionIsTheServiceError) {
  const Learner learner = SignUpAndSubmit(standIn_->url());
  writeConfig(ConfigText(standIn_->url(), learner.token));

  const TarvikResult r = tarvik({"debrief", "sub_unknown", "--answer", "3=none"}, standIn_->url());

  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: API 404: Submission not found\n");
}

// The key is "Status" with a capital S, so no status field is found and "<nil>" is printed in its
// place. The command still exits 0.
TEST_F(DebriefTest, AnswerWithoutStatusPrintsNil) {
  api::LocalServer server;
  server.On("/v1/submissions/SUB1/debrief", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"Status":"recorded","answers_recorded":1})", "application/json");
  });
  server.Start();

  const TarvikResult r = tarvik({"debrief", "SUB1", "--answer", "2=x"}, server.Url());

  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Debrief recorded for submission SUB1 (status=<nil>)\n");
}

}  // namespace
}  // namespace tarvik::e2e
