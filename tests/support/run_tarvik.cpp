#include "support/run_tarvik.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace tarvik::testing {
namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

bool makePipe(Fd& readEnd, Fd& writeEnd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  readEnd.reset(fds[0]);
  writeEnd.reset(fds[1]);
  return true;
}

// An unlinked temporary file holding text, positioned at its start.
int stdinFile(const std::string& text) {
  std::string path = (std::filesystem::temp_directory_path() / "tarvik-stdin-XXXXXX").string();
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  ::unlink(path.c_str());
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      ::lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::vector<std::string> childEnvironment(
    const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    if (changes.count(name) == 0) entries.push_back(entry);
  }
  for (const auto& [name, value] : changes) {
    if (value) entries.push_back(name + "=" + *value);
  }
  return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> ptrs;
  for (std::string& t : texts) ptrs.push_back(t.data());
  ptrs.push_back(nullptr);
  return ptrs;
}

// Reads both pipes to their ends together, so neither can fill up and stall the child.
void drain(int outFd, std::string& out, int errFd, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;
        --open;
        continue;
      }
      sinks[i]->append(buffer, static_cast<size_t>(n));
    }
  }
}

// Opens a pseudo-terminal pair with echo and output translation off, so the
// bytes read from the master are exactly what the program wrote.
bool openTerminal(Fd& master, Fd& slave) {
  master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (master.get() < 0 || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
    return false;
  }
  const char* name = ::ptsname(master.get());
  if (name == nullptr) return false;
  slave.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (slave.get() < 0) return false;
  termios mode{};
  if (::tcgetattr(slave.get(), &mode) != 0) return false;
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  mode.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  return ::tcsetattr(slave.get(), TCSANOW, &mode) == 0;
}

}  // namespace

TarvikResult RunTarvik(const TarvikRun& run) {
  TarvikResult result;
  Fd outRead, outWrite, errRead, errWrite;
  if (!makePipe(errRead, errWrite)) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  Fd input;
  if (run.terminal) {
    if (!openTerminal(outRead, outWrite)) {
      ADD_FAILURE() << "pseudo-terminal: " << std::strerror(errno);
      return result;
    }
    input.reset(::dup(outWrite.get()));
    // Typed ahead: the terminal keeps the line until the program reads it.
    if (!run.stdinText.empty() &&
        ::write(outRead.get(), run.stdinText.data(), run.stdinText.size()) < 0) {
      ADD_FAILURE() << "type into terminal: " << std::strerror(errno);
      return result;
    }
  } else {
    if (!makePipe(outRead, outWrite)) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return result;
    }
    input.reset(run.stdinFromNullDevice ? ::open("/dev/null", O_RDONLY | O_CLOEXEC)
                                        : stdinFile(run.stdinText));
  }
  if (input.get() < 0) {
    ADD_FAILURE() << "cannot prepare standard input";
    return result;
  }

  SpawnActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), input.get(), 0);
  posix_spawn_file_actions_adddup2(actions.get(), outWrite.get(), 1);
  posix_spawn_file_actions_adddup2(actions.get(), errWrite.get(), 2);
  if (!run.workingDir.empty()) {
    posix_spawn_file_actions_addchdir_np(actions.get(), run.workingDir.c_str());
  }
  std::vector<std::string> argv;
  if (run.honourFileModes && ::geteuid() == 0) {
    argv = {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"};
  }
  argv.push_back(TARVIK_BINARY);
  argv.insert(argv.end(), run.args.begin(), run.args.end());
  std::vector<std::string> envp = childEnvironment(run.env);
  auto argvPtrs = pointers(argv);
  auto envPtrs = pointers(envp);

  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, argv[0].c_str(), actions.get(), nullptr, argvPtrs.data(), envPtrs.data());
  outWrite.reset();
  errWrite.reset();
  input.reset();
  if (spawned != 0) {
    ADD_FAILURE() << "spawn " << argv[0] << ": " << std::strerror(spawned);
    return result;
  }
  drain(outRead.get(), result.out, errRead.get(), result.err);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      ADD_FAILURE() << "waitpid: " << std::strerror(errno);
      return result;
    }
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
  return result;
}

}  // namespace tarvik::testing
