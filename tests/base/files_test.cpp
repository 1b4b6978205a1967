/*
 * Exercises the file helpers inside a scoped temporary directory: atomic replacement, reads,
 * directory creation with a mode, and appending. Checks read permission bits through stat and
 * count directory entries, so a leftover temporary file or a changed mode shows up as a failure.
 */
#include "base/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace tarvik::base {
namespace {

// Masks the stat mode with 0777, which keeps only the permission bits and drops the file-type
// bits.
unsigned modeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(WriteFileAtomic, ReplacesContentAndLeavesNoTemporaryFiles) {
  testing::ScopedTempDir dir;
  const fs::path file = dir.path() / "config.json";
  ASSERT_TRUE(WriteFileAtomic(file, "one\n", fs::perms(0600)).ok());
  EXPECT_EQ(modeOf(file), 0600u);
  ::chmod(file.c_str(), 0640);
  // The mode was changed to 0640 by hand just before this rewrite, and the rewrite asks for 0600
  // again.
  ASSERT_TRUE(WriteFileAtomic(file, "two\n", fs::perms(0600)).ok());
  EXPECT_EQ(*ReadFile(file), "two\n");
  EXPECT_EQ(modeOf(file), 0640u);  // an existing file keeps its mode
  // A single entry means the replacement left no temporary file beside the target.
  EXPECT_EQ(ListDirectory(dir.path())->size(), 1u);
}

TEST(WriteFileAtomic, FailsOnADirectoryAndKeepsIt) {
  testing::ScopedTempDir dir;
  const fs::path target = dir.path() / "session.json";
  fs::create_directory(target);
  auto status = WriteFileAtomic(target, "x", fs::perms(0600));
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(fs::is_directory(target));
  // The directory is still the only entry, so the failed write left nothing else behind.
  EXPECT_EQ(ListDirectory(dir.path())->size(), 1u);
}

TEST(ReadFile, ReportsMissingFilesByCondition) {
  testing::ScopedTempDir dir;
  auto text = ReadFile(dir.path() / "absent");
  ASSERT_FALSE(text.ok());
  EXPECT_TRUE(text.error().Is(std::errc::no_such_file_or_directory));
  // Reading a directory path fails as well, rather than returning empty text.
  EXPECT_FALSE(ReadFile(dir.path()).ok());
}

TEST(CreateDirectories, CreatesParentsWithModeAndKeepsExisting) {
  testing::ScopedTempDir dir;
  const fs::path deep = dir.path() / "a" / "b";
  ASSERT_TRUE(CreateDirectories(deep, fs::perms(0700)).ok());
  EXPECT_EQ(modeOf(dir.path() / "a"), 0700u);
  // A second call on a path that already exists succeeds and leaves the 0700 mode alone instead of
  // applying 0755.
  EXPECT_TRUE(CreateDirectories(deep, fs::perms(0755)).ok());
  EXPECT_EQ(modeOf(deep), 0700u);
  ASSERT_TRUE(WriteFile(dir.path() / "file", "", fs::perms(0644)).ok());
  // A regular file in the middle of the path makes creation fail.
  EXPECT_FALSE(CreateDirectories(dir.path() / "file" / "x", fs::perms(0755)).ok());
}

TEST(AppendFile, AddsToTheEnd) {
  testing::ScopedTempDir dir;
  const fs::path log = dir.path() / "qa.jsonl";
  ASSERT_TRUE(AppendFile(log, "1\n", fs::perms(0600)).ok());
  ASSERT_TRUE(AppendFile(log, "2\n", fs::perms(0600)).ok());
  EXPECT_EQ(*ReadFile(log), "1\n2\n");
  // Both appends went to one file, and that file carries the requested 0600 mode.
  EXPECT_EQ(modeOf(log), 0600u);
}

}  // namespace
}  // namespace tarvik::base
