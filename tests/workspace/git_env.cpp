/*
 * Implements the workspace test helpers. A global test environment clears git's identity and
 * location variables and points its global config at /dev/null before any test runs. The free
 * functions drive git and files through the base process and file layer, and report problems as
 * non-fatal test failures rather than returning errors. ScopedEnv saves one environment variable
 * and puts it back when the scope ends.
 */
#include "git_env.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "base/files.h"
#include "base/process.h"

namespace tarvik::workspace::testsupport {
namespace {

// The developer's own git configuration (identity, default branch, hooks) must
// not change what these tests see; umask is fixed so that modes can be checked.
class IsolatedGit : public ::testing::Environment {
 public:
  // Runs once before all tests. Umask 022 makes new folders 0755, which the mode checks in the
  // tests expect.
  void SetUp() override {
    ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    for (const char* name :
         {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL",
          "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL", "EMAIL"}) {
      ::unsetenv(name);
    }
    ::umask(022);
  }
};

// The namespace-scope initializer registers the environment before the tests run, and gtest takes
// ownership of the object.
[[maybe_unused]] ::testing::Environment* const kIsolatedGit =
    ::testing::AddGlobalTestEnvironment(new IsolatedGit);

}  // namespace

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  // Records whether the variable existed at all, so the destructor can tell an unset variable from
  // one that was empty.
  if (const char* old = ::getenv(name)) old_ = old;
  ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

std::string git(const fs::path& dir, const std::vector<std::string>& args) {
  base::ProcessSpec process{{"git"}, dir, base::CaptureMode::StdoutOnly};
  process.argv.insert(process.argv.end(), args.begin(), args.end());
  base::ProcessOutcome outcome = base::RunProcessOutput(process);
  // The output is still returned after a failure, so callers get whatever git printed to stdout.
  if (!outcome.status)
    ADD_FAILURE() << "git " << args.at(0) << ": " << outcome.status.error().Message();
  return outcome.output;
}

void makeRepo(const fs::path& dir) {
  fs::create_directories(dir);
  git(dir, {"init", "-q"});
  git(dir, {"config", "user.name", "Fixture"});
  git(dir, {"config", "user.email", "fixture@example.test"});
}

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  auto written = base::WriteFile(path, text, static_cast<fs::perms>(0644));
  if (!written) ADD_FAILURE() << written.error().Message();
}

std::string readFile(const fs::path& path) {
  auto text = base::ReadFile(path);
  return text ? *text : "<unreadable>";
}

unsigned modeOf(const fs::path& path) {
  struct stat st {};
  // 0xffff matches no expected permission bits, so a missing path fails every mode check.
  if (::lstat(path.c_str(), &st) != 0) return 0xffff;
  return st.st_mode & 0777;
}

}  // namespace tarvik::workspace::testsupport
