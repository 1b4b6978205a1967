/*
 * Wraps POSIX file calls so each failure becomes an Error built by osError from the operation, the
 * path and errno. FileDescriptor closes descriptors on early returns, and release lets WriteFile
 * and WriteFileAtomic close explicitly and report a failed close. ReadFile collects the parts that
 * ReadFileInParts delivers. WriteFileAtomic writes a randomly named sibling file, syncs it and
 * renames it over the target.
 */
#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <random>

namespace tarvik::base {
namespace {

Error osError(std::string_view op, const fs::path& path, int err) {
  return Error::FromCode(std::error_code(err, std::generic_category()),
                         std::string(op) + " " + path.string());
}

// Closes the descriptor when the scope ends, on every path.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Sets the stored descriptor to -1 so the destructor does not close it again.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

Status writeAll(int fd, std::string_view data, const fs::path& path) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return osError("write", path, errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

mode_t toMode(fs::perms mode) { return static_cast<mode_t>(mode); }

}  // namespace

Status ReadFileInParts(const fs::path& path, const std::function<void(std::uint64_t)>& begin,
                       const std::function<void(std::string_view)>& consume) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return osError("open", path, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return osError("stat", path, errno);
  if (S_ISDIR(st.st_mode)) return osError("read", path, EISDIR);
  // A negative size is passed as 0; pipes and similar files also report 0, so the size is only a
  // hint.
  begin(st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0);
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return osError("read", path, errno);
    }
    if (n == 0) break;
    // The view points into buffer, which the next read overwrites, so consume must copy what it
    // keeps.
    consume(std::string_view(buffer, static_cast<size_t>(n)));
  }
  return {};
}

Result<std::string> ReadFile(const fs::path& path) {
  std::string data;
  auto read = ReadFileInParts(
      path, [&data](std::uint64_t size) { data.reserve(static_cast<size_t>(size)); },
      [&data](std::string_view part) { data.append(part); });
  if (!read) return read.error();
  return data;
}

Status WriteFile(const fs::path& path, std::string_view data, fs::perms mode) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, toMode(mode)));
  if (fd.get() < 0) return osError("open", path, errno);
  auto written = writeAll(fd.get(), data, path);
  if (!written) return written;
  // close can report a write error that the file system deferred, so it is checked here instead of
  // being left to the destructor.
  if (::close(fd.release()) != 0) return osError("close", path, errno);
  return {};
}

Status WriteFileAtomic(const fs::path& path, std::string_view data, fs::perms mode) {
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return osError("open", path, EISDIR);

  std::random_device seed;
  // A random number and the process id are joined, e.g. 1234 and 42 give ".tmp-123442" beside the
  // target.
  std::string suffix = ".tmp-" + std::to_string(seed()) + std::to_string(::getpid());
  fs::path temp = path;
  temp += suffix;
  // O_EXCL fails on an existing file of that name instead of writing into it; the error names the
  // target path, not the temporary one.
  FileDescriptor fd(
      ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, toMode(mode)));
  if (fd.get() < 0) return osError("open", path, errno);
  auto removeTemp = [&temp] { ::unlink(temp.c_str()); };
  // The rename replaces the old file, so its permission bits (masked with 07777) are copied onto
  // the temporary file; fchmod's result is not checked.
  if (exists) static_cast<void>(::fchmod(fd.get(), existing.st_mode & 07777));
  if (auto written = writeAll(fd.get(), data, path); !written) {
    removeTemp();
    return written;
  }
  // fsync puts the data on disk before the rename makes it visible; errno is saved because unlink
  // may change it.
  if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) {
    const int err = errno;
    removeTemp();
    return osError("write", path, err);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    removeTemp();
    return osError("rename", path, err);
  }
  return {};
}

Status AppendFile(const fs::path& path, std::string_view data, fs::perms mode) {
  FileDescriptor fd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, toMode(mode)));
  if (fd.get() < 0) return osError("open", path, errno);
  // O_APPEND places the single write at the end of the file; a short write is reported as EIO, not
  // retried.
  const ssize_t n = ::write(fd.get(), data.data(), data.size());
  if (n < 0) return osError("write", path, errno);
  if (static_cast<size_t>(n) != data.size()) return osError("write", path, EIO);
  return {};  // a failure to close after a complete append is not reported
}

Status CreateDirectories(const fs::path& path, fs::perms mode) {
  if (path.empty()) return {};
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return osError("mkdir", path, ENOTDIR);
  }
  const fs::path parent = path.parent_path();
  // The root is its own parent, which ends the recursion. For "a/b/c" with only "a" present, the
  // recursion reaches "a", which exists, and then creates "a/b" and "a/b/c" with mode.
  if (!parent.empty() && parent != path) {
    if (auto made = CreateDirectories(parent, mode); !made) return made;
  }
  // EEXIST is accepted so a directory made by another process since the stat is not an error.
  if (::mkdir(path.c_str(), toMode(mode)) != 0 && errno != EEXIST) {
    return osError("mkdir", path, errno);
  }
  return {};
}

Result<std::vector<std::string>> ListDirectory(const fs::path& path) {
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) return Error::FromCode(ec, "open " + path.string());
  std::vector<std::string> names;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) return Error::FromCode(ec, "readdir " + path.string());
  std::sort(names.begin(), names.end());
  return names;
}

Result<fs::path> AbsoluteClean(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return Error::FromCode(ec, "abs " + path.string());
  fs::path clean = absolute.lexically_normal();
  // lexically_normal keeps a trailing separator as an empty last element.
  if (clean.has_relative_path() && clean.filename().empty()) clean = clean.parent_path();
  return clean;
}

Result<bool> Exists(const fs::path& path) {
  struct stat st {};
  // Any error but ENOENT, such as EACCES, is reported rather than treated as absent.
  if (::lstat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT) return false;
  return osError("lstat", path, errno);
}

}  // namespace tarvik::base
