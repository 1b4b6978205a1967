#pragma once
// A cpp-httplib server on 127.0.0.1 inside the test process, for answers the
// stand-in service never gives (slow headers, odd statuses, redirect chains). It
// records every request it receives.

#include <httplib.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvik::api {

struct ReceivedRequest {
  std::string method;
  std::string target;                         // path and query as sent, escapes kept
  std::map<std::string, std::string> headers;  // names as sent; the server's own entries left out
  std::string body;
};

class LocalServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  LocalServer() {
    // Socket options take effect when the socket is bound. Without NODELAY every
    // answer on a reused connection waits for a delayed ACK.
    server_.set_tcp_nodelay(true);
    server_.set_keep_alive_timeout(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
  }
  ~LocalServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  /// Answers every method on paths matching pattern (a regular expression).
  void On(const std::string& pattern, Handler handler) {
    auto recorded = [this, handler](const httplib::Request& req, httplib::Response& res) {
      record(req);
      handler(req, res);
    };
    server_.Get(pattern, recorded);
    server_.Post(pattern, recorded);
    server_.Put(pattern, recorded);
  }

  /// Starts serving; call after the handlers are in place.
  void Start() {
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  int Port() const { return port_; }
  /// "http://127.0.0.1:<port>", or with another host name for the same server.
  std::string Url(const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(port_);
  }

  std::vector<ReceivedRequest> Requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void record(const httplib::Request& req) {
    ReceivedRequest r{req.method, req.target, {}, req.body};
    for (const auto& [name, value] : req.headers) {
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
          name == "LOCAL_PORT") {
        continue;
      }
      r.headers.emplace(name, value);
    }
    const std::lock_guard lock(mutex_);
    requests_.push_back(std::move(r));
  }

  httplib::Server server_;
  int port_ = -1;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> requests_;
};

}  // namespace tarvik::api
