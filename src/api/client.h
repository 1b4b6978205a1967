#pragma once
// The service client: one Client per command run, JSON over HTTP(S) to the
// training service. Every operation returns its decoded answer or the transport's
// error text ("http GET /v1/...: ...", "API 404: ...", "decode response from ...").

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "api/records.h"
#include "base/error.h"
#include "textfmt/json.h"

namespace tarvik::api {

class HttpTransport;  // libcurl behind api/http_transport.h
struct HttpRequest;
struct HttpResponse;

/// The status code of a service answer outside 200-299, carried by the
/// "API %d: ..." and "bundle download failed (%d): ..." errors (Error::As).
struct HttpStatus {
  int code = 0;
};

struct DownloadedBundle {
  std::string bytes;
  std::string sha256;  // 64 lower-case hexadecimal digits
};

class Client {
 public:
  ~Client();
  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;

  std::string BaseURL;  // no trailing "/"
  std::string Token;    // empty: no Authorization header
  std::ostream* SlowNotice = nullptr;  // where the slow-request notice goes; nullptr: off
  std::chrono::milliseconds SlowAfter{3000};
  std::chrono::milliseconds Timeout{120000};  // the whole exchange, body included

  base::Result<DevLoginResponse> DevLogin(const std::string& email, const std::string& name);
  base::Result<CLIStartResponse> StartCLILogin();
  base::Result<CLIPollResponse> PollCLILogin(const std::string& deviceCode);
  base::Result<StartSessionResponse> StartSession(const StartSessionRequest& request);
  base::Result<SessionDetails> GetSession(const std::string& sessionId);
  base::Result<AskResponse> Ask(const std::string& sessionId, const AskRequest& request);
  base::Result<HintResponse> Hint(const std::string& sessionId, std::optional<std::int64_t> level);
  base::Result<CreateSubmissionResponse> Submit(const CreateSubmissionRequest& request);
  base::Result<JsonValue> SubmitDebrief(const std::string& submissionId,
                                        const std::vector<DebriefAnswer>& answers);
  base::Result<JsonValue> GetReport(const std::string& submissionId);
  /// Fetches and verifies the mission bundle (header checksum, then session checksum).
  base::Result<DownloadedBundle> DownloadBundle(const std::string& url,
                                                const std::string& expectedSha256);

 private:
  friend Client NewClient(std::string baseUrl, std::string token, std::ostream* slowNotice);
  Client();

  using BodyDecoder = std::function<base::Status(std::string_view body)>;
  // Sends one request; writes the slow-request notice when its answer is late.
  base::Result<HttpResponse> doRequest(const HttpRequest& request);
  // One JSON exchange: body (already encoded) with the bearer token, the answer
  // handed to decode on success (none: read and dropped), every failure as text.
  base::Status doJSON(const std::string& method, const std::string& path,
                      std::optional<std::string> body, const BodyDecoder& decode);

  std::unique_ptr<HttpTransport> transport_;
  // Shared with a timer action that may outlive the request that armed it.
  std::shared_ptr<std::atomic<bool>> noticed_;
};

/// A client for baseUrl with every trailing "/" removed. slowNotice is where the
/// one-time slow-request notice goes (standard error in the commands).
Client NewClient(std::string baseUrl, std::string token, std::ostream* slowNotice);

}  // namespace tarvik::api
