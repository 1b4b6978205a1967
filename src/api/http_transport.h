#pragma once
// One HTTP exchange at a time over libcurl, the only place that knows curl.
//
// Redirects are followed here rather than by curl so that the bearer header can be
// dropped once a redirect leaves the first request's host, and so that methods
// change on 301/302/303 the way browsers and most HTTP stacks do. Besides the
// caller's headers a request carries only Host, User-Agent, Accept-Encoding and,
// with a body, Content-Length; answers are decompressed transparently.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace tarvik::api {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string url;
  HttpHeaders headers;              // sent as given; "Authorization" only to trusted hosts
  std::optional<std::string> body;  // absent: no body at all
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;  // of the final answer, in arrival order
  std::string body;     // decompressed
  /// Set when the status and headers arrived but the body could not be read in
  /// full (the overall limit passing during the download, a broken connection,
  /// bad compressed data).
  std::optional<base::Error> readError;

  /// The first value of the header called name, letter case ignored.
  std::optional<std::string_view> Header(std::string_view name) const;
};

class HttpTransport {
 public:
  explicit HttpTransport(std::string userAgent);
  ~HttpTransport();
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  /// Sends request and follows up to nine redirects; a tenth fails with
  /// "stopped after 10 redirects". timeout covers the whole exchange, redirects
  /// and body included. onHeaders, when set, runs on this thread as soon as the
  /// final answer's status and headers have arrived, before its body is read.
  /// Errors are failures before that point; later ones land in readError.
  base::Result<HttpResponse> Send(const HttpRequest& request, std::chrono::milliseconds timeout,
                                  const std::function<void()>& onHeaders = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// Fails for a URL that can never be sent: control characters, a missing scheme
/// before ":", a malformed host or port. A URL without any scheme passes and
/// fails only when sent (as "unsupported protocol scheme").
base::Status CheckUrl(std::string_view url);

/// The host of url as written, with ":port" when the URL names one, without
/// scheme, user information or path ("127.0.0.1:8000", "[::1]:80").
std::string_view UrlHost(std::string_view url);
/// The host name of url without port or IPv6 brackets ("127.0.0.1", "::1").
std::string_view UrlHostname(std::string_view url);
/// True when host equals parent or is a subdomain of it ("a.example.com" of
/// "example.com"); letter case ignored. IPv6 addresses only match exactly; an
/// empty host matches nothing.
bool IsDomainOrSubdomain(std::string_view host, std::string_view parent);

}  // namespace tarvik::api
