/*
 * Tests moveInto and copyTree. moveInto renames a source onto a target, merges directories name by
 * name when both exist, and across file systems copies instead, leaving the source in place.
 * copyTree copies a tree, keeps permission bits and link texts, and replaces what already stands
 * at the destination. makeSampleTree builds one tree with unusual modes and several kinds of link,
 * and expectSampleTree checks it, so copies and moves share the same expectations.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "git_env.h"
#include "support/temp_dir.h"
#include "workspace/init.h"

namespace tarvik::workspace {
namespace {

using testsupport::modeOf;
using testsupport::readFile;
using testsupport::ScopedEnv;
using testsupport::writeFile;
namespace fs = std::filesystem;

TEST(MoveInto, MergesDirectoriesByName) {
  testing::ScopedTempDir dir;
  const fs::path src = dir.path() / "src";
  const fs::path dst = dir.path() / "dst";
  writeFile(src / "a" / "x", "new x\n");
  writeFile(src / "a" / "sub" / "y", "y\n");
  writeFile(src / "b", "b\n");
  writeFile(dst / "a" / "x", "old x, longer than the new one\n");
  writeFile(dst / "a" / "keep", "k\n");
  writeFile(dst / "a" / "sub" / "z", "z\n");

  // src/a merges with dst/a: x is replaced, keep and sub/z stay, and sub/y is added. b has no
  // counterpart, so it is simply renamed.
  ASSERT_TRUE(moveInto(src, dst).ok());
  EXPECT_EQ(readFile(dst / "a" / "x"), "new x\n");
  EXPECT_EQ(readFile(dst / "a" / "keep"), "k\n");
  EXPECT_EQ(readFile(dst / "a" / "sub" / "y"), "y\n");
  EXPECT_EQ(readFile(dst / "a" / "sub" / "z"), "z\n");
  EXPECT_EQ(readFile(dst / "b"), "b\n");
  // Merged folders stay behind, emptied.
  EXPECT_TRUE(fs::is_empty(src / "a" / "sub"));
  EXPECT_FALSE(fs::exists(src / "b"));
}

TEST(MoveInto, MergesThroughALinkedTargetDirectory) {
  testing::ScopedTempDir dir;
  writeFile(dir.path() / "src" / "f", "f\n");
  fs::create_directories(dir.path() / "real");
  // dst is a link to a directory and counts as a directory to merge into; the link itself must
  // survive.
  fs::create_directory_symlink("real", dir.path() / "dst");
  ASSERT_TRUE(moveInto(dir.path() / "src", dir.path() / "dst").ok());
  EXPECT_EQ(readFile(dir.path() / "real" / "f"), "f\n");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "dst"));
}

TEST(MoveInto, RenamesWhatHasNoDirectoryToMergeWith) {
  testing::ScopedTempDir dir;
  writeFile(dir.path() / "tree" / "f", "f\n");
  writeFile(dir.path() / "file", "new\n");
  writeFile(dir.path() / "old", "old\n");
  ASSERT_TRUE(moveInto(dir.path() / "tree", dir.path() / "moved").ok());
  // A file moved onto an existing file replaces it.
  ASSERT_TRUE(moveInto(dir.path() / "file", dir.path() / "old").ok());
  EXPECT_EQ(readFile(dir.path() / "moved" / "f"), "f\n");
  EXPECT_EQ(readFile(dir.path() / "old"), "new\n");
  EXPECT_FALSE(fs::exists(dir.path() / "tree"));
  EXPECT_FALSE(fs::exists(dir.path() / "file"));
}

TEST(MoveInto, FailsToPutAFileOntoADirectory) {
  testing::ScopedTempDir dir;
  writeFile(dir.path() / "file", "f\n");
  writeFile(dir.path() / "dst" / "inside", "i\n");
  // A file cannot replace a directory, and both sides must be left as they were.
  const base::Status moved = moveInto(dir.path() / "file", dir.path() / "dst");
  ASSERT_FALSE(moved.ok());
  EXPECT_TRUE(moved.error().Is(std::errc::is_a_directory)) << moved.error().Message();
  EXPECT_EQ(readFile(dir.path() / "dst" / "inside"), "i\n");
  EXPECT_EQ(readFile(dir.path() / "file"), "f\n");

  // A missing source fails with no_such_file_or_directory.
  const base::Status missing = moveInto(dir.path() / "nothing", dir.path() / "dst");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().Is(std::errc::no_such_file_or_directory));
}

// A tree with modes and links of every kind, under root.
void makeSampleTree(const fs::path& root) {
  writeFile(root / "bin" / "run", "#!/bin/sh\n");
  writeFile(root / "secret", "s\n");
  fs::permissions(root / "bin" / "run", static_cast<fs::perms>(0755));
  fs::permissions(root / "secret", static_cast<fs::perms>(0600));
  // 0750 and 0600 differ from the defaults 0755 and 0644, so a copy that falls back to default
  // modes is caught.
  fs::permissions(root / "bin", static_cast<fs::perms>(0750));
  fs::create_symlink("bin/run", root / "link");
  // The target does not exist, so a copy must recreate links from their text rather than from what
  // they point to.
  fs::create_symlink("../nowhere", root / "dangling");
  fs::create_directory_symlink("bin", root / "dirlink");
}

void expectSampleTree(const fs::path& root) {
  EXPECT_EQ(readFile(root / "bin" / "run"), "#!/bin/sh\n");
  EXPECT_EQ(modeOf(root / "bin" / "run"), 0755u);
  EXPECT_EQ(modeOf(root / "bin"), 0750u);
  EXPECT_EQ(readFile(root / "secret"), "s\n");
  EXPECT_EQ(modeOf(root / "secret"), 0600u);
  for (const auto& [name, text] : {std::pair<const char*, const char*>{"link", "bin/run"},
                                   {"dangling", "../nowhere"},
                                   {"dirlink", "bin"}}) {
    SCOPED_TRACE(name);
    // is_symlink on the result shows the link was recreated as a link rather than followed and
    // copied as a file or folder.
    ASSERT_TRUE(fs::is_symlink(root / name));
    EXPECT_EQ(fs::read_symlink(root / name), text);
  }
}

TEST(CopyTree, KeepsPermissionBitsAndLinkTexts) {
  testing::ScopedTempDir dir;
  const fs::path src = dir.path() / "src";
  const fs::path dst = dir.path() / "dst";
  makeSampleTree(src);
  // What stands at the destination is replaced: a file where a link goes, a
  // longer file where a shorter one goes.
  writeFile(dst / "link", "in the way\n");
  writeFile(dst / "secret", "a much longer old secret\n");
  fs::permissions(dst / "secret", static_cast<fs::perms>(0600));

  ASSERT_TRUE(copyTree(src, dst).ok());
  expectSampleTree(dst);
  // The source must be unchanged by the copy.
  expectSampleTree(src);
}

TEST(CopyTree, StopsWhenAFileMeetsADirectory) {
  testing::ScopedTempDir dir;
  writeFile(dir.path() / "src" / "a", "a\n");
  writeFile(dir.path() / "src" / "b", "b\n");
  fs::create_directories(dir.path() / "dst" / "a" / "x");
  const base::Status copied = copyTree(dir.path() / "src", dir.path() / "dst");
  ASSERT_FALSE(copied.ok());
  EXPECT_TRUE(copied.error().Is(std::errc::is_a_directory)) << copied.error().Message();
  // Once the conflict at a fails the copy, the test expects no b in dst.
  EXPECT_FALSE(fs::exists(dir.path() / "dst" / "b"));
}

TEST(MoveInto, CopiesAcrossFileSystemsAndLeavesTheSource) {
  testing::ScopedTempDir dir;
  struct stat shm {
  }, here{};
  // Runs only when /dev/shm lies on another device than the temporary directory, so a rename fails
  // and moveInto must copy.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  std::optional<testing::ScopedTempDir> other;
  {
    const ScopedEnv onShm("TMPDIR", "/dev/shm");
    // other is created under /dev/shm while TMPDIR is switched, and the optional keeps it alive
    // after the switch ends.
    other.emplace();
  }
  const fs::path src = other->path() / "tree";
  makeSampleTree(src);
  ASSERT_TRUE(moveInto(src, dir.path() / "tree").ok());
  expectSampleTree(dir.path() / "tree");
  // After the copying move, the source tree is still there and intact.
  expectSampleTree(src);
}

}  // namespace
}  // namespace tarvik::workspace
