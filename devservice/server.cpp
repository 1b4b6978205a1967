/*
 * Connects an HTTP listener to Service. Each route records the raw request through Service,
 * converts it into a Request, calls one Service method and copies the Reply into the response.
 * Routes holds the routes, error handlers and logger. Bind builds it on the heap, installs it and
 * binds an address before handing it to a Server. The lambdas capture the Routes pointer, which
 * stays valid because only the owning pointer moves. Run serves until Stop, and Url reports the
 * address actually bound.
 */
#include "devservice/server.h"

#include <httplib.h>

#include <functional>
#include <mutex>

namespace tarvik::devservice {
namespace {

// 64 << 20 is 67108864 bytes (64 MiB), the largest body the library will accept.
constexpr std::size_t kMaxBodyBytes = 64u << 20;

// Headers that cpp-httplib adds to a request itself; no client sent them.
bool isPseudoHeader(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

// Used only by the error handler. Statuses without a case, such as 401 or 422, get "Request
// failed", and every status of 500 or above gets the generic server-error text.
std::string statusText(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    default: return status >= 500 ? "Internal Server Error" : "Request failed";
  }
}

}  // namespace

struct Server::Routes {
  Service& service;
  std::ostream& log;
  // The logger can run on several worker threads at once, so writes to log are serialized with
  // this mutex.
  std::mutex logMu;
  std::string host;
  int port = 0;
  httplib::Server http;

  Routes(Service& s, std::ostream& l) : service(s), log(l) {}

  Request request(const httplib::Request& req) const {
    const std::string hostHeader = req.get_header_value("Host");
    return Request{req.body, req.get_header_value("Authorization"),
                   "http://" + (hostHeader.empty() ? host + ":" + std::to_string(port) : hostHeader)};
  }

  // Recorded once the body is in and before the answer goes out, so that the record
  // exists by the time the client has its answer.
  void record(const httplib::Request& req) {
    // Library-added pseudo-headers are dropped, so the record holds only what the client sent.
    std::multimap<std::string, std::string> headers;
    for (const auto& [name, value] : req.headers) {
      if (!isPseudoHeader(name)) headers.emplace(name, value);
    }
    service.RecordRequest(req.method, req.target, headers, req.body);
  }

  static void answer(const Reply& reply, httplib::Response& res) {
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    res.set_content(reply.body, reply.contentType);
  }

  // A route whose handler takes the request alone.
  void plain(const char* method, const char* pattern,
             std::function<Reply(Service&, const Request&)> handle) {
    // handle is copied into the lambda and this points at the heap-held Routes, so the route stays
    // valid after registration returns.
    auto route = [this, handle](const httplib::Request& req, httplib::Response& res) {
      record(req);
      answer(handle(service, request(req)), res);
    };
    // Any method other than "GET" is registered as POST.
    if (std::string_view(method) == "GET") {
      http.Get(pattern, route);
    } else {
      http.Post(pattern, route);
    }
  }

  // A route with one id taken from the path.
  void withId(const char* method, const char* pattern,
              std::function<Reply(Service&, const Request&, const std::string&)> handle) {
    auto route = [this, handle](const httplib::Request& req, httplib::Response& res) {
      record(req);
      // matches[1] is the pattern's first capture group, e.g. "abc" for /v1/sessions/abc/ask.
      answer(handle(service, request(req), req.matches[1].str()), res);
    };
    if (std::string_view(method) == "GET") {
      http.Get(pattern, route);
    } else {
      http.Post(pattern, route);
    }
  }

  void install() {
    plain("POST", "/v1/auth/dev-login", &Service::DevLogin);
    plain("POST", "/v1/auth/cli/start", &Service::StartCliLogin);
    withId("GET", "/v1/auth/cli/poll/([^/]+)", &Service::PollCliLogin);
    http.Get("/cli/approve", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      answer(service.ApprovalPage(req.get_param_value("code")), res);
    });
    http.Post("/cli/approve", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      // A code in the query string wins. Otherwise the approval page's urlencoded form body, such
      // as "code=BCDF-GHJK", supplies it.
      std::string code = req.get_param_value("code");
      if (code.empty()) {
        httplib::Params form;
        httplib::detail::parse_query_text(req.body, form);
        if (const auto it = form.find("code"); it != form.end()) code = it->second;
      }
      answer(service.Approve(code), res);
    });
    plain("POST", "/v1/sessions/start", &Service::StartSession);
    // [^/]+ cannot cross a slash, so /v1/sessions/x/bundle is never read as a session id.
    withId("GET", "/v1/sessions/([^/]+)", &Service::GetSession);
    withId("GET", "/v1/sessions/([^/]+)/bundle", &Service::DownloadBundle);
    withId("POST", "/v1/sessions/([^/]+)/ask", &Service::Ask);
    withId("POST", "/v1/sessions/([^/]+)/hint", &Service::Hint);
    plain("POST", "/v1/submissions", &Service::CreateSubmission);
    withId("POST", "/v1/submissions/([^/]+)/debrief", &Service::SubmitDebrief);
    withId("GET", "/v1/submissions/([^/]+)/report", &Service::GetReport);

    // Unknown paths and library-level failures answer in the service's JSON shape.
    http.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& res) {
      // A response that already has a body, such as a Service 404, keeps it. Only empty error
      // responses are rewritten, so an unmatched path yields {"detail":"Not Found"}.
      if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
      answer(Reply{res.status, "application/json",
                   "{\"detail\":\"" + statusText(res.status) + "\"}", {}},
             res);
      return httplib::Server::HandlerResponse::Handled;
    }));
    http.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
          // Whatever was thrown, the client sees the same 500 body, and the exception itself goes
          // unreported.
          answer(Reply{500, "application/json", "{\"detail\":\"Internal Server Error\"}", {}}, res);
        });
    http.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
      std::lock_guard lock(logMu);
      log << req.method << ' ' << req.path << ' ' << res.status << '\n' << std::flush;
    });
    http.set_payload_max_length(kMaxBodyBytes);
  }
};

base::Result<std::unique_ptr<Server>> Server::Bind(Service& service, const std::string& host,
                                                   int port, std::ostream& log) {
  auto routes = std::make_unique<Routes>(service, log);
  routes->install();
  routes->host = host;
  if (port == 0) {
    // bind_to_any_port returns the chosen port, or a negative value when none could be bound.
    routes->port = routes->http.bind_to_any_port(host);
    if (routes->port < 0) return base::Error::New("cannot listen on " + host + ": no free port");
  } else if (routes->http.bind_to_port(host, port)) {
    routes->port = port;
  } else {
    return base::Error::New("cannot listen on " + host + ":" + std::to_string(port) +
                            " (address in use or not available)");
  }
  // The constructor is private, so every Server comes from Bind and is already bound.
  return std::unique_ptr<Server>(new Server(std::move(routes)));
}

Server::Server(std::unique_ptr<Routes> routes) : routes_(std::move(routes)) {}

Server::~Server() = default;

std::string Server::Url() const {
  const bool ipv6 = routes_->host.find(':') != std::string::npos;
  const std::string host = ipv6 ? "[" + routes_->host + "]" : routes_->host;
  return "http://" + host + ":" + std::to_string(routes_->port);
}

base::Status Server::Run() {
  // listen_after_bind blocks on the socket Bind opened and returns when Stop ends it; a false
  // result becomes an error.
  if (!routes_->http.listen_after_bind()) return base::Error::New("serving stopped on an error");
  return {};
}

void Server::Stop() { routes_->http.stop(); }

}  // namespace tarvik::devservice
