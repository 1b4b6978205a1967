#pragma once
// Shared by the workspace tests: git runs isolated from the machine's own git
// configuration, small helpers to build repositories, and a scoped variable.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::workspace::testsupport {

namespace fs = std::filesystem;

/// Sets an environment variable for one scope and restores the old value after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

/// Runs git in dir and returns its standard output; a failure fails the test.
std::string git(const fs::path& dir, const std::vector<std::string>& args);
/// A new repository in dir with a committer identity of its own.
void makeRepo(const fs::path& dir);
/// Writes a file (and its folders) for a fixture.
void writeFile(const fs::path& path, const std::string& text);
/// The file's content, or "<unreadable>".
std::string readFile(const fs::path& path);
/// The permission bits of path, links not followed.
unsigned modeOf(const fs::path& path);

}  // namespace tarvik::workspace::testsupport
