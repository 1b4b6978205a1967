#pragma once
// Runs the built tarvik-devservice for a test: on 127.0.0.1 port 0 with its own
// data directory, stopped with SIGTERM when the StandIn goes out of scope.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "support/temp_dir.h"

namespace tarvik::testing {

struct StandInOptions {
  /// Where the service keeps its state; empty: a fresh directory of its own.
  /// Two StandIns given the same directory one after the other see one service
  /// across a restart.
  std::filesystem::path dataDir;
  /// More arguments for the service, such as {"--auto-approve", "0"}.
  std::vector<std::string> extraArgs;
};

/// One request as the service received it.
struct RecordedRequest {
  std::string method;
  std::string target;  // path and query
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  /// The header's value, or the empty text when it was not sent.
  std::string Header(std::string_view lowerCaseName) const;
};

class StandIn {
 public:
  /// Starts the service and waits for the line that names its address. Fails with
  /// the service's own output when it exits or stays silent for ten seconds.
  static base::Result<std::unique_ptr<StandIn>> Start(StandInOptions options = {});
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  /// The API base URL, as "http://127.0.0.1:PORT".
  const std::string& url() const { return url_; }
  const std::filesystem::path& dataDir() const { return dataDir_; }
  /// Every /v1 and approval-page request received so far, in order.
  std::vector<RecordedRequest> Requests() const;
  /// What the service wrote to standard error: one line per request, and errors.
  /// A request's line may lag behind its answer; after Stop the log is complete.
  std::string Log() const;
  /// Stops the service (SIGTERM) and waits for it; fails unless it exits with 0.
  /// The destructor does the same when Stop was not called.
  base::Status Stop();

 private:
  StandIn() = default;

  ScopedTempDir scratch_;  // the log, and the data directory unless one was given
  std::filesystem::path dataDir_;
  std::string url_;
  pid_t pid_ = -1;
  int stdoutFd_ = -1;
};

}  // namespace tarvik::testing
