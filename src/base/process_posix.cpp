/*
 * Runs child programs with posix_spawnp and sets up their standard streams through file actions:
 * input always comes from /dev/null, and output goes into a pipe or to /dev/null as the capture
 * mode asks. RunProcessOutput spawns, drains the pipe to its end, then waits and turns the wait
 * status into a Status. RunProcess keeps only the output of a success. StartDetached spawns with
 * every stream on /dev/null and leaves reaping to a detached thread.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/process.h"

extern char** environ;

namespace tarvik::base {
namespace {

// Owns a posix_spawn_file_actions_t for the length of one spawn.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class Pipe {
 public:
  Pipe() {
    // On failure both ends stay -1, so ok() is false, the destructor closes nothing and errno
    // still holds pipe2's reason for the caller.
    if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool ok() const { return fds_[0] >= 0; }
  int readEnd() const { return fds_[0]; }
  int writeEnd() const { return fds_[1]; }
  void closeRead() { closeFd(fds_[0]); }
  void closeWrite() { closeFd(fds_[1]); }

 private:
  static void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fds_[2] = {-1, -1};
};

std::vector<char*> argvPointers(const std::vector<std::string>& argv) {
  std::vector<char*> ptrs;
  ptrs.reserve(argv.size() + 1);
  // The pointers borrow argv's strings, so argv must outlive the spawn; the const_cast only fits
  // posix_spawnp's signature.
  for (const std::string& a : argv) ptrs.push_back(const_cast<char*>(a.c_str()));
  ptrs.push_back(nullptr);
  return ptrs;
}

Error startError(const std::string& program, int err) {
  return Error::FromCode(std::error_code(err, std::generic_category()), "exec " + program);
}

Result<int> waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Error::FromCode(std::error_code(errno, std::generic_category()), "wait");
  }
  return status;
}

Status statusError(int status) {
  if (WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    if (code == 0) return {};
    return Error::WithDetail("exit status " + std::to_string(code), ExitStatus{code});
  }
  if (WIFSIGNALED(status)) {
    // A signal becomes ExitStatus 128 plus its number, as shells report it; for example, SIGKILL
    // (9) gives 137.
    return Error::WithDetail(std::string("signal: ") + ::strsignal(WTERMSIG(status)),
                             ExitStatus{128 + WTERMSIG(status)});
  }
  return Error::New("process ended abnormally");
}

}  // namespace

ProcessOutcome RunProcessOutput(const ProcessSpec& process) {
  if (process.argv.empty()) return {"", Error::New("exec: no program given")};
  FileActions actions;
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  Pipe out;
  // Discard needs no pipe, so a failed pipe only matters for the capturing modes.
  if (process.capture != CaptureMode::Discard && !out.ok()) {
    return {"", Error::FromCode(std::error_code(errno, std::generic_category()), "pipe")};
  }
  switch (process.capture) {
    case CaptureMode::Combined:
      posix_spawn_file_actions_adddup2(actions.get(), out.writeEnd(), 1);
      posix_spawn_file_actions_adddup2(actions.get(), out.writeEnd(), 2);
      break;
    case CaptureMode::StdoutOnly:
      // Keep stderr apart: warnings must never leak into the captured text.
      posix_spawn_file_actions_adddup2(actions.get(), out.writeEnd(), 1);
      posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
      break;
    case CaptureMode::Discard:
      posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
      break;
  }
  if (!process.workingDir.empty()) {
    // addchdir_np is a non-standard extension; the directory change happens in the child only,
    // before the program runs.
    posix_spawn_file_actions_addchdir_np(actions.get(), process.workingDir.c_str());
  }
  auto argv = argvPointers(process.argv);
  pid_t pid = 0;
  // posix_spawnp searches PATH for argv[0] and returns an error number instead of setting errno.
  const int spawned = ::posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), environ);
  // The parent's copy of the write end must be closed before reading, or read would never see end
  // of file after the child's copies are gone; it is closed even when the spawn failed.
  out.closeWrite();
  if (spawned != 0) return {"", startError(process.argv[0], spawned)};

  std::string output;
  if (process.capture != CaptureMode::Discard) {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(out.readEnd(), buffer, sizeof buffer);
      // A read error other than EINTR ends the capture like end of file, and the output read so
      // far is kept.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      output.append(buffer, static_cast<size_t>(n));
    }
  }
  // Waiting only after the pipe is drained keeps a child that fills the pipe from blocking forever
  // on its write.
  auto waited = waitFor(pid);
  if (!waited) return {std::move(output), waited.error()};
  return {std::move(output), statusError(*waited)};
}

Result<std::string> RunProcess(const ProcessSpec& process) {
  ProcessOutcome outcome = RunProcessOutput(process);
  if (!outcome.status) return outcome.status.error();
  return std::move(outcome.output);
}

Status StartDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return Error::New("exec: no program given");
  FileActions actions;
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
  auto ptrs = argvPointers(argv);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, ptrs[0], actions.get(), nullptr, ptrs.data(), environ);
  if (spawned != 0) return startError(argv[0], spawned);
  // Reap the child in the background; nobody joins this wait.
  std::thread([pid] { static_cast<void>(waitFor(pid)); }).detach();
  return {};
}

}  // namespace tarvik::base
