// The front end as a learner meets it: the real binary, its streams and exit status.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/run_tarvik.h"
#include "support/temp_dir.h"
#include "support/usage_text.h"

namespace tarvik {
namespace {

using testing::RunTarvik;
using testing::TarvikResult;
using testing::TarvikRun;

const std::string& kUsage = testing::kUsageText;

// The flag listing that report prints on stderr when its flags fail to parse; both report tests
// expect it between the parser's own line and the final "error:" line.
const std::string kReportListing = "Usage of report:\n  -json\n    \tPrint the raw report JSON\n";

class FrontEnd : public ::testing::Test {
 protected:
  // Runs the real binary in the temporary home, with the configuration directory set to home/cfg
  // and a fixed API URL, so no run reads or writes the tester's own configuration.
  TarvikResult tarvik(std::vector<std::string> args) {
    TarvikRun run;
    run.args = std::move(args);
    run.env = {{"TARVIK_CONFIG_DIR", (home_.path() / "cfg").string()},
               {"TARVIK_API_URL", "http://127.0.0.1:9"}};
    run.workingDir = home_.path();
    return RunTarvik(run);
  }
  testing::ScopedTempDir home_;
};

// Status 2 with the usage on stderr marks a call with nothing to run; explicit help below exits 0
// and prints the same text on stdout instead.
TEST_F(FrontEnd, NoArgumentsPrintsUsageToStderrAndExitsTwo) {
  const TarvikResult r = tarvik({});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kUsage);
}

TEST_F(FrontEnd, HelpPrintsUsageToStdout) {
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"help", "start", "--stack"}}) {
    SCOPED_TRACE(args.front());
    const TarvikResult r = tarvik(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(FrontEnd, VersionPrintsVersionLine) {
  for (const char* arg : {"-v", "version", "--version"}) {
    SCOPED_TRACE(arg);
    const TarvikResult r = tarvik({arg});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "tarvik 0.3.1\n");
    EXPECT_EQ(r.err, "");
  }
}

// Builds a bare TarvikRun without the fixture's environment and with terminal set; the version
// line must be byte for byte the same as when stdout is a pipe.
TEST_F(FrontEnd, VersionOnATerminalPrintsTheSameBytes) {
  TarvikRun run;
  run.args = {"version"};
  run.terminal = true;
  const TarvikResult r = RunTarvik(run);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "tarvik 0.3.1\n");
}

TEST_F(FrontEnd, UnknownSubcommandIsQuotedBeforeUsage) {
  // "Login" checks that subcommand names are matched case sensitively, so it is rejected like the
  // misspelling.
  for (const char* arg : {"lgin", "Login"}) {
    SCOPED_TRACE(arg);
    const TarvikResult r = tarvik({arg});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "unknown subcommand \"" + std::string(arg) + "\"\n\n" + kUsage);
  }
}

// The unknown flag is named twice: first by the flag parser with a single dash, before the
// listing, then as the command's error line. A flag error exits 1, not the 2 used for an unknown
// subcommand.
TEST_F(FrontEnd, FlagErrorPrintsListingThenErrorLine) {
  const TarvikResult r = tarvik({"report", "--verbose", "SUB1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "flag provided but not defined: -verbose\n" + kReportListing +
                       "error: flag provided but not defined: -verbose\n");
}

// A command's own -h is handled as a flag error: listing and error on stderr with status 1, unlike
// top-level --help, which exits 0 on stdout.
TEST_F(FrontEnd, CommandHelpFailsWithHelpRequested) {
  const TarvikResult r = tarvik({"report", "-h"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kReportListing + "error: flag: help requested\n");
}

}  // namespace
}  // namespace tarvik
