/*
 * Tests initRepoFromBundleOrFallback, which turns a mission directory into a git repository. It
 * clones the saved bundle through a temporary folder and returns the checked-out commit. When HEAD
 * does not resolve it returns the given fallback id, and when the clone fails it builds a
 * repository with one base commit. The InitRepo fixture points TMPDIR at a private folder, so
 * tests can check that no clone folder is left there, and bundleOf writes the bundle each test
 * needs.
 */
#include "workspace/init.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "git_env.h"
#include "support/temp_dir.h"

namespace tarvik::workspace {
namespace {

using ::testing::EndsWith;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testsupport::git;
using testsupport::makeRepo;
using testsupport::readFile;
using testsupport::ScopedEnv;
using testsupport::writeFile;
namespace fs = std::filesystem;

std::vector<std::string> entriesOf(const fs::path& dir) {
  std::vector<std::string> names;
  // Collects names in directory order; the tests only compare against empty, so the order does not
  // matter.
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

// A mission directory as start leaves it before building the workspace: .tarvik/
// with the saved bundle. The temporary directory is private, so a clone folder
// left behind would show up there.
class InitRepo : public ::testing::Test {
 protected:
  // tmpdir_ is declared last, so TMPDIR is switched only after root_ exists and is restored before
  // root_ is removed.
  InitRepo()
      : mission_(root_.path() / "mission"),
        bundle_(mission_ / ".tarvik" / "learner.bundle"),
        temp_(root_.path() / "tmp"),
        tmpdir_("TMPDIR", temp_.string()) {
    fs::create_directories(mission_ / ".tarvik");
    fs::create_directories(temp_);
  }

  // Commits files (name, text) to a fresh source repository and bundles all of
  // it, or only a branch "feature" without HEAD.
  std::string bundleOf(const std::vector<std::pair<std::string, std::string>>& files,
                       bool withHead = true) {
    const fs::path src = root_.path() / "src";
    makeRepo(src);
    for (const auto& [name, text] : files) writeFile(src / name, text);
    git(src, {"add", "-A"});
    git(src, {"commit", "-q", "-m", "mission start"});
    // Renaming the branch to feature leaves no main branch, so a bundle of just that ref carries
    // no HEAD.
    git(src, {"branch", "-M", withHead ? "main" : "feature"});
    git(src, {"bundle", "create", "-q", bundle_.string(), withHead ? "--all" : "feature"});
    // rev-parse prints the 40-character id and a newline; substr drops the newline.
    return git(src, {"rev-parse", "HEAD"}).substr(0, 40);
  }

  std::string status() { return git(mission_, {"status", "--porcelain"}); }

  testing::ScopedTempDir root_;
  fs::path mission_;
  fs::path bundle_;
  fs::path temp_;
  ScopedEnv tmpdir_;
};

TEST_F(InitRepo, ClonesTheBundleAndAddsAnUntrackedSolution) {
  const std::string head = bundleOf({{"README.md", "# Orders\n"}, {"src/app.py", "print(1)\n"}});
  // The clone succeeds, so the fallback id is not used and the result is the bundle's HEAD commit.
  auto base = initRepoFromBundleOrFallback(mission_, bundle_, "service-base");
  ASSERT_TRUE(base.ok()) << base.error().Message();
  EXPECT_EQ(*base, head);
  EXPECT_EQ(readFile(mission_ / "README.md"), "# Orders\n");
  EXPECT_EQ(readFile(mission_ / "src" / "app.py"), "print(1)\n");
  EXPECT_TRUE(fs::exists(bundle_));
  // The template is added only when the bundle brings no SOLUTION.md of its own, as the next test
  // shows.
  EXPECT_EQ(readFile(mission_ / "SOLUTION.md"), solutionTemplate);
  // .tarvik/ is excluded; SOLUTION.md is not and stays uncommitted.
  EXPECT_EQ(status(), "?? SOLUTION.md\n");
  EXPECT_THAT(readFile(mission_ / ".git" / "info" / "exclude"),
              EndsWith("\n.tarvik/\n.devcontainer/\nMISSION.md\n"));
  EXPECT_THAT(entriesOf(temp_), IsEmpty());
}

TEST_F(InitRepo, KeepsTheBundledSolution) {
  bundleOf({{"SOLUTION.md", "# Solution\n\nalready here\n"}});
  ASSERT_TRUE(initRepoFromBundleOrFallback(mission_, bundle_, "").ok());
  EXPECT_EQ(readFile(mission_ / "SOLUTION.md"), "# Solution\n\nalready here\n");
  EXPECT_EQ(status(), "");
}

TEST_F(InitRepo, UsesTheFallbackCommitWhenHeadDoesNotResolve) {
  // A bundle without HEAD clones without a checkout and with an unborn HEAD.
  bundleOf({{"a.txt", "a\n"}}, false);
  auto base = initRepoFromBundleOrFallback(mission_, bundle_, "service-base");
  ASSERT_TRUE(base.ok()) << base.error().Message();
  // With HEAD unborn, the fallback string comes back exactly as given, and no work tree files are
  // checked out.
  EXPECT_EQ(*base, "service-base");
  EXPECT_TRUE(fs::is_directory(mission_ / ".git"));
  EXPECT_FALSE(fs::exists(mission_ / "a.txt"));
}

TEST_F(InitRepo, BuildsTheFallbackRepositoryWhenTheCloneFails) {
  struct Case {
    const char* name;
    std::optional<std::string> bundle;  // nullopt: no file
  };
  // An empty file, a file with a bundle header followed by junk, and no file at all each make the
  // clone fail.
  const Case cases[] = {
      {"empty bundle file", ""},
      {"damaged bundle", "# v2 git bundle\nnot a bundle at all\n"},
      {"no bundle file", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round starts with no repository and no base files, because the fallback commits
    // whatever it finds.
    fs::remove_all(mission_ / ".git");
    fs::remove(mission_ / "README.md");
    fs::remove(mission_ / "SOLUTION.md");
    fs::remove(bundle_);
    if (c.bundle) writeFile(bundle_, *c.bundle);

    auto base = initRepoFromBundleOrFallback(mission_, bundle_, "service-base");
    ASSERT_TRUE(base.ok()) << base.error().Message();
    EXPECT_EQ(*base, git(mission_, {"rev-parse", "HEAD"}).substr(0, 40));
    // The fallback commits with its own Learner identity and the fixed message, so neither depends
    // on global git settings.
    EXPECT_EQ(git(mission_, {"log", "--format=%an <%ae> %cn|%s"}),
              "Learner <learner@tarvik.local> Learner|Initial mission base\n");
    // Only README.md and SOLUTION.md are committed; .tarvik/ and the bundle inside it are
    // excluded.
    EXPECT_EQ(git(mission_, {"ls-tree", "--name-only", "HEAD"}), "README.md\nSOLUTION.md\n");
    EXPECT_EQ(git(mission_, {"show", "HEAD:README.md"}), readmeText);
    EXPECT_EQ(git(mission_, {"show", "HEAD:SOLUTION.md"}), solutionTemplate);
    EXPECT_EQ(status(), "");
    EXPECT_THAT(readFile(mission_ / ".git" / "info" / "exclude"),
                EndsWith("\n.tarvik/\n.devcontainer/\nMISSION.md\n"));
    EXPECT_THAT(entriesOf(temp_), IsEmpty());
  }
}

TEST_F(InitRepo, FallbackCommitsTheLearnersOwnFiles) {
  writeFile(mission_ / "README.md", "mine\n");
  writeFile(mission_ / "SOLUTION.md", "draft\n");
  ASSERT_TRUE(initRepoFromBundleOrFallback(mission_, bundle_, "").ok());
  EXPECT_EQ(git(mission_, {"show", "HEAD:README.md"}), "mine\n");
  EXPECT_EQ(git(mission_, {"show", "HEAD:SOLUTION.md"}), "draft\n");
}

// The first call's commit leaves nothing new, so the second fallback commit exits 1. The temporary
// folder is cleaned up on this failure too.
TEST_F(InitRepo, FallbackFailsWhenThereIsNothingNewToCommit) {
  ASSERT_TRUE(initRepoFromBundleOrFallback(mission_, bundle_, "").ok());
  auto again = initRepoFromBundleOrFallback(mission_, bundle_, "");
  ASSERT_FALSE(again.ok());
  EXPECT_THAT(again.error().Message(),
              StartsWith("git commit -q -m Initial mission base: exit status 1 ("));
  EXPECT_THAT(entriesOf(temp_), IsEmpty());
}

TEST_F(InitRepo, FailsAtInitWhenGitIsMissing) {
  bundleOf({{"a.txt", "a\n"}});
  fs::create_directory(root_.path() / "empty-bin");
  // PATH is replaced only after bundleOf, which itself needs git. The first step, git init, then
  // cannot start.
  const ScopedEnv path("PATH", (root_.path() / "empty-bin").string());
  auto base = initRepoFromBundleOrFallback(mission_, bundle_, "service-base");
  ASSERT_FALSE(base.ok());
  EXPECT_THAT(base.error().Message(), StartsWith("git init -q: "));
  EXPECT_TRUE(base.error().Is(std::errc::no_such_file_or_directory));
  EXPECT_THAT(entriesOf(temp_), IsEmpty());
}

TEST_F(InitRepo, StopsWhenNoTemporaryDirectoryCanBeMade) {
  bundleOf({{"a.txt", "a\n"}});
  // TMPDIR names a folder that does not exist, so no clone folder can be made and no repository is
  // created.
  const ScopedEnv tmpdir("TMPDIR", (root_.path() / "missing").string());
  EXPECT_FALSE(initRepoFromBundleOrFallback(mission_, bundle_, "").ok());
  EXPECT_FALSE(fs::exists(mission_ / ".git"));
}

TEST_F(InitRepo, CopiesTheCloneAcrossFileSystems) {
  struct stat shm {
  }, here{};
  // A different st_dev means a separate file system, where renaming the clone fails and a copy is
  // needed.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(root_.path().c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  std::optional<testing::ScopedTempDir> shmTemp;
  {
    const ScopedEnv onShm("TMPDIR", "/dev/shm");
    shmTemp.emplace();
  }
  const ScopedEnv tmpdir("TMPDIR", shmTemp->path().string());
  const fs::path src = root_.path() / "src";
  bundleOf({{"run.sh", "#!/bin/sh\n"}, {"lib/util.txt", "u\n"}});
  // bundleOf's commit has neither an executable mode nor a link, so both are added in a second
  // commit and the bundle is written again.
  fs::permissions(src / "run.sh", static_cast<fs::perms>(0755));
  fs::create_symlink("lib/util.txt", src / "util-link");
  git(src, {"add", "-A"});
  git(src, {"commit", "-q", "-m", "mode and link"});
  git(src, {"bundle", "create", "-q", bundle_.string(), "--all"});

  auto base = initRepoFromBundleOrFallback(mission_, bundle_, "");
  ASSERT_TRUE(base.ok()) << base.error().Message();
  EXPECT_EQ(*base, git(src, {"rev-parse", "HEAD"}).substr(0, 40));
  // git compares modes and link texts, so a clean status proves both survived.
  EXPECT_EQ(status(), "?? SOLUTION.md\n");
  EXPECT_EQ(fs::read_symlink(mission_ / "util-link"), "lib/util.txt");
  EXPECT_THAT(entriesOf(shmTemp->path()), IsEmpty());
}

}  // namespace
}  // namespace tarvik::workspace
