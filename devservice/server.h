#pragma once
// The HTTP face of the stand-in: cpp-httplib routes onto Service, a log line per
// request and the request record that tests read back.

#include <memory>
#include <ostream>
#include <string>

#include "base/error.h"
#include "devservice/service.h"

namespace tarvik::devservice {

class Server {
 public:
  /// Listens on host:port (port 0 picks a free one) and routes every endpoint to
  /// service, which must outlive the server. Each request is logged to log as
  /// "METHOD PATH STATUS". Fails when the address cannot be bound.
  static base::Result<std::unique_ptr<Server>> Bind(Service& service, const std::string& host,
                                                    int port, std::ostream& log);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  /// "http://host:port" with the port actually bound.
  std::string Url() const;
  /// Serves requests until Stop is called; fails when serving cannot go on.
  base::Status Run();
  /// Ends Run; callable from any thread.
  void Stop();

 private:
  struct Routes;
  explicit Server(std::unique_ptr<Routes> routes);
  std::unique_ptr<Routes> routes_;
};

}  // namespace tarvik::devservice
