// tarvik brief: the briefing fetched again, written to MISSION.md and printed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/local_server.h"
#include "e2e/mission_fixture.h"

namespace tarvik::e2e {
namespace {

using ::testing::EndsWith;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Has no setup of its own. Each test decides whether to log in and open a session or to serve its
// own answer.
class Brief : public MissionTest {};

TEST_F(Brief, RewritesMissionFileAndPrintsTheSameBytes) {
  ASSERT_NO_FATAL_FAILURE(logIn());
  const fs::path dir = home() / "mission";
  const std::string sessionId = openSession(dir);
  // Old contents are written first so the test can tell that brief rewrote the file.
  ASSERT_TRUE(base::WriteFile(dir / "MISSION.md", "stale\n", fs::perms(0644)));

  // Inside the mission directory no flag is needed.
  const testing::TarvikResult r = tarvik({"brief"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Stdout must equal the rewritten file byte for byte, so the printed and written texts are the
  // same.
  EXPECT_EQ(r.out, readFile(dir / "MISSION.md"));
  EXPECT_THAT(r.out, StartsWith("# The missing last page of order history\n\nNorthwind"));
  EXPECT_THAT(r.out, EndsWith("\n## Contact\n\nMaya Lindqvist, Product Owner, Customer Portal\n"
                              "\n---\n\n_This briefing comes from TARVIK and is not part of the "
                              "repository. Run `tarvik brief` to show it again._\n"));
  const auto requests = commandRequests();
  ASSERT_EQ(requests.size(), 1u);
  // Exactly one GET of the session record; brief makes no other request.
  EXPECT_EQ(requests[0].method + " " + requests[0].target, "GET /v1/sessions/" + sessionId);
}

// The --dir folder has no session record, so the command fails when reading it. The error gives
// the full path and a hint.
TEST_F(Brief, WithoutSessionRecordFailsBeforeAnyRequest) {
  ASSERT_NO_FATAL_FAILURE(logIn());
  const testing::TarvikResult r = tarvik({"brief", "--dir", "elsewhere"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The relative --dir is expected to resolve under home().
  EXPECT_THAT(r.err, StartsWith("error: read " +
                                (home() / "elsewhere" / ".tarvik" / "session.json").string() +
                                " (are you inside an active mission directory?): "));
  EXPECT_THAT(commandRequests(), IsEmpty());
}

// A null briefing is an error with status 1, and MISSION.md keeps its old contents.
TEST_F(Brief, AnswerWithoutBriefingLeavesMissionFileAlone) {
  api::LocalServer server;
  server.On("/v1/sessions/ses_1", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"session_id":"ses_1","briefing":null})", "application/json");
  });
  server.Start();
  useService(server.Url());
  const fs::path dir = home() / "mission";
  writeSessionFile(dir, "ses_1");
  ASSERT_TRUE(base::WriteFile(dir / "MISSION.md", "kept\n", fs::perms(0644)));

  const testing::TarvikResult r = tarvik({"brief", "--dir", dir.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: no briefing is available for this session\n");
  EXPECT_EQ(readFile(dir / "MISSION.md"), "kept\n");
  // One request only: the client does not retry after a null briefing.
  EXPECT_EQ(server.Requests().size(), 1u);
}

}  // namespace
}  // namespace tarvik::e2e
