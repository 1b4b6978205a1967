/*
 * Runs HTTP(S) exchanges through libcurl and follows redirects itself. Send loops over hops: it
 * parses each URL with curl's parser, and Impl::perform runs the hop on one reused easy handle
 * while the header and body callbacks fill a Hop that says whether to follow a Location. Send
 * keeps one deadline across all hops, turns 301-303 into a GET without a body, and drops
 * Authorization once the chain leaves the first host's domain. CheckUrl, UrlHost, UrlHostname and
 * IsDomainOrSubdomain work on the URL text alone. curl's global init runs once, when the first
 * transport is built.
 */
#include "api/http_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "textfmt/quote.h"

namespace tarvik::api {
namespace {

// Send checks hops + 1 against this limit, so the tenth redirect answer ends the exchange with an
// error and at most nine are followed.
constexpr int kMaxRedirects = 10;

// These deleters let unique_ptr release each curl object with its matching curl free call.
struct CurlEasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlStringDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

// ASCII-only, with no locale: bytes outside A-Z must match exactly.
bool equalFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Leading space and tab are stripped; trailing CR and LF go too, because curl hands header lines
// over with their "\r\n".
std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// The scheme of url, empty when it has none; nullopt when a ":" comes before any
// scheme letter (":x", "1http:" is just a relative path).
std::optional<std::string_view> urlScheme(std::string_view url) {
  for (std::size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) return std::string_view();
      continue;
    }
    if (c == ':') {
      if (i == 0) return std::nullopt;
      return url.substr(0, i);
    }
    return std::string_view();
  }
  return std::string_view();
}

bool isHttpScheme(std::string_view scheme) {
  return equalFoldAscii(scheme, "http") || equalFoldAscii(scheme, "https");
}

base::Error urlError(std::string_view url, std::string_view problem) {
  return base::Error::New("parse " + textfmt::Quote(url) + ": " + std::string(problem));
}

// Parses an absolute http(s) URL with curl's parser, the one the transfer uses.
base::Result<CurlUrl> parseUrl(std::string_view url) {
  // A relative URL has an empty scheme and fails below as unsupported scheme "".
  const auto scheme = urlScheme(url);
  if (!scheme) return urlError(url, "missing protocol scheme");
  if (!isHttpScheme(*scheme)) {
    return base::Error::New("unsupported protocol scheme " + textfmt::Quote(*scheme));
  }
  CurlUrl handle(curl_url());
  if (!handle) return base::Error::New("out of memory");
  const std::string text(url);
  // Flags 0 make curl require an absolute URL.
  if (const CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0);
      rc != CURLUE_OK) {
    return urlError(url, curl_url_strerror(rc));
  }
  return handle;
}

// Resolves a Location header against the URL that answered with it.
base::Result<std::string> resolveLocation(const std::string& base, std::string_view location) {
  CurlUrl handle(curl_url());
  if (!handle) return base::Error::New("out of memory");
  const std::string ref(location);
  CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), 0);
  if (rc == CURLUE_OK) rc = curl_url_set(handle.get(), CURLUPART_URL, ref.c_str(), 0);
  char* resolved = nullptr;
  if (rc == CURLUE_OK) rc = curl_url_get(handle.get(), CURLUPART_URL, &resolved, 0);
  if (rc != CURLUE_OK) {
    return base::Error::New("failed to parse Location header " + textfmt::Quote(location) + ": " +
                            curl_url_strerror(rc));
  }
  // curl allocated the resolved text, so it is released with curl_free once it has been copied.
  const CurlString owned(resolved);
  return std::string(owned.get());
}

// 300 and 304 are not followed and come back to the caller as they are.
bool isRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// "Get", "Post": how a failed exchange names its method, before the URL.
std::string operationName(std::string_view method) {
  std::string out;
  for (std::size_t i = 0; i < method.size(); ++i) {
    char c = method[i];
    if (i > 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out += c;
  }
  return out;
}

// One hop of an exchange: what curl reported while the transfer ran.
struct Hop {
  HttpResponse response;
  bool inHeaders = false;     // a header block is being received
  bool headersDone = false;   // the final (status >= 200) header block is complete
  bool followRedirect = false;
  // Points at Send's callback, which may be empty.
  const std::function<void()>* onHeaders = nullptr;
};

// Called once per header line across every header block of the hop.
std::size_t onHeaderLine(char* data, std::size_t size, std::size_t count, void* userdata) {
  auto* hop = static_cast<Hop*>(userdata);
  const std::size_t length = size * count;
  // Trailers of a chunked body arrive after the headers; they are not headers.
  if (hop->headersDone) return length;
  std::string_view line(data, length);
  if (line.rfind("HTTP/", 0) == 0) {
    hop->inHeaders = true;
    // A new status line starts a new block, so only the last block's headers survive, for example
    // after a 100 Continue.
    hop->response.headers.clear();
    const auto space = line.find(' ');
    int status = 0;
    // "HTTP/1.1 200 OK" yields 200 and "HTTP/2 404" yields 404; a status line with no space leaves
    // the status at 0.
    for (std::size_t i = space == std::string_view::npos ? line.size() : space + 1;
         i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
      status = status * 10 + (line[i] - '0');
    }
    hop->response.status = status;
    return length;
  }
  // A blank line ends a block; one seen outside any block is ignored.
  if (trimBlanks(line).empty()) {
    if (!hop->inHeaders) return length;
    hop->inHeaders = false;
    // Interim 1xx answers are followed by the real one.
    if (hop->response.status < 200) return length;
    hop->headersDone = true;
    const auto location = hop->response.Header("Location");
    // A redirect status counts only with a non-empty Location; a 302 without one is returned as
    // the answer.
    hop->followRedirect =
        isRedirectStatus(hop->response.status) && location && !location->empty();
    // The callback fires only for the final non-redirect block; each hop's Hop starts with
    // headersDone false, so this happens at most once per hop.
    if (!hop->followRedirect && hop->onHeaders != nullptr && *hop->onHeaders) (*hop->onHeaders)();
    return length;
  }
  const auto colon = line.find(':');
  // Lines without a colon are dropped.
  if (colon == std::string_view::npos) return length;
  hop->response.headers.emplace_back(std::string(trimBlanks(line.substr(0, colon))),
                                     std::string(trimBlanks(line.substr(colon + 1))));
  return length;
}

std::size_t onBodyData(char* data, std::size_t size, std::size_t count, void* userdata) {
  auto* hop = static_cast<Hop*>(userdata);
  const std::size_t length = size * count;
  // A redirect's own body is of no use; drop it rather than keep it around.
  if (!hop->followRedirect) hop->response.body.append(data, length);
  // Returning the full length tells curl the data was consumed; any other value would abort the
  // transfer.
  return length;
}

// call_once keeps concurrent first transports from running curl's global init twice.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// Returns the first header with that name, ignoring case; later duplicates are ignored.
std::optional<std::string_view> HttpResponse::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalFoldAscii(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

struct HttpTransport::Impl {
  std::string userAgent;
  // Created lazily by perform and kept across hops and requests.
  std::unique_ptr<CURL, CurlEasyDeleter> easy;

  base::Result<Hop> perform(const std::string& method, const CurlUrl& url,
                            const HttpHeaders& headers, const std::string* body,
                            std::chrono::milliseconds timeout,
                            const std::function<void()>& onHeaders);
};

base::Result<Hop> HttpTransport::Impl::perform(const std::string& method, const CurlUrl& url,
                                               const HttpHeaders& headers, const std::string* body,
                                               std::chrono::milliseconds timeout,
                                               const std::function<void()>& onHeaders) {
  // A failed init is tried again on the next call.
  if (!easy) easy.reset(curl_easy_init());
  if (!easy) return base::Error::New("cannot start an HTTP transfer");
  CURL* h = easy.get();
  // Resetting keeps the connection cache, so requests of one client can reuse
  // connections, while no option of the previous hop leaks into this one.
  curl_easy_reset(h);

  // Suppress what curl would add on its own: a catch-all Accept, the
  // 100-continue handshake and the form content type of a POST body.
  curl_slist* raw = nullptr;
  bool hasContentType = false;
  for (const auto& [name, value] : headers) {
    if (equalFoldAscii(name, "Content-Type")) hasContentType = true;
    // curl_slist_append copies the text, so the temporary string may go away.
    raw = curl_slist_append(raw, (name + ": " + value).c_str());
  }
  // A header name with an empty value tells curl to leave out the header it would add itself.
  raw = curl_slist_append(raw, "Accept:");
  raw = curl_slist_append(raw, "Expect:");
  // The empty Content-Type is added only when the caller gave none, so a JSON content type is not
  // removed.
  if (!hasContentType) raw = curl_slist_append(raw, "Content-Type:");
  const CurlList list(raw);
  // Checks that the list was built.
  if (!list) return base::Error::New("out of memory");

  Hop hop;
  hop.onHeaders = &onHeaders;
  char errorText[CURL_ERROR_SIZE] = {};
  // Clamped to at least 1 ms because 0 means no timeout to curl; a budget that has nearly run out
  // still times out.
  const long timeoutMs = std::max<long>(1, static_cast<long>(timeout.count()));

  // The parsed handle is given to curl directly, so the request goes to exactly the URL that
  // parseUrl accepted.
  curl_easy_setopt(h, CURLOPT_CURLU, url.get());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects stay off here because Send applies its own method, body and token rules to each hop.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Stops curl from using signals for its timeouts, which matters while timer threads run in the
  // process.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
  // An empty string asks for every encoding curl supports and has the body decoded before
  // onBodyData sees it.
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent.c_str());
  // Uses the operating system's certificate store on TLS backends that support it.
  curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  // Keeps a proxy's CONNECT answer out of onHeaderLine, where it would look like the server's
  // status.
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeaderLine);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &hop);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBodyData);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop);
  if (body != nullptr) {
    // The body is sent from where it lies; large submissions are not copied.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
    // For example a PUT with a body sends POSTFIELDS under the custom method name.
    if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  const CURLcode rc = curl_easy_perform(h);
  // The handle keeps pointers to this frame's list and buffer; drop them now.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(h, CURLOPT_CURLU, nullptr);
  if (rc != CURLE_OK) {
    // The error buffer usually says more than the generic text for the code.
    const std::string cause = errorText[0] != '\0' ? errorText : curl_easy_strerror(rc);
    // A failure before the final headers fails the whole exchange. After them, the status is kept
    // and the failure goes to readError, except on a redirect hop, whose body is not kept, so that
    // hop is still followed.
    if (!hop.headersDone) return base::Error::New(cause);
    if (!hop.followRedirect) hop.response.readError = base::Error::New(cause);
  }
  return hop;
}

// The transport holds no connection yet; perform opens the easy handle on first use.
HttpTransport::HttpTransport(std::string userAgent) : impl_(std::make_unique<Impl>()) {
  initCurlOnce();
  impl_->userAgent = std::move(userAgent);
}

HttpTransport::~HttpTransport() = default;

base::Result<HttpResponse> HttpTransport::Send(const HttpRequest& request,
                                               std::chrono::milliseconds timeout,
                                               const std::function<void()>& onHeaders) {
  using Clock = std::chrono::steady_clock;
  // One deadline covers every hop. With a 120000 ms timeout and a first hop that takes 1000 ms,
  // the next hop gets about 119000 ms.
  const auto deadline = Clock::now() + timeout;
  // Later hosts in the redirect chain are compared with this one.
  const std::string firstHost(UrlHostname(request.url));
  std::string method = request.method;
  std::string url = request.url;
  // Points into request; it is set to null once a 301-303 turns the request into a GET.
  const std::string* body = request.body ? &*request.body : nullptr;
  bool keepAuthorization = true;
  auto fail = [&](const base::Error& cause) {
    return base::WrapAs(cause, operationName(request.method) + " " + textfmt::Quote(url) + ": " +
                                   cause.Message());
  };

  for (int hops = 0;; ++hops) {
    auto parsed = parseUrl(url);
    if (!parsed) return fail(parsed.error());
    HttpHeaders headers;
    for (const auto& header : request.headers) {
      if (!keepAuthorization && equalFoldAscii(header.first, "Authorization")) continue;
      // Once a redirect has removed the body, the caller's Content-Type goes too.
      if (body == nullptr && equalFoldAscii(header.first, "Content-Type")) continue;
      headers.push_back(header);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Checked before every hop, so a chain of fast redirects cannot outlast the timeout.
    if (left.count() <= 0) {
      return fail(base::Error::New("timeout after " + std::to_string(timeout.count()) +
                                   " ms while following redirects"));
    }
    auto hop = impl_->perform(method, *parsed, headers, body, left, onHeaders);
    if (!hop) return fail(hop.error());
    if (!hop->followRedirect) return std::move(hop->response);

    if (hops + 1 >= kMaxRedirects) return fail(base::Error::New("stopped after 10 redirects"));
    // Dereferencing is valid here: followRedirect was set only when a non-empty Location was
    // present.
    auto next = resolveLocation(url, *hop->response.Header("Location"));
    if (!next) return fail(next.error());
    const int status = hop->response.status;
    // 301, 302 and 303 turn every method but GET and HEAD into a GET without body;
    // 307 and 308 repeat the request as it was.
    if (status == 301 || status == 302 || status == 303) {
      if (method != "GET" && method != "HEAD") method = "GET";
      body = nullptr;
    }
    url = std::move(*next);
    // Once the chain has left the first host, the bearer header stays behind.
    if (keepAuthorization && !IsDomainOrSubdomain(UrlHostname(url), firstHost)) {
      keepAuthorization = false;
    }
  }
}

base::Status CheckUrl(std::string_view url) {
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes below 0x20, such as a newline, and DEL are rejected wherever they appear.
    if (byte < 0x20 || byte == 0x7f) return urlError(url, "invalid control character in URL");
  }
  const auto scheme = urlScheme(url);
  if (!scheme) return urlError(url, "missing protocol scheme");
  // Without a scheme the URL is not ours to judge yet: sending it fails.
  if (scheme->empty() || !isHttpScheme(*scheme)) return {};
  if (auto parsed = parseUrl(url); !parsed) return parsed.error();
  return {};
}

std::string_view UrlHost(std::string_view url) {
  const auto scheme = urlScheme(url);
  if (!scheme || scheme->empty()) return {};
  std::string_view rest = url.substr(scheme->size() + 1);
  if (rest.rfind("//", 0) != 0) return {};
  rest.remove_prefix(2);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // The last "@" ends the user part, so an "@" inside it does not end up in the host.
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return rest;
}

std::string_view UrlHostname(std::string_view url) {
  std::string_view host = UrlHost(url);
  // "[::1]:80" yields "::1"; a bracket with no closing "]" keeps the rest after "[".
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    return close == std::string_view::npos ? host.substr(1) : host.substr(1, close - 1);
  }
  // Strips the port, so "h:8443" becomes "h" and "h" stays "h".
  if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
    host = host.substr(0, colon);
  }
  return host;
}

bool IsDomainOrSubdomain(std::string_view host, std::string_view parent) {
  if (host.empty()) return false;
  if (equalFoldAscii(host, parent)) return true;
  // An IPv6 address (or one with a zone) is never a subdomain of anything.
  if (host.find_first_of(":%") != std::string_view::npos) return false;
  // "a.svc.test" under "svc.test" passes: it is longer by more than one character and has a "."
  // right before the suffix. "xsvc.test" fails, because it is only one character longer.
  if (parent.empty() || host.size() <= parent.size() + 1) return false;
  return host[host.size() - parent.size() - 1] == '.' &&
         equalFoldAscii(host.substr(host.size() - parent.size()), parent);
}

}  // namespace tarvik::api
