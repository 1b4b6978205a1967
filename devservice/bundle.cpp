#include "devservice/bundle.h"

#include <random>
#include <system_error>
#include <vector>

#include "base/files.h"
#include "base/process.h"
#include "devservice/checksum.h"
#include "textfmt/text.h"

namespace tarvik::devservice {
namespace {

namespace fs = std::filesystem;

// Fixed so that the commit id depends on the files alone.
constexpr const char* kCommitDate = "2024-01-01T09:00:00+00:00";
constexpr const char* kCommitName = "Tarvik Missions";
constexpr const char* kCommitEmail = "missions@tarvik.invalid";
constexpr const char* kCommitMessage = "Mission starting point";

// Removes the scratch directory on every path out.
class ScratchDir {
 public:
  explicit ScratchDir(fs::path path) : path_(std::move(path)) {}
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// git through env(1): the process runner passes our environment on unchanged, and
// the dates and the insulation from the user's git configuration (signing, hooks,
// default branch) must be set for git alone.
base::Result<std::string> runGit(const fs::path& gitDir, const fs::path& workTree,
                                 std::vector<std::string> args) {
  std::vector<std::string> argv = {"env",
                                   "GIT_CONFIG_GLOBAL=/dev/null",
                                   "GIT_CONFIG_NOSYSTEM=1",
                                   std::string("GIT_AUTHOR_DATE=") + kCommitDate,
                                   std::string("GIT_COMMITTER_DATE=") + kCommitDate,
                                   "git",
                                   "-c",
                                   std::string("user.name=") + kCommitName,
                                   "-c",
                                   std::string("user.email=") + kCommitEmail,
                                   "--git-dir=" + gitDir.string()};
  if (!workTree.empty()) argv.push_back("--work-tree=" + workTree.string());
  argv.insert(argv.end(), args.begin(), args.end());
  base::ProcessOutcome outcome =
      base::RunProcessOutput({argv, workTree.empty() ? gitDir : workTree, base::CaptureMode::Combined});
  if (!outcome.status) {
    return base::WrapAs(outcome.status.error(),
                        "git " + textfmt::Join(args, " ") + ": " + outcome.status.error().Message() +
                            " (" + std::string(textfmt::TrimSpace(outcome.output)) + ")");
  }
  return outcome.output;
}

std::string randomSuffix() {
  std::random_device device;
  return std::to_string(device()) + std::to_string(device());
}

}  // namespace

base::Result<MissionBundle> BuildMissionBundle(const fs::path& repoDir, const fs::path& cacheDir) {
  if (auto made = base::CreateDirectories(cacheDir, fs::perms(0755)); !made) return made.error();
  ScratchDir scratch(cacheDir / (".build-" + randomSuffix()));
  const fs::path gitDir = scratch.path() / "git";
  if (auto made = base::CreateDirectories(gitDir, fs::perms(0755)); !made) return made.error();
  if (auto init = runGit(gitDir, {}, {"init", "-q", "--bare", "-b", "main"}); !init) {
    return init.error();
  }
  // Leftovers of running the mission's tests in place never belong in the bundle.
  if (auto excluded = base::WriteFile(gitDir / "info" / "exclude", "__pycache__/\n*.pyc\n",
                                      fs::perms(0644));
      !excluded) {
    return excluded.error();
  }
  if (auto added = runGit(gitDir, repoDir, {"add", "-A", "."}); !added) return added.error();
  if (auto committed = runGit(gitDir, repoDir, {"commit", "-q", "--no-verify", "-m", kCommitMessage});
      !committed) {
    return committed.error();
  }
  auto head = runGit(gitDir, {}, {"rev-parse", "HEAD"});
  if (!head) return head.error();

  MissionBundle bundle;
  bundle.commit = std::string(textfmt::TrimSpace(*head));
  bundle.path = cacheDir / (bundle.commit + ".bundle");
  auto cached = base::Exists(bundle.path);
  if (!cached) return cached.error();
  if (!*cached) {
    const fs::path fresh = scratch.path() / "mission.bundle";
    if (auto made = runGit(gitDir, {}, {"bundle", "create", "-q", fresh.string(), "--all"}); !made) {
      return made.error();
    }
    std::error_code ec;
    fs::rename(fresh, bundle.path, ec);
    if (ec) return base::Error::FromCode(ec, "rename " + fresh.string());
  }
  auto bytes = base::ReadFile(bundle.path);
  if (!bytes) return bytes.error();
  bundle.sha256 = Sha256Hex(*bytes);
  return bundle;
}

}  // namespace tarvik::devservice
