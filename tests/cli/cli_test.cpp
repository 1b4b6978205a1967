/*
 * Tests the command-line entry point. BuildEnv turns KEY=VALUE strings into an Env. RunWithEnv
 * dispatches on the first argument, with fixed exit codes and fixed text on each stream. Every
 * subcommand hands unknown flags to its own parser. isCharacterDevice is checked on real
 * descriptors. The run helper feeds empty input and an empty environment and collects the status
 * and both output streams.
 */
#include "cli/cli.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "cli/platform.h"
#include "support/temp_dir.h"
#include "support/usage_text.h"

namespace tarvik::cli {
namespace {

const std::string& kUsage = testing::kUsageText;

TEST(BuildEnv, SplitsAtFirstEqualsAndLaterEntriesWin) {
  // Each entry is split at its first equals sign. An entry without one is dropped, and a later
  // duplicate replaces an earlier one (A=2 wins over A=1). A leading equals sign gives an empty
  // key, and a trailing one gives an empty value.
  const base::Env env = BuildEnv({"A=1", "B=x=y", "NOEQUALS", "A=2", "=C:=C:\\", "EMPTY="});
  EXPECT_EQ(env, (base::Env{{"A", "2"}, {"B", "x=y"}, {"", "C:=C:\\"}, {"EMPTY", ""}}));
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs one invocation with in-memory streams so that stdout and stderr can be compared exactly.
Outcome run(const std::vector<std::string>& args) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunWithEnv(args, in, out, err, base::Env{}, false, false);
  return {status, out.str(), err.str()};
}

TEST(RunWithEnv, DispatchesOnTheFirstArgumentOnly) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Outcome want;
  };
  // The report subcommand's flag listing; both report cases expect it on stderr before the final
  // error line.
  const std::string reportListing = "Usage of report:\n  -json\n    \tPrint the raw report JSON\n";
  // Help and version exit 0 and write to stdout. A missing or unknown first argument exits 2 with
  // usage on stderr, and names are compared case-sensitively. A subcommand's own flag failure
  // exits 1. Unknown names are quoted with escapes, so a tab becomes \t and byte 0xff becomes
  // \xff.
  const Case cases[] = {
      {"no arguments", {}, {2, "", kUsage}},
      {"-h", {"-h"}, {0, kUsage, ""}},
      {"--help", {"--help"}, {0, kUsage, ""}},
      {"help ignores what follows", {"help", "login", "--bogus"}, {0, kUsage, ""}},
      {"-v", {"-v"}, {0, "tarvik 0.3.1\n", ""}},
      {"version", {"version", "x"}, {0, "tarvik 0.3.1\n", ""}},
      {"--version", {"--version"}, {0, "tarvik 0.3.1\n", ""}},
      {"-V is unknown", {"-V"}, {2, "", "unknown subcommand \"-V\"\n\n" + kUsage}},
      {"letter case counts", {"Login"}, {2, "", "unknown subcommand \"Login\"\n\n" + kUsage}},
      {"misspelt", {"lgin"}, {2, "", "unknown subcommand \"lgin\"\n\n" + kUsage}},
      {"option before subcommand",
       {"--json", "report"},
       {2, "", "unknown subcommand \"--json\"\n\n" + kUsage}},
      {"quoted with escapes",
       {"a\tb\xff"},
       {2, "", "unknown subcommand \"a\\tb\\xff\"\n\n" + kUsage}},
      {"flag error of a command",
       {"report", "--verbose", "SUB1"},
       {1, "",
        "flag provided but not defined: -verbose\n" + reportListing +
            "error: flag provided but not defined: -verbose\n"}},
      {"help of a command fails",
       {"report", "-h"},
       {1, "", reportListing + "error: flag: help requested\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = run(c.args);
    EXPECT_EQ(got.status, c.want.status);
    EXPECT_EQ(got.out, c.want.out);
    EXPECT_EQ(got.err, c.want.err);
  }
}

TEST(RunWithEnv, EverySubcommandParsesItsOwnFlags) {
  // Every listed name is a real subcommand, so the unknown flag reaches that subcommand's parser.
  // The result is exit 1, the parser's message, its Usage listing, and a closing error line.
  for (const char* name :
       {"login", "start", "brief", "ask", "hint", "submit", "debrief", "report"}) {
    SCOPED_TRACE(name);
    const Outcome got = run({name, "--no-such-flag"});
    EXPECT_EQ(got.status, 1);
    EXPECT_THAT(got.err, ::testing::StartsWith("flag provided but not defined: -no-such-flag\n"
                                               "Usage of " +
                                               std::string(name) + ":\n"));
    EXPECT_THAT(got.err,
                ::testing::EndsWith("\nerror: flag provided but not defined: -no-such-flag\n"));
  }
}

TEST(IsCharacterDevice, TrueOnlyForCharacterDevices) {
  // /dev/null is a character device; a pipe and a regular file below are not.
  const int null = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(null, 0);
  EXPECT_TRUE(isCharacterDevice(null));
  ::close(null);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_FALSE(isCharacterDevice(fds[0]));
  ::close(fds[0]);
  ::close(fds[1]);

  testing::ScopedTempDir temp;
  const int file = ::open((temp.path() / "f").c_str(), O_CREAT | O_RDWR, 0600);
  ASSERT_GE(file, 0);
  EXPECT_FALSE(isCharacterDevice(file));
  ::close(file);

  // An invalid descriptor gives false rather than an error.
  EXPECT_FALSE(isCharacterDevice(-1));
}

}  // namespace
}  // namespace tarvik::cli
