#include "support/stand_in.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "base/files.h"
#include "textfmt/json.h"

extern char** environ;

namespace tarvik::testing {
namespace {

namespace fs = std::filesystem;

constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kStopTimeout = std::chrono::seconds(10);
constexpr std::string_view kReadyPrefix = "tarvik-devservice listening on ";

// The first line the service prints, or the empty text when it ends or stays
// silent until the deadline.
std::string readFirstLine(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  std::string line;
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "";
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return "";
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "";
    line.append(buffer, static_cast<std::size_t>(n));
  }
  return line.substr(0, line.find('\n'));
}

// Waits for pid to end, asking with SIGTERM and insisting with SIGKILL. Returns
// the wait status.
int terminate(pid_t pid) {
  ::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return status;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

std::string RecordedRequest::Header(std::string_view lowerCaseName) const {
  const auto it = headers.find(std::string(lowerCaseName));
  return it == headers.end() ? "" : it->second;
}

base::Result<std::unique_ptr<StandIn>> StandIn::Start(StandInOptions options) {
  const std::string binary = TARVIK_DEVSERVICE_BINARY;
  if (binary.empty()) return base::Error::New("tarvik-devservice is not part of this build");
  std::unique_ptr<StandIn> standIn(new StandIn());
  standIn->dataDir_ = options.dataDir.empty() ? standIn->scratch_.path() / "data" : options.dataDir;
  const fs::path logPath = standIn->scratch_.path() / "service.log";

  std::vector<std::string> args = {binary, "--host", "127.0.0.1", "--port", "0",
                                   "--data", standIn->dataDir_.string()};
  args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    return base::Error::FromCode(std::error_code(errno, std::generic_category()), "pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    return base::Error::FromCode(std::error_code(spawned, std::generic_category()),
                                 "start " + binary);
  }
  standIn->pid_ = pid;
  standIn->stdoutFd_ = pipeFds[0];

  const std::string line = readFirstLine(standIn->stdoutFd_);
  if (line.rfind(kReadyPrefix, 0) != 0) {
    static_cast<void>(standIn->Stop());  // the log below says what went wrong
    return base::Error::New("tarvik-devservice did not start: " + standIn->Log());
  }
  standIn->url_ = line.substr(kReadyPrefix.size());
  return standIn;
}

StandIn::~StandIn() { static_cast<void>(Stop()); }

base::Status StandIn::Stop() {
  if (pid_ < 0) return {};
  const int status = terminate(std::exchange(pid_, -1));
  if (stdoutFd_ >= 0) ::close(std::exchange(stdoutFd_, -1));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  return base::Error::New("tarvik-devservice ended with wait status " + std::to_string(status));
}

std::vector<RecordedRequest> StandIn::Requests() const {
  std::vector<RecordedRequest> requests;
  auto text = base::ReadFile(dataDir_ / "requests.jsonl");
  if (!text) return requests;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    auto parsed = textfmt::ParseJson(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!parsed || !parsed->is_object()) continue;
    RecordedRequest request;
    static_cast<void>(textfmt::ReadString(*parsed, "method", request.method));
    static_cast<void>(textfmt::ReadString(*parsed, "target", request.target));
    static_cast<void>(textfmt::ReadString(*parsed, "body", request.body));
    if (const auto* headers = textfmt::FindMember(*parsed, "headers"); headers != nullptr) {
      for (const auto& [name, value] : headers->items()) {
        if (value.is_string()) request.headers[name] = value.get<std::string>();
      }
    }
    requests.push_back(std::move(request));
  }
  return requests;
}

std::string StandIn::Log() const {
  auto text = base::ReadFile(scratch_.path() / "service.log");
  return text ? *text : "";
}

}  // namespace tarvik::testing
