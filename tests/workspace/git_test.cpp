/*
 * Tests the git wrappers. runGit hides git's output and, on failure, returns a status whose
 * message names the command, the cause and git's trimmed combined output. gitOutput and
 * gitOutputRaw return standard output, trimmed or byte for byte. ensureGitExcluded appends
 * patterns to .git/info/exclude. Each test builds its own repository in a temporary directory with
 * the testsupport helpers, and the expected strings fix exact formats.
 */
#include "workspace/git.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/process.h"
#include "git_env.h"
#include "support/temp_dir.h"

namespace tarvik::workspace {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testsupport::git;
using testsupport::makeRepo;
using testsupport::modeOf;
using testsupport::readFile;
using testsupport::writeFile;
namespace fs = std::filesystem;

TEST(RunGit, SucceedsWithoutShowingOutput) {
  testing::ScopedTempDir dir;
  makeRepo(dir.path());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // Stdout and stderr are captured around the call, so any byte git writes to the terminal fails
  // the empty checks.
  const base::Status status = runGit(dir.path(), {"status"});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(status.ok());
}

TEST(RunGit, FailureNamesCommandCauseAndTrimmedOutput) {
  testing::ScopedTempDir dir;
  makeRepo(dir.path());
  const std::vector<std::string> args = {"commit", "-q", "-m", "Initial mission base"};
  // What git itself says, to check that it arrives trimmed and complete.
  const base::ProcessOutcome direct =
      base::RunProcessOutput({{"git", "commit", "-q", "-m", "Initial mission base"},
                              dir.path(),
                              base::CaptureMode::Combined});
  // With nothing staged, commit exits 1. The expected message is built from what the installed git
  // says, not from fixed text.
  ASSERT_THAT(direct.output, HasSubstr("nothing to commit"));
  ASSERT_THAT(direct.output, EndsWith("\n"));
  // Drops only the final newline. The wrapper must report the rest unchanged, inner newlines
  // included.
  const std::string gitSays = direct.output.substr(0, direct.output.size() - 1);

  const base::Status status = runGit(dir.path(), args);
  ASSERT_FALSE(status.ok());
  // Expected format: the command and its arguments joined by spaces, a colon, the cause, then the
  // output in parentheses.
  EXPECT_EQ(status.error().Message(),
            "git commit -q -m Initial mission base: exit status 1 (" + gitSays + ")");
  ASSERT_NE(status.error().As<base::ExitStatus>(), nullptr);
  EXPECT_EQ(status.error().As<base::ExitStatus>()->code, 1);
}

TEST(RunGit, MissingGitIsACauseWithEmptyOutput) {
  testing::ScopedTempDir dir;
  fs::create_directory(dir.path() / "empty-bin");
  const testsupport::ScopedEnv path("PATH", (dir.path() / "empty-bin").string());
  // PATH points at an empty folder, so git cannot start. The cause is an errno condition rather
  // than an exit status, and the parenthesised output is empty.
  const base::Status status = runGit(dir.path(), {"init", "-q"});
  ASSERT_FALSE(status.ok());
  EXPECT_THAT(status.error().Message(), StartsWith("git init -q: "));
  EXPECT_THAT(status.error().Message(), EndsWith(" ()"));
  EXPECT_TRUE(status.error().Is(std::errc::no_such_file_or_directory));
  EXPECT_EQ(status.error().As<base::ExitStatus>(), nullptr);
}

TEST(GitOutput, TrimsTheCommitIdThatRawKeepsWhole) {
  testing::ScopedTempDir dir;
  makeRepo(dir.path());
  writeFile(dir.path() / "a.txt", "a\n");
  git(dir.path(), {"add", "a.txt"});
  git(dir.path(), {"commit", "-q", "-m", "one"});

  auto raw = gitOutputRaw(dir.path(), {"rev-parse", "HEAD"});
  ASSERT_TRUE(raw.ok());
  // 41 bytes: a 40-character object id plus the newline that only gitOutput strips.
  ASSERT_EQ(raw->size(), 41u);
  EXPECT_EQ(raw->back(), '\n');
  auto trimmed = gitOutput(dir.path(), {"rev-parse", "HEAD"});
  ASSERT_TRUE(trimmed.ok());
  EXPECT_EQ(*trimmed, raw->substr(0, 40));
}

TEST(GitOutput, EmptyRepositoryGivesOnlyTheExitStatus) {
  testing::ScopedTempDir dir;
  makeRepo(dir.path());
  // Both wrappers fail the same way. With no commit, rev-parse HEAD exits 128, and the message
  // holds only the exit status, with no command or output.
  for (auto run : {gitOutput, gitOutputRaw}) {
    auto head = run(dir.path(), {"rev-parse", "HEAD"});
    ASSERT_FALSE(head.ok());
    EXPECT_EQ(head.error().Message(), "exit status 128");
    ASSERT_NE(head.error().As<base::ExitStatus>(), nullptr);
    EXPECT_EQ(head.error().As<base::ExitStatus>()->code, 128);
  }
}

TEST(GitOutputRaw, KeepsEveryByteOfStandardOutputOnly) {
  testing::ScopedTempDir dir;
  makeRepo(dir.path());
  // Leading blanks, CRLF and trailing blank lines would each be altered by any trimming, so raw
  // output must return them as stored.
  const std::string content = " \tlead\r\n\ntrail \n\n";
  writeFile(dir.path() / "f.txt", content);
  git(dir.path(), {"add", "f.txt"});
  git(dir.path(), {"commit", "-q", "-m", "one"});
  EXPECT_EQ(*gitOutputRaw(dir.path(), {"show", "HEAD:f.txt"}), content);

  // A shell alias writes to both streams. Only the stdout line may appear, and gitOutput also
  // removes its trailing newline.
  const std::vector<std::string> both = {"-c", "alias.both=!echo out; echo err >&2", "both"};
  EXPECT_EQ(*gitOutputRaw(dir.path(), both), "out\n");
  EXPECT_EQ(*gitOutput(dir.path(), both), "out");
}

fs::path excludePath(const fs::path& dir) { return dir / ".git" / "info" / "exclude"; }

TEST(EnsureGitExcluded, AppendsOnlyNamesThatNoTrimmedLineEquals) {
  const std::vector<std::string> three = {".tarvik/", ".devcontainer/", "MISSION.md"};
  struct Case {
    const char* name;
    std::optional<std::string> before;
    std::vector<std::string> names;
    std::optional<std::string> want;  // nullopt: no file at all
  };
  // Each case gives the file before (nullopt means absent), the names to ensure, and the file
  // expected after. A name counts as present only if a whole line, trimmed of blanks, CR and
  // Unicode space, equals it. Added names follow one blank line. When the old text lacks a final
  // newline, only that newline is added first.
  const Case cases[] = {
      {"missing file starts with an empty line", std::nullopt, three,
       "\n.tarvik/\n.devcontainer/\nMISSION.md\n"},
      {"nothing missing writes nothing", ".tarvik/\n.devcontainer/\nMISSION.md\n", three,
       ".tarvik/\n.devcontainer/\nMISSION.md\n"},
      {"no names create no file", std::nullopt, {}, std::nullopt},
      {"only the missing names are added", "*.log\n.tarvik/\n", three,
       "*.log\n.tarvik/\n\n.devcontainer/\nMISSION.md\n"},
      {"content without final newline", "*.log", {"MISSION.md"}, "*.log\nMISSION.md\n"},
      {"blanks and CRLF around a line still match",
       "  MISSION.md \r\n\t.tarvik/\r\n",
       {".tarvik/", "MISSION.md"},
       "  MISSION.md \r\n\t.tarvik/\r\n"},
      {"Unicode white space is trimmed too",
       "\u00a0MISSION.md\u3000",
       {"MISSION.md"},
       "\u00a0MISSION.md\u3000"},
      {"leading slash is another pattern",
       "/MISSION.md\n",
       {"MISSION.md"},
       "/MISSION.md\n\nMISSION.md\n"},
      {"trailing comment is another pattern",
       "MISSION.md # ours\n",
       {"MISSION.md"},
       "MISSION.md # ours\n\nMISSION.md\n"},
      {"names are not trimmed", "MISSION.md\n", {" MISSION.md"}, "MISSION.md\n\n MISSION.md\n"},
      {"a missing name given twice is added twice", "", {"x", "x"}, "\nx\nx\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedTempDir dir;
    // Only cases with earlier content create the file; the other cases start without even a .git
    // folder.
    if (c.before) writeFile(excludePath(dir.path()), *c.before);
    ensureGitExcluded(dir.path(), c.names);
    if (c.want) {
      EXPECT_EQ(readFile(excludePath(dir.path())), *c.want);
    } else {
      EXPECT_FALSE(fs::exists(excludePath(dir.path())));
    }
  }
}

TEST(EnsureGitExcluded, CreatesTheFileOutsideARepositoryOnceOnly) {
  testing::ScopedTempDir dir;
  const std::vector<std::string> names = {".tarvik/", ".devcontainer/", "MISSION.md"};
  ensureGitExcluded(dir.path(), names);
  const std::string first = readFile(excludePath(dir.path()));
  EXPECT_EQ(first, "\n.tarvik/\n.devcontainer/\nMISSION.md\n");
  // Outside a repository, the .git and info folders are created as well, with mode 0755, and the
  // file gets 0644.
  EXPECT_EQ(modeOf(dir.path() / ".git"), 0755u);
  EXPECT_EQ(modeOf(dir.path() / ".git" / "info"), 0755u);
  EXPECT_EQ(modeOf(excludePath(dir.path())), 0644u);

  // A second call finds every name already present and must leave the file byte for byte the same.
  ensureGitExcluded(dir.path(), names);
  EXPECT_EQ(readFile(excludePath(dir.path())), first);
}

TEST(EnsureGitExcluded, KeepsAFileItCannotRead) {
  testing::ScopedTempDir dir;
  const fs::path path = excludePath(dir.path());
  fs::create_directories(path.parent_path());
  // A link to itself cannot be opened, even by root.
  fs::create_symlink("exclude", path);
  ensureGitExcluded(dir.path(), {"MISSION.md"});
  ASSERT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(fs::read_symlink(path), "exclude");

  // Root ignores mode bits, so the unreadable-file half runs only for other users.
  if (::geteuid() == 0) return;  // root reads files whatever their mode
  fs::remove(path);
  writeFile(path, "secret\n");
  fs::permissions(path, fs::perms::none);
  ensureGitExcluded(dir.path(), {"MISSION.md"});
  // Read access is restored only to check the content; appending the name would have changed it.
  fs::permissions(path, fs::perms::owner_read);
  EXPECT_EQ(readFile(path), "secret\n");
}

}  // namespace
}  // namespace tarvik::workspace
