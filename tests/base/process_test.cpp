/*
 * Runs real child processes (sh, pwd, cat, true) to check how output is captured, where the child
 * runs, what it reads as input, and how a non-zero exit differs from a failure to start.
 * RunProcess returns the output as a Result. RunProcessOutput keeps the output beside the status
 * even when the status is an error. StartDetached reports only whether the program could be
 * started.
 */
#include "base/process.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tarvik::base {
namespace {

TEST(RunProcess, CapturesOutputInTheChosenWay) {
  const std::vector<std::string> argv = {"sh", "-c", "echo out; echo err >&2"};
  // Combined gives both streams in the order they were written. StdoutOnly drops stderr. Discard
  // returns an empty string while the command still runs.
  EXPECT_EQ(*RunProcess({argv, {}, CaptureMode::Combined}), "out\nerr\n");
  EXPECT_EQ(*RunProcess({argv, {}, CaptureMode::StdoutOnly}), "out\n");
  EXPECT_EQ(*RunProcess({argv, {}, CaptureMode::Discard}), "");
}

TEST(RunProcess, RunsInTheWorkingDirectoryWithNullInput) {
  testing::ScopedTempDir dir;
  EXPECT_EQ(*RunProcess({{"pwd"}, dir.path(), CaptureMode::StdoutOnly}), dir.path().string() + "\n");
  // cat ends at once with no output, which shows the child's standard input is empty.
  EXPECT_EQ(*RunProcess({{"cat"}, {}, CaptureMode::StdoutOnly}), "");
}

TEST(RunProcess, ReportsExitStatusAndStartFailures) {
  ProcessOutcome failed = RunProcessOutput({{"sh", "-c", "echo why; exit 3"}, {}, CaptureMode::Combined});
  ASSERT_FALSE(failed.status.ok());
  EXPECT_EQ(failed.status.error().Message(), "exit status 3");
  // A non-zero exit carries an ExitStatus detail holding the code, and the output printed before
  // the exit is still kept.
  ASSERT_NE(failed.status.error().As<ExitStatus>(), nullptr);
  EXPECT_EQ(failed.status.error().As<ExitStatus>()->code, 3);
  EXPECT_EQ(failed.output, "why\n");

  auto missing = RunProcess({{"tarvik-no-such-program"}, {}, CaptureMode::Combined});
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().Is(std::errc::no_such_file_or_directory));
  // A program that cannot be found fails with the no-such-file condition and has no ExitStatus
  // detail, which tells a start failure apart from a non-zero exit.
  EXPECT_EQ(missing.error().As<ExitStatus>(), nullptr);
}

TEST(StartDetached, ReportsOnlyAFailureToStart) {
  EXPECT_TRUE(StartDetached({"true"}).ok());
  EXPECT_FALSE(StartDetached({"tarvik-no-such-program"}).ok());
}

}  // namespace
}  // namespace tarvik::base
