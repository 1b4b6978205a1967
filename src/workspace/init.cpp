#include "workspace/init.h"

#include <random>
#include <system_error>

#include "base/files.h"
#include "base/process.h"
#include "workspace/git.h"

namespace tarvik::workspace {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kFileMode = static_cast<fs::perms>(0644);
// Every learner's fallback commits carry the same identity, so that nothing about
// the learner's machine ends up in the repository.
constexpr const char* kLearnerEmail = "learner@tarvik.local";
constexpr const char* kLearnerName = "Learner";

base::Error osError(std::string_view op, const fs::path& path, std::error_code ec) {
  return base::Error::FromCode(ec, std::string(op) + " " + path.string());
}

// Removes the directory and everything in it when the scope ends, on every path.
class RemoveTreeOnExit {
 public:
  explicit RemoveTreeOnExit(fs::path path) : path_(std::move(path)) {}
  RemoveTreeOnExit(const RemoveTreeOnExit&) = delete;
  RemoveTreeOnExit& operator=(const RemoveTreeOnExit&) = delete;
  ~RemoveTreeOnExit() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }

 private:
  fs::path path_;
};

// A new directory "<prefix><random digits>" in the system's temporary directory.
base::Result<fs::path> makeTempDir(std::string_view prefix) {
  std::error_code ec;
  const fs::path parent = fs::temp_directory_path(ec);
  if (ec) return base::Error::FromCode(ec, "temp dir");
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path path = parent / (std::string(prefix) + std::to_string(random()));
    if (fs::create_directory(path, ec)) {
      fs::permissions(path, fs::perms::owner_all, ec);
      return path;
    }
    if (ec && ec != std::errc::file_exists) return osError("mkdir", path, ec);
  }
  return base::Error::FromCode(std::make_error_code(std::errc::file_exists),
                               "mkdir " + (parent / (std::string(prefix) + "*")).string());
}

// Writes a template only where nothing stands yet; an existence test that fails
// for another reason also leaves the path alone.
void writeIfAbsent(const fs::path& path, std::string_view text) {
  auto exists = base::Exists(path);
  if (!exists || *exists) return;
  // Best effort: a missing template shows up in the add or commit that follows.
  static_cast<void>(base::WriteFileAtomic(path, text, kFileMode));
}

base::Status moveCloneInto(const fs::path& repo, const fs::path& missionDir) {
  auto names = base::ListDirectory(repo);
  if (!names) return names.error();
  for (const std::string& name : *names) {
    if (auto moved = moveInto(repo / name, missionDir / name); !moved) {
      return base::Wrap(moved.error(), "copy " + name);
    }
  }
  return {};
}

base::Status buildFallbackRepo(const fs::path& missionDir) {
  if (auto init = runGit(missionDir, {"init", "-q"}); !init) return init;
  // Without an identity the commit below fails and says so itself.
  static_cast<void>(runGit(missionDir, {"config", "user.email", kLearnerEmail}));
  static_cast<void>(runGit(missionDir, {"config", "user.name", kLearnerName}));
  writeIfAbsent(missionDir / "README.md", readmeText);
  writeIfAbsent(missionDir / "SOLUTION.md", solutionTemplate);
  if (auto add = runGit(missionDir, {"add", "README.md", "SOLUTION.md"}); !add) return add;
  return runGit(missionDir, {"commit", "-q", "-m", "Initial mission base"});
}

base::Status copyEntry(const fs::path& path, const fs::path& dest) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec) return osError("lstat", path, ec);
  const fs::perms mode = status.permissions() & fs::perms::all;
  switch (status.type()) {
    case fs::file_type::directory: {
      if (auto made = base::CreateDirectories(dest, mode); !made) return made;
      auto names = base::ListDirectory(path);
      if (!names) return names.error();
      for (const std::string& name : *names) {
        if (auto copied = copyEntry(path / name, dest / name); !copied) return copied;
      }
      return {};
    }
    case fs::file_type::symlink: {
      const fs::path target = fs::read_symlink(path, ec);
      if (ec) return osError("readlink", path, ec);
      fs::remove(dest, ec);  // whatever stood there; the symlink call reports what matters
      fs::create_symlink(target, dest, ec);
      if (ec) return osError("symlink", dest, ec);
      return {};
    }
    default: {
      auto data = base::ReadFile(path);
      if (!data) return data.error();
      return base::WriteFileAtomic(dest, *data, mode);
    }
  }
}

}  // namespace

base::Result<std::string> initRepoFromBundleOrFallback(const fs::path& missionDir,
                                                       const fs::path& bundlePath,
                                                       std::string_view fallbackBaseCommit) {
  auto temp = makeTempDir("tarvik-bundle-clone-");
  if (!temp) return temp.error();
  const RemoveTreeOnExit removeTemp(*temp);
  const fs::path repo = *temp / "repo";

  // Why the clone failed does not matter: any failure means the fallback repository.
  const base::ProcessSpec clone{
      {"git", "clone", bundlePath.string(), repo.string()}, {}, base::CaptureMode::Discard};
  if (base::RunProcess(clone)) {
    if (auto moved = moveCloneInto(repo, missionDir); !moved) return moved.error();
  } else {
    if (auto built = buildFallbackRepo(missionDir); !built) return built.error();
  }

  ensureGitExcluded(missionDir, missionExcludes);
  // After a clone this stays untracked: the learner decides whether to commit it.
  writeIfAbsent(missionDir / "SOLUTION.md", solutionTemplate);

  // Only the length is checked; git is trusted to print a commit id.
  auto head = gitOutput(missionDir, {"rev-parse", "HEAD"});
  if (head && head->size() == 40) return std::move(*head);
  return std::string(fallbackBaseCommit);
}

base::Status moveInto(const fs::path& src, const fs::path& dst) {
  std::error_code ec;
  const fs::file_status source = fs::symlink_status(src, ec);
  if (ec) return osError("lstat", src, ec);
  if (fs::is_directory(source) && fs::is_directory(fs::status(dst, ec))) {
    auto names = base::ListDirectory(src);
    if (!names) return names.error();
    for (const std::string& name : *names) {
      if (auto moved = moveInto(src / name, dst / name); !moved) return moved;
    }
    return {};
  }
  fs::rename(src, dst, ec);
  if (!ec) return {};
  // Typically the two paths lie on different file systems. The source stays; for
  // a clone it goes away with the temporary directory.
  return copyTree(src, dst);
}

base::Status copyTree(const fs::path& src, const fs::path& dst) { return copyEntry(src, dst); }

}  // namespace tarvik::workspace
