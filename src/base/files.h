#pragma once
// File-system access that returns Result instead of throwing. Every error names
// the operation and the path, as "open /a/b: No such file or directory", and keeps
// the OS code, so callers test causes with Error::Is(std::errc::...).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tarvik::base {

namespace fs = std::filesystem;

/// The whole content of a file.
Result<std::string> ReadFile(const fs::path& path);
/// Reads a file a part at a time, for content too large to hold twice: begin gets
/// the size the file has when opened (a hint: the file may still change), then
/// consume gets each part in order. Fails as ReadFile does.
Status ReadFileInParts(const fs::path& path, const std::function<void(std::uint64_t)>& begin,
                       const std::function<void(std::string_view)>& consume);
/// Writes data to path, creating it with mode (before umask) or truncating an
/// existing file, which keeps its mode.
Status WriteFile(const fs::path& path, std::string_view data, fs::perms mode);
/// Replaces path with data in one step: the data goes to a temporary file in the
/// same directory, which is renamed over path, so a reader never sees half a file.
/// A new file gets mode; an existing file's mode is kept.
Status WriteFileAtomic(const fs::path& path, std::string_view data, fs::perms mode);
/// Appends data with a single write, creating the file with mode when missing.
Status AppendFile(const fs::path& path, std::string_view data, fs::perms mode);
/// Creates path and any missing parents with mode; existing directories are kept.
Status CreateDirectories(const fs::path& path, fs::perms mode);
/// The names of a directory's entries in ascending byte order.
Result<std::vector<std::string>> ListDirectory(const fs::path& path);
/// path made absolute against the current directory and lexically cleaned.
Result<fs::path> AbsoluteClean(const fs::path& path);
/// True when something (even a dangling symbolic link) stands at path.
Result<bool> Exists(const fs::path& path);

}  // namespace tarvik::base
