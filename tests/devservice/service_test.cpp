// The stand-in service over HTTP, run as the built binary through StandIn.
#include <httplib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <regex>

#include "base/files.h"
#include "base/process.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "textfmt/json.h"

namespace tarvik::devservice {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::StandIn;
using testing::StandInOptions;
using textfmt::JsonValue;

// The m001 fix as `git diff` prints it, with a new regression test.
constexpr const char* kFixPatch = R"(diff --git a/orderdesk/pagination.py b/orderdesk/pagination.py
index b2d9dff..3fd310a 100644
--- a/orderdesk/pagination.py
+++ b/orderdesk/pagination.py
@@ -5,7 +5,7 @@ def page_count(total_items, page_size):
     """Returns how many pages are needed to show total_items, page_size per page."""
     if page_size <= 0:
         raise ValueError("page_size must be positive")
-    return total_items // page_size
+    return (total_items + page_size - 1) // page_size
 
 
 def page(items, number, page_size):
diff --git a/tests/test_pagination.py b/tests/test_pagination.py
index f269e4f..34e3bc4 100644
--- a/tests/test_pagination.py
+++ b/tests/test_pagination.py
@@ -12,6 +12,9 @@ class PageCountTest(unittest.TestCase):
     def test_rejects_non_positive_page_size(self):
         with self.assertRaises(ValueError):
             pagination.page_count(5, 0)
+
+    def test_partial_last_page(self):
+        self.assertEqual(pagination.page_count(23, 10), 3)
 
 
 class PageTest(unittest.TestCase):
)";

// A change that misses the defect.
constexpr const char* kReadmePatch = R"(diff --git a/README.md b/README.md
--- a/README.md
+++ b/README.md
@@ -1,3 +1,3 @@
-# Order desk
+# Order desk (portal backend)
 
 The order-history backend of the customer portal. Plain Python 3, no packages needed.
)";

// This is the root-cause write-up sent as solution_md alongside kFixPatch. The debrief test reads
// it back unchanged from the stored submission.
constexpr const char* kRootCause =
    "# Solution\n\nRoot cause: page_count used floor division, so a partial last page was never "
    "counted and page() refused to show it. Customers whose order count is not a multiple of ten "
    "lost their oldest orders.";

// Holds one HTTP reply as the tests see it: status, raw body and headers, plus the body parsed as
// JSON when it parses.
struct Answer {
  int status = 0;
  std::string body;
  JsonValue json;  // null when the body is not JSON
  httplib::Headers headers;

  // Returns a top-level string field of the JSON body. It gives an empty string when the field is
  // absent, is not a string, or the body was not JSON, so a failed call makes comparisons fail
  // instead of throwing.
  std::string text(std::string_view key) const {
    const JsonValue* v = textfmt::FindMember(json, key);
    return v != nullptr && v->is_string() ? v->get<std::string>() : "";
  }
};

// Serialises a JSON value into the text sent as a request body.
std::string bodyOf(const JsonValue& json) { return textfmt::WriteJson(json); }

class DevService : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }

  // Replaces the running service and its client; the client is built from the new service's URL,
  // so start must run before any call. A failed start returns through ASSERT_TRUE before service_
  // and client_ are assigned.
  void start(StandInOptions options) {
    auto standIn = StandIn::Start(std::move(options));
    ASSERT_TRUE(standIn.ok()) << standIn.error().Message();
    service_ = std::move(*standIn);
    client_ = std::make_unique<httplib::Client>(service_->url());
  }

  // Only "GET" is sent as a GET; any other method is sent as a POST, with an empty
  // application/json body when none is given.
  Answer call(const std::string& method, const std::string& path,
              std::optional<std::string> body = std::nullopt,
              std::optional<std::string> authorization = std::nullopt) {
    httplib::Headers headers;
    // An explicit authorization, even an empty string, is sent as given and suppresses token_.
    // This lets login() and the 401 cases control the header exactly.
    if (authorization) headers.emplace("Authorization", *authorization);
    if (!authorization && !token_.empty()) headers.emplace("Authorization", "Bearer " + token_);
    httplib::Result result = method == "GET"
                                 ? client_->Get(path, headers)
                                 : client_->Post(path, headers, body.value_or(""), "application/json");
    Answer answer;
    // A transport failure is recorded as a test failure and returns status 0, an empty body and
    // null JSON, so later assertions fail rather than crash.
    if (!result) {
      ADD_FAILURE() << method << " " << path << ": no answer: " << httplib::to_string(result.error());
      return answer;
    }
    answer.status = result->status;
    answer.body = result->body;
    answer.headers = result->headers;
    // Non-JSON bodies, such as the git bundle or the approval page HTML, leave json null.
    if (auto parsed = textfmt::ParseJson(result->body); parsed.ok()) answer.json = *parsed;
    return answer;
  }

  // Sends a JSON body with the fixture's current token.
  Answer post(const std::string& path, const JsonValue& body) {
    return call("POST", path, bodyOf(body));
  }

  // Dev-logs in as email with an explicitly empty Authorization, so a token_ from an earlier login
  // is not sent. It returns the new token, or an empty string on failure, and leaves storing it in
  // token_ to the caller.
  std::string login(const std::string& email = "ann@example.com") {
    const Answer a = call("POST", "/v1/auth/dev-login",
                          bodyOf({{"email", email}, {"name", "Ann Example"}}), "");
    EXPECT_EQ(a.status, 200) << a.body;
    return a.text("token");
  }

  // Starts a session of mission m001 with a fixed level, skin and mode; only the stack varies, and
  // the reply is returned unchecked.
  Answer startSession(const std::string& stack = "python") {
    return post("/v1/sessions/start", {{"mission_id", "m001"},
                                       {"stack", stack},
                                       {"level", "intermediate"},
                                       {"skin", "enterprise"},
                                       {"mode", "practice"}});
  }

  // Submits to a session with a head commit of forty 'a' characters and a consented, minimal
  // activity log. Patch, solution and transcripts vary from test to test.
  Answer submit(const std::string& sessionId, const std::string& patch, const std::string& solution,
                const JsonValue& transcripts) {
    return post("/v1/submissions", {{"session_id", sessionId},
                                    {"head_commit", std::string(40, 'a')},
                                    {"patch", patch},
                                    {"solution_md", solution},
                                    {"cli_version", "0.3.1"},
                                    {"transcripts", transcripts},
                                    {"sim_activity_log", {{"consent", true}, {"content", "{}\n"}}}});
  }

  // service_ owns the running process, and client_ targets its URL; the two are replaced together
  // by start().
  std::unique_ptr<StandIn> service_;
  std::unique_ptr<httplib::Client> client_;
  // Bearer token for calls without an explicit authorization; when it is empty, call() adds no
  // header.
  std::string token_;
};

// Walks nested object keys and returns JSON null as soon as a level is not an object or lacks the
// key, so a missing path compares unequal instead of throwing. For example, at(j, {"user",
// "email"}) on {"user":{}} gives null.
JsonValue at(const JsonValue& json, std::initializer_list<const char*> path) {
  JsonValue v = json;
  for (const char* key : path) {
    if (!v.is_object() || !v.contains(key)) return nullptr;
    v = v[key];
  }
  return v;
}

// Hashes a file with the sha256sum tool and keeps the first 64 characters, the hex digest,
// dropping the file name it prints. If the tool fails, it returns an empty string, which then
// matches no digest.
std::string sha256sum(const fs::path& file) {
  auto out = base::RunProcess({{"sha256sum", file.string()}, {}, base::CaptureMode::StdoutOnly});
  return out.ok() ? out->substr(0, 64) : "";
}

// The same email maps to the same user id, yet each dev login issues a new token.
TEST_F(DevService, DevLoginIssuesTokensForOneUserPerEmail) {
  const Answer first = call("POST", "/v1/auth/dev-login",
                            R"({"email":"ann@example.com","name":"Ann Example"})", "");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_THAT(first.text("token"), ::testing::StartsWith("tvk_"));
  EXPECT_EQ(at(first.json, {"user", "email"}), "ann@example.com");
  EXPECT_EQ(at(first.json, {"user", "name"}), "Ann Example");

  const Answer second = call("POST", "/v1/auth/dev-login", R"({"email":"ann@example.com"})", "");
  ASSERT_EQ(second.status, 200);
  EXPECT_EQ(at(second.json, {"user", "id"}), at(first.json, {"user", "id"}));
  EXPECT_NE(second.text("token"), first.text("token"));

  // Both tokens stay valid: an unknown session is then a 404, not a 401.
  for (const Answer* a : {&first, &second}) {
    EXPECT_EQ(call("GET", "/v1/sessions/nope", std::nullopt, "Bearer " + a->text("token")).status, 404);
  }
}

// Starting a session echoes the requested choices and adds generated ids, a 40-hex base commit and
// a UTC timestamp to the second. It also returns a bundle URL with its digest, image pull details
// and the mission briefing. A later GET of the session returns the same briefing.
TEST_F(DevService, StartSessionDescribesSessionBundleImagesAndBriefing) {
  token_ = login();
  const Answer started = startSession("java-spring");
  ASSERT_EQ(started.status, 200) << started.body;
  const std::string id = started.text("session_id");
  EXPECT_THAT(id, ::testing::StartsWith("ses_"));
  EXPECT_EQ(started.text("mission_id"), "m001");
  EXPECT_EQ(started.text("stack"), "java-spring");
  EXPECT_EQ(started.text("level"), "intermediate");
  EXPECT_EQ(started.text("skin"), "enterprise");
  EXPECT_EQ(started.text("mode"), "practice");
  EXPECT_THAT(started.text("instance_id"), ::testing::StartsWith("m001-java-spring-"));
  EXPECT_TRUE(std::regex_match(started.text("base_commit"), std::regex("[0-9a-f]{40}")));
  EXPECT_TRUE(std::regex_match(started.text("started_at"),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  EXPECT_EQ(at(started.json, {"bundle", "url"}), "/v1/sessions/" + id + "/bundle");
  EXPECT_TRUE(std::regex_match(at(started.json, {"bundle", "sha256"}).get<std::string>(),
                               std::regex("[0-9a-f]{64}")));
  EXPECT_EQ(at(started.json, {"image_pull", "registry"}), "ghcr.io");
  EXPECT_EQ(at(started.json, {"image_pull", "username"}), "learner");
  EXPECT_EQ(at(started.json, {"image_pull", "login_command"}),
            "docker login ghcr.io -u learner --password-stdin");
  EXPECT_EQ(at(started.json, {"briefing", "instance_id"}), started.text("instance_id"));
  EXPECT_EQ(at(started.json, {"briefing", "title"}), "The missing last page of order history");
  EXPECT_EQ(at(started.json, {"briefing", "contact", "name"}), "Maya Lindqvist");

  const Answer fetched = call("GET", "/v1/sessions/" + id);
  ASSERT_EQ(fetched.status, 200) << fetched.body;
  EXPECT_EQ(at(fetched.json, {"briefing"}), at(started.json, {"briefing"}));
}

// The bundle bytes must hash to both the digest header and the digest given at session start, and
// cloning the bundle must check out exactly base_commit.
TEST_F(DevService, BundleIsAGitBundleOfTheBaseCommitWithMatchingChecksums) {
  token_ = login();
  const Answer started = startSession();
  ASSERT_EQ(started.status, 200) << started.body;
  const Answer bundle = call("GET", at(started.json, {"bundle", "url"}).get<std::string>());
  ASSERT_EQ(bundle.status, 200);

  testing::ScopedTempDir dir;
  ASSERT_TRUE(base::WriteFile(dir.path() / "learner.bundle", bundle.body, fs::perms(0600)).ok());
  const std::string digest = sha256sum(dir.path() / "learner.bundle");
  const auto header = bundle.headers.find("x-content-sha256");
  ASSERT_NE(header, bundle.headers.end());
  EXPECT_EQ(header->second, digest);
  EXPECT_EQ(at(started.json, {"bundle", "sha256"}), digest);

  auto cloned = base::RunProcess({{"git", "clone", "-q", (dir.path() / "learner.bundle").string(),
                                   (dir.path() / "repo").string()},
                                  {},
                                  base::CaptureMode::Combined});
  ASSERT_TRUE(cloned.ok()) << cloned.error().Message();
  auto head = base::RunProcess(
      {{"git", "rev-parse", "HEAD"}, dir.path() / "repo", base::CaptureMode::StdoutOnly});
  ASSERT_TRUE(head.ok());
  // rev-parse prints the hash followed by a newline.
  EXPECT_EQ(*head, started.text("base_commit") + "\n");
  EXPECT_TRUE(*base::Exists(dir.path() / "repo" / "orderdesk" / "pagination.py"));

  // Every session of the mission starts from the same commit and bytes.
  const Answer again = startSession();
  EXPECT_EQ(again.text("base_commit"), started.text("base_commit"));
  EXPECT_EQ(at(again.json, {"bundle", "sha256"}), digest);
}

// Every authenticated endpoint must answer 401 with the same detail before it looks up the session
// or submission. sub_x never exists, so a 404 here would show that the lookup ran before the token
// check.
TEST_F(DevService, RejectsRequestsWithoutAValidToken) {
  token_ = login();
  const std::string session = startSession().text("session_id");
  const std::pair<const char*, std::string> endpoints[] = {
      {"POST", "/v1/sessions/start"},
      {"GET", "/v1/sessions/" + session},
      {"GET", "/v1/sessions/" + session + "/bundle"},
      {"POST", "/v1/sessions/" + session + "/ask"},
      {"POST", "/v1/sessions/" + session + "/hint"},
      {"POST", "/v1/submissions"},
      {"POST", "/v1/submissions/sub_x/debrief"},
      {"GET", "/v1/submissions/sub_x/report"},
  };
  for (const auto& [method, path] : endpoints) {
    // The values tried are an empty header, an unknown token, the valid token under the Basic
    // scheme, and the valid token with no scheme.
    for (const std::string& authorization :
         std::vector<std::string>{"", "Bearer wrong", "Basic " + token_, token_}) {
      SCOPED_TRACE(std::string(method) + " " + path + " with \"" + authorization + "\"");
      const Answer a = call(method, path, "{}", authorization);
      EXPECT_EQ(a.status, 401);
      EXPECT_EQ(a.text("detail"), "Not authenticated");
    }
  }
}

// Another user's session gets the same 404 and detail as a nonexistent one. Unknown routes get the
// generic Not Found detail.
TEST_F(DevService, AnswersUnknownIdsWith404) {
  const std::string other = login("bob@example.com");
  token_ = other;
  const std::string bobsSession = startSession().text("session_id");
  // token_ switches to Ann only after Bob's session exists, so every case below runs as Ann.
  token_ = login();
  struct Case {
    const char* method;
    std::string path;
    std::string body;
    const char* detail;
  };
  const Case cases[] = {
      {"GET", "/v1/sessions/nope", "", "Session not found"},
      {"GET", "/v1/sessions/" + bobsSession, "", "Session not found"},
      {"GET", "/v1/sessions/nope/bundle", "", "Session not found"},
      {"POST", "/v1/sessions/nope/ask", R"({"question":"q"})", "Session not found"},
      {"POST", "/v1/sessions/nope/hint", "{}", "Session not found"},
      {"POST", "/v1/submissions", R"({"session_id":"nope","patch":"x"})", "Session not found"},
      {"POST", "/v1/submissions/nope/debrief", R"({"answers":[]})", "Submission not found"},
      {"GET", "/v1/submissions/nope/report", "", "Submission not found"},
      {"GET", "/v1/auth/cli/poll/nope", "", "Unknown device code"},
      {"POST", "/v1/sessions/start", R"({"mission_id":"m404","stack":"python"})",
       "Mission not found: m404"},
      {"GET", "/v2/anything", "", "Not Found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    const Answer a = call(c.method, c.path, c.body);
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(a.text("detail"), c.detail);
  }
}

// Invalid bodies get 422 with a detail list. The first entry gives the offending field as a loc
// path, compared as compact JSON, together with a message. For unparsable JSON only the loc is
// checked, since msg is null there.
TEST_F(DevService, RejectsInvalidBodiesWith422ListingTheField) {
  token_ = login();
  const std::string session = startSession().text("session_id");
  // A real submission lets the debrief cases reach body validation instead of stopping at 404.
  const std::string submission =
      submit(session, kFixPatch, kRootCause, JsonValue::array()).text("submission_id");
  struct Case {
    std::string path;
    const char* body;
    const char* loc;  // the first entry's loc, compact JSON
    const char* msg;
  };
  const std::string ask = "/v1/sessions/" + session + "/ask";
  const std::string hint = "/v1/sessions/" + session + "/hint";
  const std::string debrief = "/v1/submissions/" + submission + "/debrief";
  // The cases cover a non-object body, missing and mistyped fields, and values outside an offered
  // set. Hint levels must be integers from 1 to 3, so "2" and 2.0 are rejected. A whitespace-only
  // question counts as empty, and errors inside nested arrays are located by index.
  const Case cases[] = {
      {"/v1/sessions/start", "{not json", R"(["body"])", nullptr},
      {"/v1/sessions/start", "[1]", R"(["body"])", "value is not a valid dict"},
      {"/v1/sessions/start", R"({"mission_id":"m001"})", R"(["body","stack"])", "field required"},
      {"/v1/sessions/start", R"({"mission_id":"m001","stack":7})", R"(["body","stack"])",
       "str type expected"},
      {"/v1/sessions/start", R"({"mission_id":"m001","stack":"go"})", R"(["body","stack"])",
       "stack \"go\" is not offered for mission m001; choose one of: python, java-spring"},
      {"/v1/sessions/start", R"({"mission_id":"m001","stack":"python","mode":"exam"})",
       R"(["body","mode"])", "unexpected value; permitted: practice, benchmark"},
      {hint, R"({"level":0})", R"(["body","level"])", "ensure this value is between 1 and 3"},
      {hint, R"({"level":4})", R"(["body","level"])", "ensure this value is between 1 and 3"},
      {hint, R"({"level":"2"})", R"(["body","level"])", "value is not a valid integer"},
      {hint, R"({"level":2.0})", R"(["body","level"])", "value is not a valid integer"},
      {ask, R"({"question":"  "})", R"(["body","question"])",
       "ensure this value has at least 1 characters"},
      {ask, R"({"question":"hi","role_slot":"cfo"})", R"(["body","role_slot"])",
       "unknown role slot \"cfo\"; choose one of: product_owner, tech_lead"},
      {ask, R"({"question":"hi","asked_by_signals":"no-tty"})", R"(["body","asked_by_signals"])",
       "value is not a valid list of str"},
      {"/v1/submissions", "{}", R"(["body","session_id"])", "field required"},
      {"/v1/submissions", R"({"session_id":"s","patch":"p","transcripts":[{"agent":"x"}]})",
       R"(["body","transcripts",0,"content"])", "field required"},
      {debrief, R"({"answers":[{"question_number":4,"answer":"x"}]})",
       R"(["body","answers",0,"question_number"])", "ensure this value is between 1 and 3"},
      {debrief, R"({"answers":{}})", R"(["body","answers"])", "value is not a valid list"},
      {"/v1/auth/dev-login", R"({"email":"nobody"})", R"(["body","email"])",
       "value is not a valid email address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.body);
    const Answer a = call("POST", c.path, c.body);
    ASSERT_EQ(a.status, 422) << a.body;
    const JsonValue detail = at(a.json, {"detail"});
    ASSERT_TRUE(detail.is_array() && !detail.empty()) << a.body;
    // Indexing detail[0] relies on the check above that detail is a non-empty array.
    EXPECT_EQ(textfmt::WriteJson(detail[0]["loc"]), c.loc);
    if (c.msg != nullptr) {
      EXPECT_EQ(detail[0]["msg"], c.msg);
    }
  }
}

// With --auto-approve 2, the device login stays pending for exactly two polls and is approved on
// the third. Later polls keep returning the same token, and that token authorises a session start.
TEST(DevServiceDeviceLogin, IsApprovedAfterTheGivenNumberOfPolls) {
  // No data directory is given, and the service receives the extra arguments --auto-approve 2.
  auto service = StandIn::Start({{}, {"--auto-approve", "2"}});
  ASSERT_TRUE(service.ok()) << service.error().Message();
  httplib::Client client((*service)->url());
  auto started = client.Post("/v1/auth/cli/start", "{}", "application/json");
  ASSERT_TRUE(started && started->status == 200);
  const JsonValue answer = *textfmt::ParseJson(started->body);
  EXPECT_TRUE(std::regex_match(answer["user_code"].get<std::string>(),
                               std::regex("[A-Z]{4}-[A-Z]{4}")));
  // The approval URL is built from the service's own address.
  EXPECT_EQ(answer["verification_url"], (*service)->url() + "/cli/approve");
  const std::string poll = "/v1/auth/cli/poll/" + answer["device_code"].get<std::string>();

  for (int i = 0; i < 2; ++i) {
    auto pending = client.Get(poll);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->body, R"({"status":"pending"})");
  }
  auto approved = client.Get(poll);
  ASSERT_TRUE(approved && approved->status == 200);
  const JsonValue login = *textfmt::ParseJson(approved->body);
  EXPECT_EQ(login["status"], "approved");
  EXPECT_EQ(login["user"]["email"], "learner@tarvik.local");
  const std::string token = login["token"].get<std::string>();

  // A poll after approval answers again with the same token rather than rejecting the code.
  auto again = client.Get(poll);
  ASSERT_TRUE(again);
  EXPECT_EQ((*textfmt::ParseJson(again->body))["token"], token);
  auto session = client.Post("/v1/sessions/start", {{"Authorization", "Bearer " + token}},
                             R"({"mission_id":"m001","stack":"python"})", "application/json");
  ASSERT_TRUE(session);
  EXPECT_EQ(session->status, 200) << session->body;
}

// Without auto-approve, the code stays pending however often it is polled, until the form on the
// approval page is posted.
TEST_F(DevService, DeviceLoginIsApprovedFromTheApprovalPage) {
  const Answer started = call("POST", "/v1/auth/cli/start", "{}");
  const std::string code = started.text("user_code");
  const std::string poll = "/v1/auth/cli/poll/" + started.text("device_code");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(call("GET", poll).text("status"), "pending");

  const Answer page = call("GET", "/cli/approve?code=" + code);
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr(code));
  EXPECT_THAT(page.body, HasSubstr(R"(<form method="post" action="/cli/approve">)"));
  // An unknown code gets 404, and a code containing markup must not come back as a raw script tag.
  EXPECT_EQ(call("GET", "/cli/approve?code=ZZZZ-ZZZZ").status, 404);
  EXPECT_THAT(call("GET", "/cli/approve?code=%3Cscript%3E").body, ::testing::Not(HasSubstr("<script>")));

  // Approval is posted as a URL-encoded form rather than JSON, so the test posts through client_
  // directly instead of call().
  auto approved = client_->Post("/cli/approve", "code=" + code, "application/x-www-form-urlencoded");
  ASSERT_TRUE(approved);
  EXPECT_EQ(approved->status, 200);
  EXPECT_THAT(approved->body, HasSubstr("Login approved"));
  const Answer polled = call("GET", poll);
  EXPECT_EQ(polled.text("status"), "approved");
  EXPECT_FALSE(polled.text("token").empty());
}

// Questions go to the product owner persona by default, and role_slot picks another one. Answers
// depend on the question, and a general question still gets an answer pointing at the tests.
// asked_via and asked_by are echoed back.
TEST_F(DevService, AskAnswersAsTheMissionsPersonas) {
  token_ = login();
  const Answer started = startSession();
  const std::string ask = "/v1/sessions/" + started.text("session_id") + "/ask";

  const Answer byDefault = post(ask, {{"question", "Which customers are affected?"},
                                      {"asked_via", "cli"},
                                      {"asked_by", "agent"},
                                      {"asked_by_signals", {"no-tty"}}});
  ASSERT_EQ(byDefault.status, 200) << byDefault.body;
  EXPECT_THAT(byDefault.text("qa_id"), ::testing::StartsWith("qa_"));
  EXPECT_EQ(byDefault.text("role_slot"), "product_owner");
  EXPECT_EQ(byDefault.text("persona_name"), "Maya Lindqvist");
  EXPECT_EQ(byDefault.text("persona_title"), "Product Owner, Customer Portal");
  EXPECT_EQ(byDefault.text("skin"), "enterprise");
  EXPECT_EQ(byDefault.text("question"), "Which customers are affected?");
  EXPECT_THAT(byDefault.text("answer"), HasSubstr("23 or 47 orders"));
  EXPECT_EQ(byDefault.text("asked_via"), "cli");
  EXPECT_EQ(byDefault.text("asked_by"), "agent");

  const Answer lead = post(ask, {{"question", "Why are the tests green?"},
                                 {"role_slot", "tech_lead"},
                                 {"asked_via", "cli"},
                                 {"asked_by", "human"},
                                 {"asked_by_signals", JsonValue::array()}});
  EXPECT_EQ(lead.text("persona_name"), "Dev Okafor");
  EXPECT_THAT(lead.text("answer"), HasSubstr("exact multiples of the page size"));
  EXPECT_THAT(post(ask, {{"question", "Anything else?"}, {"role_slot", "tech_lead"}}).text("answer"),
              HasSubstr("start from the tests"));
}

// Without a level, each hint is one past the progression reached so far, capped at 3. An explicit
// level returns that hint without moving the progression back. The steps trace 1, 2, an asked-for
// 1, then 3 and 3 again, giving three distinct texts.
TEST_F(DevService, HintGivesTheNextLevelUnlessOneIsAsked) {
  token_ = login();
  const std::string hint = "/v1/sessions/" + startSession().text("session_id") + "/hint";
  struct Step {
    const char* body;
    std::int64_t level;
  };
  const Step steps[] = {{"{}", 1}, {"{}", 2}, {R"({"level":1})", 1}, {"{}", 3}, {"{}", 3}};
  std::set<std::string> texts;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.body);
    const Answer a = call("POST", hint, step.body);
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.json["level"], step.level);
    EXPECT_FALSE(a.text("text").empty());
    texts.insert(a.text("text"));
  }
  EXPECT_EQ(texts.size(), 3u);
}

// A correct fix with a transcript scores above 80, uncapped, with only info findings. A
// README-only change is capped at 40 or below, flags the untouched planted line, and marks AI
// collaboration as lacking a transcript.
TEST_F(DevService, ReportReflectsWhatWasSubmitted) {
  token_ = login();
  const Answer started = startSession();
  const std::string session = started.text("session_id");
  // This single question is what the report's "Asked 1 question" claim counts.
  post("/v1/sessions/" + session + "/ask", {{"question", "When is the deadline?"}});

  const Answer good = submit(session, kFixPatch, kRootCause,
                             {{{"agent", "claude-code"},
                               {"format", "jsonl"},
                               {"consent", true},
                               {"redaction_previewed", true},
                               {"content", "{\"role\":\"user\"}\n"}}});
  ASSERT_EQ(good.status, 200) << good.body;
  EXPECT_EQ(good.text("status"), "queued");
  EXPECT_THAT(good.text("job_id"), ::testing::StartsWith("job_"));
  // The submission answer lists three debrief questions, the last numbered 3.
  ASSERT_EQ(good.json["debrief_questions"].size(), 3u);
  EXPECT_EQ(good.json["debrief_questions"][2]["number"], 3);
  const Answer poor = submit(session, kReadmePatch, "# Solution\n\nChanged the title.",
                             JsonValue::array());
  ASSERT_EQ(poor.status, 200) << poor.body;

  const Answer goodReport = call("GET", "/v1/submissions/" + good.text("submission_id") + "/report");
  ASSERT_EQ(goodReport.status, 200) << goodReport.body;
  EXPECT_EQ(goodReport.text("submission_id"), good.text("submission_id"));
  EXPECT_EQ(goodReport.text("instance_id"), started.text("instance_id"));
  EXPECT_EQ(goodReport.text("mode"), "practice");
  EXPECT_EQ(at(goodReport.json, {"headline", "capped"}), false);
  EXPECT_GT(at(goodReport.json, {"headline", "score"}).get<double>(), 80);
  for (const JsonValue& finding : goodReport.json["findings"]) EXPECT_EQ(finding["severity"], "info");
  EXPECT_THAT(goodReport.body, HasSubstr(R"("claim":"Asked 1 question before submitting.")"));
  EXPECT_THAT(goodReport.body, ::testing::Not(HasSubstr("no_transcript")));

  const Answer poorReport = call("GET", "/v1/submissions/" + poor.text("submission_id") + "/report");
  ASSERT_EQ(poorReport.status, 200) << poorReport.body;
  EXPECT_EQ(at(poorReport.json, {"headline", "capped"}), true);
  EXPECT_LE(at(poorReport.json, {"headline", "score"}).get<double>(), 40);
  EXPECT_THAT(poorReport.body,
              HasSubstr(R"({"title":"Defect not fixed","claim":"The patch leaves )"
                        R"(orderdesk/pagination.py line 8, where the defect was planted, )"
                        R"(unchanged.","severity":"high"})"));
  EXPECT_THAT(poorReport.body,
              HasSubstr(R"({"criterion":"AI collaboration","reason":"no_transcript"})"));
}

// A report stays provisional until a debrief is posted. The stored submission then holds the
// patch, write-up and activity log, plus the debrief answers in the order they were sent.
TEST_F(DevService, DebriefIsRecordedWithTheWholeSubmission) {
  token_ = login();
  const std::string session = startSession().text("session_id");
  const std::string id =
      submit(session, kFixPatch, kRootCause, JsonValue::array()).text("submission_id");
  const std::string report = "/v1/submissions/" + id + "/report";
  EXPECT_EQ(at(call("GET", report).json, {"headline", "provisional"}), true);

  const Answer debrief = call("POST", "/v1/submissions/" + id + "/debrief",
                              R"({"answers":[{"question_number":1,"answer":"Floor division"},)"
                              R"({"question_number":3,"answer":"Test boundaries"}]})");
  ASSERT_EQ(debrief.status, 200) << debrief.body;
  EXPECT_EQ(debrief.body,
            R"({"status":"recorded","submission_id":")" + id + R"(","answers_recorded":2})");
  EXPECT_EQ(at(call("GET", report).json, {"headline", "provisional"}), false);

  // Reads the service's storage directly, at dataDir/submissions/<id>.json.
  auto stored = base::ReadFile(service_->dataDir() / "submissions" / (id + ".json"));
  ASSERT_TRUE(stored.ok()) << stored.error().Message();
  const JsonValue saved = *textfmt::ParseJson(*stored);
  EXPECT_EQ(saved["patch"], kFixPatch);
  EXPECT_EQ(saved["solution_md"], kRootCause);
  EXPECT_EQ(saved["sim_activity_log"]["content"], "{}\n");
  EXPECT_EQ(saved["debrief_answers"][1]["answer"], "Test boundaries");
}

TEST_F(DevService, RecordsEachRequestItReceived) {
  token_ = login();
  const std::string session = startSession().text("session_id");
  call("POST", "/v1/sessions/" + session + "/hint", R"({"level":2})");
  call("GET", "/v1/sessions/" + session);

  const std::vector<testing::RecordedRequest> requests = service_->Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].target, "/v1/auth/dev-login");
  EXPECT_EQ(requests[0].Header("authorization"), "");
  const testing::RecordedRequest& hint = requests[2];
  EXPECT_EQ(hint.method, "POST");
  EXPECT_EQ(hint.target, "/v1/sessions/" + session + "/hint");
  EXPECT_EQ(hint.body, R"({"level":2})");
  EXPECT_EQ(hint.Header("authorization"), "Bearer " + token_);
  EXPECT_EQ(hint.Header("content-type"), "application/json");
  EXPECT_EQ(requests[3].method, "GET");
  EXPECT_EQ(requests[3].body, "");
  EXPECT_EQ(requests[3].Header("content-type"), "");
  ASSERT_TRUE(service_->Stop().ok());  // log lines follow the answers they describe
  EXPECT_THAT(service_->Log(), HasSubstr("POST /v1/sessions/" + session + "/hint 200\n"));
}

// State written to a data directory by one service process is read back by a second one. The
// token, session, bundle digest, submission report and a still-pending device code all survive the
// restart.
TEST(DevServiceRestart, KeepsUsersSessionsAndSubmissions) {
  testing::ScopedTempDir data;
  std::string token, session, sha, submission, deviceCode;
  {
    auto first = StandIn::Start({data.path(), {}});
    ASSERT_TRUE(first.ok()) << first.error().Message();
    httplib::Client client((*first)->url());
    auto login = client.Post("/v1/auth/dev-login", R"({"email":"ann@example.com"})",
                             "application/json");
    ASSERT_TRUE(login);
    token = (*textfmt::ParseJson(login->body))["token"];
    const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
    auto started = client.Post("/v1/sessions/start", auth, R"({"mission_id":"m001","stack":"python"})",
                               "application/json");
    ASSERT_TRUE(started);
    const JsonValue s = *textfmt::ParseJson(started->body);
    session = s["session_id"];
    sha = s["bundle"]["sha256"];
    auto submitted = client.Post("/v1/submissions", auth,
                                 textfmt::WriteJson({{"session_id", session}, {"patch", kFixPatch}}),
                                 "application/json");
    ASSERT_TRUE(submitted);
    submission = (*textfmt::ParseJson(submitted->body))["submission_id"];
    auto device = client.Post("/v1/auth/cli/start", "{}", "application/json");
    ASSERT_TRUE(device);
    deviceCode = (*textfmt::ParseJson(device->body))["device_code"];
    // Stops the first process before the second starts on the same data directory, and prints its
    // log if stopping fails.
    ASSERT_TRUE((*first)->Stop().ok()) << (*first)->Log();
  }

  auto second = StandIn::Start({data.path(), {}});
  ASSERT_TRUE(second.ok()) << second.error().Message();
  httplib::Client client((*second)->url());
  const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
  auto details = client.Get("/v1/sessions/" + session, auth);
  ASSERT_TRUE(details);
  EXPECT_EQ(details->status, 200) << details->body;
  auto bundle = client.Get("/v1/sessions/" + session + "/bundle", auth);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->get_header_value("X-Content-SHA256"), sha);
  auto report = client.Get("/v1/submissions/" + submission + "/report", auth);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->status, 200) << report->body;
  auto poll = client.Get("/v1/auth/cli/poll/" + deviceCode);
  ASSERT_TRUE(poll);
  EXPECT_EQ(poll->body, R"({"status":"pending"})");
}

// A missions directory that does not exist stops startup with an error that names the failed
// listing.
TEST(DevServiceStartup, FailsWithTheReasonWhenMissionsAreMissing) {
  testing::ScopedTempDir dir;
  auto service = StandIn::Start({{}, {"--missions", (dir.path() / "none").string()}});
  ASSERT_FALSE(service.ok());
  EXPECT_THAT(service.error().Message(), HasSubstr("list missions"));
}

}  // namespace
}  // namespace tarvik::devservice
