/*
 * Runs the API client against an in-process LocalServer that records every request, and checks
 * what the service receives (method, target, body and the exact header set), how statuses and
 * bodies turn into results or error texts, gzip decoding, transport and timeout failures, redirect
 * handling and the slow-request notice. Each test registers handlers with On before Start, builds
 * a client with NewClient(base URL, token, notice stream), makes calls, then compares them against
 * Requests(). Table-driven tests wrap each case in SCOPED_TRACE so a failure names its case.
 */
#include "api/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <sstream>

#include "local_server.h"

namespace tarvik::api {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// Sets the status before the content; the status defaults to 200 and the type is always JSON.
void replyJson(httplib::Response& res, const std::string& body, int status = 200) {
  res.status = status;
  res.set_content(body, "application/json");
}

// ---- requests as the service sees them ----

TEST(Client, GetWithoutTokenSendsOnlyTheLibraryHeaders) {
  LocalServer server;
  server.On("/v1/sessions/abc", [](const auto&, auto& res) { replyJson(res, "{}"); });
  server.Start();
  // The base URL carries three trailing slashes, and the next line expects all of them stripped;
  // the empty token means no Authorization header should appear.
  Client client = NewClient(server.Url() + "///", "", nullptr);

  EXPECT_EQ(client.BaseURL, server.Url());
  ASSERT_TRUE(client.GetSession("abc").ok());

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/v1/sessions/abc");
  EXPECT_EQ(requests[0].body, "");
  // ReceivedRequest.headers is a std::map, so ElementsAre sees the names in sorted order and pins
  // the complete set: a bodiless GET sends no Content-Type, no Content-Length and no
  // Authorization.
  EXPECT_THAT(requests[0].headers,
              ElementsAre(Pair("Accept-Encoding", HasSubstr("gzip")),
                          Pair("Host", "127.0.0.1:" + std::to_string(server.Port())),
                          Pair("User-Agent", "tarvik/0.3.1")));
}

TEST(Client, PostCarriesTypeLengthAndBearerButNoExpect) {
  LocalServer server;
  server.On("/v1/submissions", [](const auto&, auto& res) { replyJson(res, "{}", 201); });
  server.Start();
  Client client = NewClient(server.Url(), "tok-1", nullptr);

  // Large bodies are where HTTP libraries like to ask for "100-continue" first.
  CreateSubmissionRequest request;
  // 2 << 20 is 2,097,152 bytes of 'x', large enough to matter for the check on the next assertion.
  request.Patch.assign(2 << 20, 'x');
  ASSERT_TRUE(client.Submit(request).ok());

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  // Because ElementsAre lists every header, no Expect header may appear; Content-Length must match
  // the body the server actually recorded, and Host is matched with a wildcard.
  EXPECT_THAT(requests[0].headers,
              ElementsAre(Pair("Accept-Encoding", HasSubstr("gzip")),
                          Pair("Authorization", "Bearer tok-1"),
                          Pair("Content-Length", std::to_string(requests[0].body.size())),
                          Pair("Content-Type", "application/json"), Pair("Host", ::testing::_),
                          Pair("User-Agent", "tarvik/0.3.1")));
}

TEST(Client, OperationsSendTheirPathsAndBodies) {
  LocalServer server;
  // A catch-all pattern, so every operation below reaches the same recording handler.
  server.On(".*", [](const auto&, auto& res) { replyJson(res, "{}"); });
  server.Start();
  Client client = NewClient(server.Url(), "t", nullptr);

  struct Case {
    const char* name;
    std::function<bool()> call;
    const char* method;
    const char* target;
    const char* body;
  };
  const Case cases[] = {
      {"dev login keys email then name",
       [&] { return client.DevLogin("a@b.io", "Ann <Ops>").ok(); }, "POST", "/v1/auth/dev-login",
       R"({"email":"a@b.io","name":"Ann \u003cOps\u003e"})"},
      {"device login start sends an empty object", [&] { return client.StartCLILogin().ok(); },
       "POST", "/v1/auth/cli/start", "{}"},
      {"device login poll has no body", [&] { return client.PollCLILogin("dc-1").ok(); }, "GET",
       "/v1/auth/cli/poll/dc-1", ""},
      {"start session",
       [&] { return client.StartSession({"m1", "go", "junior", "acme", "solo"}).ok(); }, "POST",
       "/v1/sessions/start",
       R"({"mission_id":"m1","stack":"go","level":"junior","skin":"acme","mode":"solo"})"},
      {"ask without role slot and with empty signals",
       [&] { return client.Ask("s1", {"Why?", "", "cli", "human", std::vector<std::string>{}}).ok(); },
       "POST", "/v1/sessions/s1/ask",
       R"({"question":"Why?","asked_via":"cli","asked_by":"human","asked_by_signals":[]})"},
      {"hint without level", [&] { return client.Hint("s1", std::nullopt).ok(); }, "POST",
       "/v1/sessions/s1/hint", "{}"},
      {"hint with level", [&] { return client.Hint("s1", 2).ok(); }, "POST",
       "/v1/sessions/s1/hint", R"({"level":2})"},
      {"debrief wraps answers",
       [&] { return client.SubmitDebrief("sub-9", {{1, "yes"}, {2, "a\tb"}}).ok(); }, "POST",
       "/v1/submissions/sub-9/debrief",
       R"({"answers":[{"question_number":1,"answer":"yes"},{"question_number":2,"answer":"a\tb"}]})"},
      {"report", [&] { return client.GetReport("sub-9").ok(); }, "GET",
       "/v1/submissions/sub-9/report", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counting the requests before each call lets the loop demand exactly one new request per
    // operation.
    const std::size_t before = server.Requests().size();
    ASSERT_TRUE(c.call());
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().method, c.method);
    EXPECT_EQ(requests.back().target, c.target);
    EXPECT_EQ(requests.back().body, c.body);
    // Content-Type is sent only when there is a body; "{}" counts as a body, but "" does not.
    EXPECT_EQ(requests.back().headers.count("Content-Type"), std::string(c.body).empty() ? 0u : 1u);
  }
}

TEST(Client, IdentifiersStayOnePathSegment) {
  LocalServer server;
  server.On(".*", [](const auto&, auto& res) { replyJson(res, "{}"); });
  server.Start();
  Client client = NewClient(server.Url(), "", nullptr);

  struct Case {
    const char* id;
    const char* target;
  };
  // Unreserved characters (- _ . ~) pass through unchanged, while '/', '?', '#', '%' and space are
  // percent-encoded. Lone "." and ".." have their dots encoded as %2E so they cannot act as dot
  // segments, and non-ASCII bytes become %XX with capital hex.
  const Case cases[] = {
      {"sess_01HX-a.b~c", "/v1/sessions/sess_01HX-a.b~c"},
      {"../../admin", "/v1/sessions/..%2F..%2Fadmin"},
      {"..", "/v1/sessions/%2E%2E"},
      {".", "/v1/sessions/%2E"},
      {"a?b#c", "/v1/sessions/a%3Fb%23c"},
      {"100% sure", "/v1/sessions/100%25%20sure"},
      {"\xc3\xa9t\xc3\xa9", "/v1/sessions/%C3%A9t%C3%A9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(client.GetSession(c.id).ok());
    EXPECT_EQ(server.Requests().back().target, c.target);
  }
}

// ---- answers ----

TEST(Client, SuccessStatusesAndEmptyAnswers) {
  LocalServer server;
  server.On("/v1/sessions/created", [](const auto&, auto& res) {
    // A 201 status counts as success, and its body is decoded like a 200.
    replyJson(res, R"({"briefing":{"title":"T"}})", 201);
  });
  // A JSON null decodes to an empty record, so Briefing stays absent.
  server.On("/v1/sessions/null", [](const auto&, auto& res) { replyJson(res, "null"); });
  // A 204 with no body is an error, because empty text does not decode; the message below names
  // the path.
  server.On("/v1/sessions/nothing", [](const auto&, auto& res) { res.status = 204; });
  server.On("/v1/submissions/null/report", [](const auto&, auto& res) { replyJson(res, "null"); });
  // A report must be an object; a null gives an empty object, but a list fails to decode.
  server.On("/v1/submissions/list/report", [](const auto&, auto& res) { replyJson(res, "[1]"); });
  server.Start();
  Client client = NewClient(server.Url(), "", nullptr);

  auto created = client.GetSession("created");
  ASSERT_TRUE(created.ok()) << created.error().Message();
  ASSERT_TRUE(created->Briefing.has_value());
  EXPECT_EQ(created->Briefing->Title, "T");

  auto null = client.GetSession("null");
  ASSERT_TRUE(null.ok());
  EXPECT_FALSE(null->Briefing.has_value());

  auto nothing = client.GetSession("nothing");
  ASSERT_FALSE(nothing.ok());
  EXPECT_THAT(nothing.error().Message(), StartsWith("decode response from /v1/sessions/nothing: "));

  auto emptyReport = client.GetReport("null");
  ASSERT_TRUE(emptyReport.ok());
  EXPECT_EQ(*emptyReport, JsonValue::object());

  auto listReport = client.GetReport("list");
  ASSERT_FALSE(listReport.ok());
  EXPECT_THAT(listReport.error().Message(),
              StartsWith("decode response from /v1/submissions/list/report: "));
}

TEST(Client, ServiceErrorsBecomeApiTexts) {
  struct Case {
    const char* name;
    int status;
    const char* body;
    const char* contentType;
    const char* want;
  };
  // A string detail is used as is. Other detail values are printed in a plain form: a list appears
  // as [map[...]] and 1e6 as 1e+06. The key "Detail" is also accepted. A null or missing detail,
  // or a body that is not an object, falls back to the whole body with surrounding blanks trimmed,
  // and a 302 without a Location header is reported as an answer rather than followed.
  const Case cases[] = {
      {"detail text", 404, R"({"detail":"Session not found"})", "application/json",
       "API 404: Session not found"},
      {"detail list in plain form", 422,
       R"({"detail":[{"loc":["body","level"],"msg":"field required"}]})", "application/json",
       "API 422: [map[loc:[body level] msg:field required]]"},
      {"detail number", 429, R"({"detail":1e6})", "application/json", "API 429: 1e+06"},
      {"detail key in other case", 401, R"({"Detail":"token expired"})", "application/json",
       "API 401: token expired"},
      {"null detail gives the body", 502, R"({"detail":null})", "application/json",
       R"(API 502: {"detail":null})"},
      {"no detail gives the whole body", 400, R"( {"error":"bad"} )", "application/json",
       R"(API 400: {"error":"bad"})"},
      {"plain text body trimmed", 500, "Internal Server Error\n", "text/plain",
       "API 500: Internal Server Error"},
      {"not an object", 503, R"(["detail"])", "application/json", R"(API 503: ["detail"])"},
      {"redirect without location is an answer", 302, "moved", "text/plain", "API 302: moved"},
  };
  LocalServer server;
  // Shared with the handler, and set before each call so the handler replies with that case's
  // status, body and type.
  const Case* current = nullptr;
  server.On("/v1/sessions/s", [&](const auto&, auto& res) {
    res.status = current->status;
    res.set_content(current->body, current->contentType);
  });
  server.Start();
  Client client = NewClient(server.Url(), "", nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    current = &c;
    auto result = client.GetSession("s");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().Message(), c.want);
    // Besides the text, the error exposes the status as a typed HttpStatus whose code matches the
    // server's.
    ASSERT_NE(result.error().As<HttpStatus>(), nullptr);
    EXPECT_EQ(result.error().As<HttpStatus>()->code, c.status);
  }
}

TEST(Client, DecodeFailuresNameThePath) {
  LocalServer server;
  server.On("/v1/sessions/s1/hint", [](const auto&, auto& res) {
    // 2.0 for an integer field is rejected even though its value is whole, so the otherwise valid
    // answer fails to decode.
    replyJson(res, R"({"level":2.0,"text":"x"})");
  });
  server.On("/v1/sessions/bad", [](const auto&, auto& res) { replyJson(res, "not json"); });
  server.Start();
  Client client = NewClient(server.Url(), "", nullptr);

  auto hint = client.Hint("s1", std::nullopt);
  ASSERT_FALSE(hint.ok());
  EXPECT_THAT(hint.error().Message(), StartsWith("decode response from /v1/sessions/s1/hint: "));

  auto session = client.GetSession("bad");
  ASSERT_FALSE(session.ok());
  EXPECT_THAT(session.error().Message(), StartsWith("decode response from /v1/sessions/bad: "));
}

// Builds a gzip body in one shot with zlib. EXPECT is used rather than ASSERT because ASSERT can
// only return from a void function.
std::string gzip(const std::string& text) {
  z_stream stream{};
  // windowBits 15 + 16 selects the gzip wrapper instead of the zlib one, with memory level 8.
  EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8,
                         Z_DEFAULT_STRATEGY),
            Z_OK);
  // deflateBound sizes the buffer so that a single deflate call with Z_FINISH can finish the
  // stream and return Z_STREAM_END; the string is then cut down to total_out.
  std::string out(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST(Client, CompressedAnswersAreDecompressed) {
  LocalServer server;
  server.On("/v1/sessions/s1/hint", [](const auto&, auto& res) {
    // The header is set by hand over bytes that are already compressed, so the client must do the
    // decompression itself.
    res.set_header("Content-Encoding", "gzip");
    // A type the server would not compress on its own, so this stays one layer.
    res.set_content(gzip(R"({"level":3,"text":"Look at the retry loop."})"),
                    "application/octet-stream");
  });
  server.Start();
  Client client = NewClient(server.Url(), "", nullptr);

  auto hint = client.Hint("s1", std::nullopt);
  ASSERT_TRUE(hint.ok()) << hint.error().Message();
  EXPECT_EQ(hint->Level, 3);
  EXPECT_EQ(hint->Text, "Look at the retry loop.");
}

// ---- transport failures ----

TEST(Client, TransportFailuresNameMethodAndPath) {
  // Port 1 on loopback is expected to refuse the connection; transport errors are prefixed with
  // the method and path.
  Client refused = NewClient("http://127.0.0.1:1", "", nullptr);
  auto result = refused.GetSession("abc");
  ASSERT_FALSE(result.ok());
  EXPECT_THAT(result.error().Message(), StartsWith("http GET /v1/sessions/abc: "));

  // Without a scheme, the failure comes when the request is sent, so it takes the transport prefix
  // rather than the parse one.
  Client noScheme = NewClient("127.0.0.1.example", "", nullptr);
  auto noSchemeResult = noScheme.StartCLILogin();
  ASSERT_FALSE(noSchemeResult.ok());
  EXPECT_THAT(noSchemeResult.error().Message(), StartsWith("http POST /v1/auth/cli/start: "));

  // The DEL byte is rejected while the request is being built, and the message quotes the full URL
  // with the byte escaped as \x7f.
  Client control = NewClient("http://127.0.0.1:1\x7f", "", nullptr);
  auto controlResult = control.GetSession("abc");
  ASSERT_FALSE(controlResult.ok());
  EXPECT_EQ(controlResult.error().Message(),
            "create request: parse \"http://127.0.0.1:1\\x7f/v1/sessions/abc\": invalid control "
            "character in URL");

  // A port that is not a number also fails while the request is being built, before any
  // connection.
  Client badPort = NewClient("http://127.0.0.1:port", "", nullptr);
  auto badPortResult = badPort.GetSession("abc");
  ASSERT_FALSE(badPortResult.ok());
  EXPECT_THAT(badPortResult.error().Message(), StartsWith("create request: parse "));
}

TEST(Client, TimeoutCoversHeadersAndBody) {
  LocalServer server;
  server.On("/v1/sessions/slow-headers", [](const auto&, auto& res) {
    std::this_thread::sleep_for(400ms);
    replyJson(res, "{}");
  });
  server.On("/v1/sessions/slow-body", [](const auto&, auto& res) {
    // Headers and the first byte go out at once, and the pause comes after that, so the failure
    // happens while the body is being read.
    res.set_chunked_content_provider("application/json", [](std::size_t, httplib::DataSink& sink) {
      sink.write("{", 1);
      std::this_thread::sleep_for(400ms);
      sink.write("}", 1);
      sink.done();
      return true;
    });
  });
  server.Start();
  Client client = NewClient(server.Url(), "", nullptr);
  // Timeout limits the whole exchange: the server waits 400ms before sending headers, and the body
  // pauses 400ms mid-stream, both past this 150ms limit.
  client.Timeout = 150ms;

  auto headers = client.GetSession("slow-headers");
  ASSERT_FALSE(headers.ok());
  EXPECT_THAT(headers.error().Message(), StartsWith("http GET /v1/sessions/slow-headers: "));

  auto body = client.GetSession("slow-body");
  ASSERT_FALSE(body.ok());
  // A stall in the body is reported with "read response: " rather than the transport prefix used
  // for the headers.
  EXPECT_THAT(body.error().Message(), StartsWith("read response: "));
}

// ---- redirects ----

// Serves /hop/<n>, which redirects to /hop/<n-1> until /hop/0 answers 200.
void serveHops(LocalServer& server) {
  server.On(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    // The captured number n is how many more redirects follow; /hop/0 is the only path that
    // answers with content.
    const int n = std::stoi(req.matches[1]);
    if (n == 0) {
      res.set_content("bundle", "application/octet-stream");
      return;
    }
    res.set_redirect("/hop/" + std::to_string(n - 1), 302);
  });
}

// /hop/9 takes nine redirects and is served on the tenth request. /hop/10 would need a tenth
// redirect, which the client refuses, and the error carries the DownloadBundle prefix.
TEST(Client, FollowsNineRedirectsAndStopsAtTheTenth) {
  LocalServer server;
  serveHops(server);
  server.Start();
  Client client = NewClient(server.Url(), "", nullptr);

  auto nine = client.DownloadBundle("/hop/9", "");
  ASSERT_TRUE(nine.ok()) << nine.error().Message();
  EXPECT_EQ(nine->bytes, "bundle");

  auto ten = client.DownloadBundle("/hop/10", "");
  ASSERT_FALSE(ten.ok());
  EXPECT_THAT(ten.error().Message(), StartsWith("download bundle: "));
  EXPECT_THAT(ten.error().Message(), HasSubstr("stopped after 10 redirects"));
}

TEST(Client, BearerStaysWithTheFirstHostAndItsSubdomains) {
  LocalServer server;
  // Three host names for the same server, so one server can answer while the client sees different
  // hosts; the test relies on each of them reaching this server.
  const std::string localhost = server.Url("localhost");
  const std::string loopback = server.Url("127.0.0.1");
  const std::string subdomain = server.Url("api.localhost");
  // Maps each starting path to the absolute URL that its 301 redirect points to; unmapped paths
  // answer {}.
  std::map<std::string, std::string> next = {
      {"/v1/sessions/same", localhost + "/v1/sessions/end"},
      {"/v1/sessions/sub", subdomain + "/v1/sessions/end"},
      {"/v1/sessions/away", loopback + "/v1/sessions/end"},
      {"/v1/sessions/away-and-back", loopback + "/v1/sessions/back"},
      {"/v1/sessions/back", localhost + "/v1/sessions/end"},
  };
  server.On("/v1/sessions/.*", [&](const httplib::Request& req, httplib::Response& res) {
    if (auto it = next.find(req.path); it != next.end()) {
      res.set_redirect(it->second, 301);
      return;
    }
    replyJson(res, "{}");
  });
  server.Start();
  Client client = NewClient(localhost, "secret", nullptr);

  struct Case {
    const char* id;
    bool bearerAtEnd;
  };
  const Case cases[] = {
      {"same", true},
      {"sub", true},
      {"away", false},
      // Once dropped, the header does not come back for the rest of the chain.
      {"away-and-back", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(client.GetSession(c.id).ok());
    const auto requests = server.Requests();
    EXPECT_EQ(requests.back().target, "/v1/sessions/end");
    // Only the final request, to /end, is checked, so this test covers where the header ends up,
    // not each hop along the way.
    EXPECT_EQ(requests.back().headers.count("Authorization"), c.bearerAtEnd ? 1u : 0u);
  }
}

TEST(Client, RedirectsChangeMethodLikeBrowsers) {
  struct Case {
    int status;
    const char* method;
    const char* body;
  };
  // After a POST, 301, 302 and 303 are re-sent as a GET with no body and no Content-Type, while
  // 307 and 308 repeat the POST with the same body.
  const Case cases[] = {
      {301, "GET", ""}, {302, "GET", ""}, {303, "GET", ""},
      {307, "POST", R"({"level":1})"}, {308, "POST", R"({"level":1})"},
  };
  LocalServer server;
  // Read by the handler at request time; the loop sets it before each call.
  int status = 0;
  server.On("/v1/sessions/s1/hint", [&](const auto&, auto& res) {
    res.set_redirect("/v1/sessions/s2/hint", status);
  });
  server.On("/v1/sessions/s2/hint", [](const auto&, auto& res) { replyJson(res, "{}"); });
  server.Start();
  Client client = NewClient(server.Url(), "", nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    status = c.status;
    ASSERT_TRUE(client.Hint("s1", 1).ok());
    const ReceivedRequest last = server.Requests().back();
    EXPECT_EQ(last.target, "/v1/sessions/s2/hint");
    EXPECT_EQ(last.method, c.method);
    EXPECT_EQ(last.body, c.body);
    EXPECT_EQ(last.headers.count("Content-Type"), std::string(c.body).empty() ? 0u : 1u);
  }
}

// ---- the slow-request notice ----

TEST(Client, SlowHeadersPrintTheNoticeOncePerClient) {
  LocalServer server;
  server.On("/v1/sessions/.*", [](const auto&, auto& res) {
    std::this_thread::sleep_for(300ms);
    replyJson(res, "{}");
  });
  server.Start();
  std::ostringstream notice;
  // The notice is written to the given stream. Because the base URL ends in a slash, the expected
  // text also shows that the notice names host:port without the scheme or slash.
  Client client = NewClient(server.Url() + "/", "", &notice);
  // Each reply takes 300ms, past the 100ms threshold, yet the two slow calls print only one
  // notice.
  client.SlowAfter = 100ms;

  ASSERT_TRUE(client.GetSession("a").ok());
  ASSERT_TRUE(client.GetSession("b").ok());
  EXPECT_EQ(notice.str(), "Waiting for 127.0.0.1:" + std::to_string(server.Port()) +
                              " (it may be starting up; this can take a minute)...\n");
}

// The notice depends only on how long the headers take: here they arrive at once and the body is
// delayed 300ms, so nothing is printed.
TEST(Client, SlowBodyAfterTimelyHeadersPrintsNothing) {
  LocalServer server;
  server.On("/v1/sessions/a", [](const auto&, auto& res) {
    res.set_chunked_content_provider("application/json", [](std::size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(300ms);
      sink.write("{}", 2);
      sink.done();
      return true;
    });
  });
  server.Start();
  std::ostringstream notice;
  Client client = NewClient(server.Url(), "", &notice);
  client.SlowAfter = 100ms;

  ASSERT_TRUE(client.GetSession("a").ok());
  EXPECT_THAT(notice.str(), IsEmpty());
}

}  // namespace
}  // namespace tarvik::api
