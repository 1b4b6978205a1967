/*
 * Each public method turns one service operation into a single JSON exchange. It escapes
 * identifiers into one path segment and encodes the body; doJSON then adds headers, checks the
 * URL, maps any status outside 200-299 to an "API <status>: ..." error carrying HttpStatus, and
 * hands the body to a decoder that fills the caller's record in place. doRequest arms a one-shot
 * timer around the transport call so a late answer prints a notice. The noticed_ flag is shared
 * with the timer threads and stops the notice from repeating once shown. DownloadBundle skips
 * doJSON so it can verify checksums and keep the token on the service's hosts.
 */
#include "api/client.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "api/http_transport.h"
#include "base/sha256.h"
#include "textfmt/text.h"

namespace tarvik::api {
namespace {

// TARVIK_VERSION must expand to a string literal; it is joined to the prefix at compile time.
constexpr char kUserAgent[] = "tarvik/" TARVIK_VERSION;

// Runs an action once after a delay unless stopped first. Stopping never waits:
// an action that has already begun runs to its end on its own thread, which is
// why everything it touches is owned by that thread or shared by pointer.
class OneShotTimer {
 public:
  OneShotTimer(std::chrono::milliseconds delay, std::function<void()> action)
      : state_(std::make_shared<State>()) {
    try {
      // The thread holds its own references to the shared state and the action, so destroying the
      // timer while the action runs leaves both alive.
      std::thread([state = state_, delay, action = std::move(action)] {
        std::unique_lock lock(state->mutex);
        // wait_for with a predicate returns true only when Stop came first (spurious wakeups are
        // filtered out), which cancels the action; it returns false when the delay ran out.
        if (state->cv.wait_for(lock, delay, [&] { return state->stopped; })) return;
        // The lock is released before the action runs so that Stop, which takes the same mutex,
        // never blocks behind a slow write to the stream.
        lock.unlock();
        action();
      }).detach();
    } catch (const std::system_error&) {
      // Without a thread there is no notice; the request itself goes ahead.
    }
  }
  // A timer that goes out of scope before its delay ends never fires.
  ~OneShotTimer() { Stop(); }
  OneShotTimer(const OneShotTimer&) = delete;
  OneShotTimer& operator=(const OneShotTimer&) = delete;

  void Stop() {
    {
      const std::lock_guard lock(state_->mutex);
      // Setting the flag under the mutex means the waiting thread cannot miss it between checking
      // the predicate and going to sleep.
      state_->stopped = true;
    }
    state_->cv.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    bool stopped = false;
  };
  // Kept alive by both the timer and its detached thread, so it lives until the later of the two
  // is done.
  std::shared_ptr<State> state_;
};

// Identifiers become exactly one path segment, whatever they hold: "/", "?", "#",
// "%" and a whole "." or ".." can neither reach another resource nor add a query.
std::string pathSegment(std::string_view id) {
  // A lone "." or ".." is made only of plain characters and would otherwise pass through
  // unchanged, where it would be read as a path step.
  if (id == ".") return "%2E";
  if (id == "..") return "%2E%2E";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(id.size());
  for (const char c : id) {
    // Only letters, digits and this set pass through. For example "a/b" becomes "a%2Fb", "%"
    // becomes "%25", and "?" becomes "%3F".
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("-._~$&+:=@").find(c) != std::string_view::npos;
    if (plain) {
      out += c;
      continue;
    }
    // Casting to unsigned char makes a high byte such as 0xC3 yield "%C3" and keeps the table
    // index in range.
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

template <class T>
std::string encodeJson(const T& value) {
  std::string out;
  JsonWriter writer(out);
  // Relies on a toJson overload for T being found by lookup.
  toJson(writer, value);
  return out;
}

template <class T>
std::function<base::Status(std::string_view)> decodeInto(T& out) {
  // The decoder keeps a reference to out, so it must be called before the caller's record goes
  // away; every caller uses it within the same doJSON call.
  return [&out](std::string_view body) {
    return textfmt::DecodeJson(body, out,
                               [](const JsonValue& value, T& record) { return fromJson(value, record); });
  };
}

// The answers kept as generic maps: an object, or null for an empty map.
std::function<base::Status(std::string_view)> decodeMap(JsonValue& out) {
  return [&out](std::string_view body) -> base::Status {
    auto parsed = textfmt::ParseJson(body);
    if (!parsed) return parsed.error();
    // A null body leaves out as the caller set it, which is an empty object in both callers, so
    // null reads as {}.
    if (parsed->is_null()) return {};
    // Arrays, strings and numbers are errors and leave out untouched.
    if (auto isObject = textfmt::ExpectObject(*parsed, "map"); !isObject) return isObject;
    out = std::move(*parsed);
    return {};
  };
}

// A service error: the "detail" of a JSON object in its plain form, else the
// whole body as text.
base::Error apiError(int status, std::string_view body) {
  // For example, status 404 with the body {"detail":"no such session"} gives "API 404: " followed
  // by the detail's plain form. A non-JSON body "Not Found\n" gives "API 404: Not Found".
  std::string message = "API " + std::to_string(status) + ": ";
  auto parsed = textfmt::ParseJson(body);
  const JsonValue* detail = parsed && parsed->is_object() ? textfmt::FindMember(*parsed, "detail")
                                                         : nullptr;
  if (detail != nullptr) {
    message += textfmt::PlainForm(*detail);
  } else {
    message += textfmt::TrimSpace(body);
  }
  // The attached HttpStatus lets callers branch on the code without parsing the message.
  return base::Error::WithDetail(std::move(message), HttpStatus{status});
}

}  // namespace

Client::Client() = default;
Client::~Client() = default;
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;

Client NewClient(std::string baseUrl, std::string token, std::ostream* slowNotice) {
  while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
  Client client;
  client.BaseURL = std::move(baseUrl);
  client.Token = std::move(token);
  client.SlowNotice = slowNotice;
  client.transport_ = std::make_unique<HttpTransport>(kUserAgent);
  // Each client starts with its own flag, so the notice can appear once per client.
  client.noticed_ = std::make_shared<std::atomic<bool>>(false);
  return client;
}

base::Result<HttpResponse> Client::doRequest(const HttpRequest& request) {
  // With no notice target, or once the notice has been shown, the request goes out without
  // starting a timer thread.
  if (SlowNotice == nullptr || noticed_->load()) return transport_->Send(request, Timeout);
  // The flag is set before the text is written and checked before a timer is
  // armed; with one request at a time that makes the notice a one-off.
  OneShotTimer timer(SlowAfter, [noticed = noticed_, out = SlowNotice,
                                 host = std::string(UrlHost(request.url))] {
    // The flag, stream pointer and host are captured by value because this may run after doRequest
    // has returned.
    noticed->store(true);
    const std::string text =
        "Waiting for " + host + " (it may be starting up; this can take a minute)...\n";
    out->write(text.data(), static_cast<std::streamsize>(text.size()));
    out->flush();
  });
  // A slow body after timely headers is not a slow start: stop at the headers.
  auto response = transport_->Send(request, Timeout, [&timer] { timer.Stop(); });
  // Also needed when no headers ever arrived (a failed connection), because then the callback
  // never ran; stopping twice is harmless.
  timer.Stop();
  return response;
}

base::Status Client::doJSON(const std::string& method, const std::string& path,
                            std::optional<std::string> body, const BodyDecoder& decode) {
  HttpRequest request;
  request.method = method;
  request.url = BaseURL + path;
  // The URL is checked before anything is sent; control characters are rejected here with "create
  // request: parse ...".
  if (auto valid = CheckUrl(request.url); !valid) return base::Wrap(valid.error(), "create request");
  // Content-Type goes out only with a body; the transport also drops it once a redirect removes
  // the body.
  if (body) request.headers.emplace_back("Content-Type", "application/json");
  if (!Token.empty()) request.headers.emplace_back("Authorization", "Bearer " + Token);
  request.body = std::move(body);

  auto response = doRequest(request);
  // Transport failures read like "http POST /v1/submissions: Post \"<url>\": <cause>".
  if (!response) return base::Wrap(response.error(), "http " + method + " " + path);
  // readError means the final headers arrived but the body transfer failed, so the incomplete body
  // is never decoded.
  if (response->readError) return base::Wrap(*response->readError, "read response");
  const int status = response->status;
  // Redirects are followed by the transport, so a 3xx that still arrives here, such as 304 or a
  // redirect without Location, is reported as an error.
  if (status < 200 || status > 299) return apiError(status, response->body);
  if (!decode) return {};
  if (auto decoded = decode(response->body); !decoded) {
    return base::Wrap(decoded.error(), "decode response from " + path);
  }
  return {};
}

base::Result<DevLoginResponse> Client::DevLogin(const std::string& email, const std::string& name) {
  // Builds {"email":...,"name":...} by hand rather than through a request record.
  std::string body;
  JsonWriter writer(body);
  writer.BeginObject();
  writer.Key("email");
  writer.String(email);
  writer.Key("name");
  writer.String(name);
  writer.EndObject();
  DevLoginResponse out;
  if (auto s = doJSON("POST", "/v1/auth/dev-login", std::move(body), decodeInto(out)); !s) {
    return s.error();
  }
  return out;
}

base::Result<CLIStartResponse> Client::StartCLILogin() {
  CLIStartResponse out;
  // Sends "{}" so the POST carries a JSON body and its Content-Type.
  if (auto s = doJSON("POST", "/v1/auth/cli/start", std::string("{}"), decodeInto(out)); !s) {
    return s.error();
  }
  return out;
}

base::Result<CLIPollResponse> Client::PollCLILogin(const std::string& deviceCode) {
  CLIPollResponse out;
  // The device code is escaped, so a code holding "/" or "?" still names one resource.
  const std::string path = "/v1/auth/cli/poll/" + pathSegment(deviceCode);
  if (auto s = doJSON("GET", path, std::nullopt, decodeInto(out)); !s) return s.error();
  return out;
}

base::Result<StartSessionResponse> Client::StartSession(const StartSessionRequest& request) {
  StartSessionResponse out;
  if (auto s = doJSON("POST", "/v1/sessions/start", encodeJson(request), decodeInto(out)); !s) {
    return s.error();
  }
  return out;
}

base::Result<SessionDetails> Client::GetSession(const std::string& sessionId) {
  SessionDetails out;
  const std::string path = "/v1/sessions/" + pathSegment(sessionId);
  if (auto s = doJSON("GET", path, std::nullopt, decodeInto(out)); !s) return s.error();
  return out;
}

base::Result<AskResponse> Client::Ask(const std::string& sessionId, const AskRequest& request) {
  AskResponse out;
  const std::string path = "/v1/sessions/" + pathSegment(sessionId) + "/ask";
  if (auto s = doJSON("POST", path, encodeJson(request), decodeInto(out)); !s) return s.error();
  return out;
}

base::Result<HintResponse> Client::Hint(const std::string& sessionId,
                                        std::optional<std::int64_t> level) {
  HintResponse out;
  const std::string path = "/v1/sessions/" + pathSegment(sessionId) + "/hint";
  if (auto s = doJSON("POST", path, encodeJson(HintRequest{level}), decodeInto(out)); !s) {
    return s.error();
  }
  return out;
}

base::Result<CreateSubmissionResponse> Client::Submit(const CreateSubmissionRequest& request) {
  CreateSubmissionResponse out;
  if (auto s = doJSON("POST", "/v1/submissions", encodeJson(request), decodeInto(out)); !s) {
    return s.error();
  }
  return out;
}

base::Result<JsonValue> Client::SubmitDebrief(const std::string& submissionId,
                                              const std::vector<DebriefAnswer>& answers) {
  std::string body;
  JsonWriter writer(body);
  writer.BeginObject();
  writer.Key("answers");
  writer.BeginArray();
  for (const DebriefAnswer& answer : answers) toJson(writer, answer);
  writer.EndArray();
  writer.EndObject();
  // Starts as an empty object, so a null answer returns {}.
  JsonValue out = JsonValue::object();
  const std::string path = "/v1/submissions/" + pathSegment(submissionId) + "/debrief";
  if (auto s = doJSON("POST", path, std::move(body), decodeMap(out)); !s) return s.error();
  return out;
}

base::Result<JsonValue> Client::GetReport(const std::string& submissionId) {
  JsonValue out = JsonValue::object();
  const std::string path = "/v1/submissions/" + pathSegment(submissionId) + "/report";
  if (auto s = doJSON("GET", path, std::nullopt, decodeMap(out)); !s) return s.error();
  return out;
}

base::Result<DownloadedBundle> Client::DownloadBundle(const std::string& url,
                                                      const std::string& expectedSha256) {
  // A url starting with "/" is taken to be on the service and is appended to BaseURL.
  const bool relative = !url.empty() && url.front() == '/';
  HttpRequest request;
  request.method = "GET";
  request.url = relative ? BaseURL + url : url;
  if (auto valid = CheckUrl(request.url); !valid) return valid.error();
  // The bundle may live on storage of another party; the learner's token goes
  // only to the service's own host and its subdomains.
  const bool trustedHost =
      relative || IsDomainOrSubdomain(UrlHostname(request.url), UrlHostname(BaseURL));
  if (!Token.empty() && trustedHost) {
    request.headers.emplace_back("Authorization", "Bearer " + Token);
  }

  auto response = doRequest(request);
  if (!response) return base::Wrap(response.error(), "download bundle");
  if (response->readError) return *response->readError;
  // Only 200 is accepted here, unlike the 200-299 range doJSON allows.
  if (response->status != 200) {
    return base::Error::WithDetail("bundle download failed (" + std::to_string(response->status) +
                                       "): " + std::string(textfmt::TrimSpace(response->body)),
                                   HttpStatus{response->status});
  }
  // The digest covers the whole body. Both comparisons ignore case, so an upper-case checksum
  // still matches.
  std::string digest = base::Sha256Hex(response->body);
  if (const auto header = response->Header("X-Content-SHA256")) {
    const std::string_view claimed = textfmt::TrimSpace(*header);
    // A blank or missing header skips this check; only a non-empty mismatch fails.
    if (!claimed.empty() && !textfmt::EqualFold(claimed, digest)) {
      return base::Error::New("bundle SHA-256 mismatch vs header: got " + digest + ", header " +
                              std::string(claimed));
    }
  }
  // An empty expected checksum skips the session check.
  if (!expectedSha256.empty() && !textfmt::EqualFold(expectedSha256, digest)) {
    return base::Error::New("bundle SHA-256 mismatch vs session metadata: got " + digest +
                            ", expected " + expectedSha256);
  }
  return DownloadedBundle{std::move(response->body), std::move(digest)};
}

}  // namespace tarvik::api
