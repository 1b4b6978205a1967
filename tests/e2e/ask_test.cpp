// tarvik ask: one question to a stakeholder, who asked it, and the local log.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/local_server.h"
#include "e2e/mission_fixture.h"

namespace tarvik::e2e {
namespace {

using ::testing::IsEmpty;
using ::testing::StartsWith;

// The deadline answer the service gives. Both the printed line and the logged "answer" field must
// contain it unchanged, apostrophe included.
constexpr char kDeadlineAnswer[] =
    "We'd like the fix in Thursday's release. Support gets new tickets every day, so it is our "
    "top priority this week.";

// Returns the last newline-terminated line of text, with its newline. If text is empty or its
// final line has no newline, it returns a marker instead, so a half-written log entry fails the
// comparison. For "a\nb\n" the search starts at index 2, finds '\n' at 1 and returns "b\n". For
// "x\n" it finds nothing and returns the whole text.
std::string lastLine(const std::string& text) {
  if (text.empty() || text.back() != '\n') return "<no complete line>";
  // Starting one character before the final newline skips it, so the newline found is the one that
  // ends the previous line.
  const std::size_t start = text.rfind('\n', text.size() - 2);
  return text.substr(start == std::string::npos ? 0 : start + 1);
}

// Logs in and opens a session in the mission directory before each test. sessionId_ is the
// service's id, which the request targets below must contain.
class Ask : public MissionTest {
 protected:
  void SetUp() override {
    // Wrapped in ASSERT_NO_FATAL_FAILURE so SetUp stops when login fails and no session is opened
    // without credentials.
    ASSERT_NO_FATAL_FAILURE(logIn());
    sessionId_ = openSession(dir_);
  }
  const fs::path dir_ = home() / "mission";
  std::string sessionId_;
};

// The question and role stay fixed, and each case varies only whether the streams look like a
// terminal and which environment variables are set. So only asked_by and asked_by_signals differ
// between cases, in both the request body and the log line.
TEST_F(Ask, TellsTheServiceWhoAskedAndLogsTheExchange) {
  struct Case {
    const char* name;
    bool terminal;
    std::map<std::string, std::optional<std::string>> env;
    std::string askedBy;
    std::string signals;
  };
  // Signals are listed agent variable first, then no-tty. An agent variable alone makes asked_by
  // "agent" even on a terminal.
  const Case cases[] = {
      {"terminal, no agent variable", true, {}, "human", "[]"},
      {"piped streams", false, {}, "agent", R"(["no-tty"])"},
      {"agent variable on a terminal",
       true,
       {{"CLAUDECODE", "1"}},
       "agent",
       R"(["agent-env-var"])"},
      {"agent variable and piped streams",
       false,
       {{"AIDER", "true"}},
       "agent",
       R"(["agent-env-var","no-tty"])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Called on every pass because each pass then expects exactly one request from
    // commandRequests.
    markRequests();
    testing::TarvikRun asking =
        run({"ask", "--role", "product_owner", "When", "is", "the", "deadline?"}, dir_);
    asking.terminal = c.terminal;
    // Entries are set after run() has built the environment, so they add to or replace what it put
    // there.
    for (const auto& [name, value] : c.env) asking.env[name] = value;
    const testing::TarvikResult r = testing::RunTarvik(asking);
    // The status is asserted first, with stderr as the message, so a failing run shows the
    // client's error instead of an output mismatch.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, std::string("[Maya Lindqvist \u2014 Product Owner, Customer Portal]: ") +
                         kDeadlineAnswer + "\n");

    const auto requests = commandRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method + " " + requests[0].target,
              "POST /v1/sessions/" + sessionId_ + "/ask");
    // The separate question words are joined with single spaces. The body's fields come in the
    // order question, role_slot, asked_via, asked_by, asked_by_signals.
    EXPECT_EQ(requests[0].body,
              R"({"question":"When is the deadline?","role_slot":"product_owner",)"
              R"("asked_via":"cli","asked_by":")" +
                  c.askedBy + R"(","asked_by_signals":)" + c.signals + "}");
    // The service's id and time, then the whole line byte for byte.
    const std::string line = lastLine(readFile(dir_ / ".tarvik" / "qa.jsonl"));
    // qa_id and ts come from the service, so they are read back from the line itself. Only qa_id's
    // prefix is checked; everything else must match exactly.
    const std::string qaId = jsonText(line, "qa_id");
    EXPECT_THAT(qaId, StartsWith("qa_"));
    // The logged line has its keys in alphabetical order. It adds persona_name and persona_title
    // from the answer and has no asked_via, although the request carried one.
    EXPECT_EQ(line, std::string(R"({"answer":")") + kDeadlineAnswer + R"(","asked_by":")" +
                        c.askedBy + R"(","asked_by_signals":)" + c.signals +
                        R"(,"persona_name":"Maya Lindqvist",)"
                        R"("persona_title":"Product Owner, Customer Portal","qa_id":")" +
                        qaId +
                        R"(","question":"When is the deadline?",)"
                        R"("role_slot":"product_owner","ts":")" +
                        jsonText(line, "ts") + "\"}\n");
  }
}

// Words are joined with one space, inner blanks, newlines and tabs are kept, and only the ends of
// the whole question are trimmed. So "\n  two  blanks" and "and\na break\t\n" become "two  blanks
// and\na break". With no --role, asked_via follows the question directly.
TEST_F(Ask, JoinsWordsAndTrimsOnlyTheEnds) {
  const testing::TarvikResult r = tarvik({"ask", "\n  two  blanks", "and\na break\t\n"}, dir_);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto requests = commandRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_THAT(requests[0].body,
              StartsWith(R"({"question":"two  blanks and\na break","asked_via":"cli",)"));
}

// A directory stands where the log belongs, yet the exit status stays 0 and stderr stays empty. A
// failed log write is neither an error nor a warning here.
TEST_F(Ask, AnswerIsPrintedWhenTheLogCannotBeWritten) {
  // A folder where the log should be: no append can succeed, even for root.
  ASSERT_TRUE(base::CreateDirectories(dir_ / ".tarvik" / "qa.jsonl", fs::perms(0755)));
  // This run names the mission directory with --dir instead of running inside it.
  const testing::TarvikResult r = tarvik({"ask", "--dir", dir_.string(), "when is it due?"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(r.out, StartsWith("[Maya Lindqvist \u2014 Product Owner, Customer Portal]: "));
}

// A missing or blank question exits with status 1 and prints nothing to stdout.
TEST_F(Ask, QuestionErrorsComeBeforeTheSessionRecordIsRead) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {"no question",
       {"ask", "--role", "tech_lead"},
       "error: missing question text (usage: `tarvik ask \"<question>\"`)\n"},
      {"only white space", {"ask", "  ", "\n\t"}, "error: question must not be empty\n"},
  };
  // The directory has no session record, so reading it would fail differently.
  const fs::path empty = home() / "empty";
  ASSERT_TRUE(base::CreateDirectories(empty, fs::perms(0755)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TarvikResult r = tarvik(c.args, empty);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // Checked once after both cases: neither invalid question reaches the service.
  EXPECT_THAT(commandRequests(), IsEmpty());
}

// Has no login-and-session SetUp, because its test points the client at its own local server and
// writes the session record itself.
class AskWithFakeService : public MissionTest {};

// The local log keeps what the service answered, next to the signals seen here.
TEST_F(AskWithFakeService, LogKeepsTheServiceViewBesideLocalSignals) {
  api::LocalServer server;
  // The canned answer differs from the request in question text and asked_via. It adds a skin
  // field and a title containing <, & and >, which shows which fields the log takes from the
  // answer.
  server.On("/v1/sessions/ses_1/ask", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"qa_id":"qa_1","ts":"then","role_slot":"tech_lead",)"
                    R"("persona_name":"Dev","persona_title":"Lead <&>","skin":"story",)"
                    R"("question":"service copy","answer":"line one\nline two",)"
                    R"("asked_via":"web","asked_by":"human"})",
                    "application/json");
  });
  server.Start();
  useService(server.Url());
  const fs::path dir = home() / "mission";
  writeSessionFile(dir, "ses_1");

  const testing::TarvikResult r = tarvik({"ask", "my question"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The printed line uses the persona fields unescaped and turns the answer's embedded newline
  // into a real line break.
  EXPECT_EQ(r.out, "[Dev \u2014 Lead <&>]: line one\nline two\n");
  EXPECT_EQ(readFile(dir / ".tarvik" / "qa.jsonl"),
            R"({"answer":"line one\nline two","asked_by":"human","asked_by_signals":["no-tty"],)"
            R"("persona_name":"Dev","persona_title":"Lead \u003c\u0026\u003e","qa_id":"qa_1",)"
            R"("question":"service copy","role_slot":"tech_lead","ts":"then"})"
            "\n");
}

}  // namespace
}  // namespace tarvik::e2e
