/*
 * Checks that ParseOptions turns command-line arguments into a port, a host, data and missions
 * directories, an optional auto-approve count and a help flag. It also checks the defaults used
 * when arguments are absent and the exact error message for each kind of bad argument. Finally, it
 * checks that DefaultMissionsDir picks the missions directory beside the executable only once that
 * directory exists.
 */
#include "devservice/options.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace tarvik::devservice {
namespace {

TEST(ParseOptions, ReadsEachFlagInBothForms) {
  auto options = ParseOptions({"--port", "0", "--host=0.0.0.0", "--data", "/tmp/d",
                               "--missions=/m", "--auto-approve", "2"});
  ASSERT_TRUE(options.ok()) << options.error().Message();
  EXPECT_EQ(options->port, 0);
  EXPECT_EQ(options->host, "0.0.0.0");
  EXPECT_EQ(options->dataDir, "/tmp/d");
  EXPECT_EQ(options->missionsDir, "/m");
  EXPECT_EQ(options->autoApprove, 2);

  auto defaults = ParseOptions({});
  ASSERT_TRUE(defaults.ok());
  EXPECT_EQ(defaults->port, 8000);
  EXPECT_EQ(defaults->host, "127.0.0.1");
  EXPECT_FALSE(defaults->autoApprove.has_value());
  EXPECT_TRUE(ParseOptions({"-h"})->help);
}

// 70000 and -1 fall outside the accepted port range, and "8x" has trailing characters. A flag that
// ends the list has no value to take, while "--data=" is an explicit empty value and gets its own
// message.
TEST(ParseOptions, RejectsBadArguments) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--port", "70000"}, "invalid value \"70000\" for --port"},
      {{"--port", "-1"}, "invalid value \"-1\" for --port"},
      {{"--port=8x"}, "invalid value \"8x\" for --port"},
      {{"--auto-approve"}, "flag needs a value: --auto-approve"},
      {{"--data="}, "empty value for --data"},
      {{"--verbose"}, "unknown flag --verbose"},
      {{"serve"}, "unexpected argument \"serve\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto options = ParseOptions(c.args);
    ASSERT_FALSE(options.ok());
    EXPECT_EQ(options.error().Message(), c.message);
  }
}

// The relative path is resolved from the executable's own directory, usr/bin, giving
// usr/share/tarvik/missions. Until that directory exists, the fallback /src/missions is returned
// unchanged.
TEST(DefaultMissionsDir, PrefersTheInstalledMissionsBesideTheExecutable) {
  testing::ScopedTempDir tmp;
  const auto executable = tmp.path() / "usr" / "bin" / "tarvik-devservice";
  const std::filesystem::path relative = "../share/tarvik/missions";

  EXPECT_EQ(DefaultMissionsDir(executable, relative, "/src/missions"), "/src/missions");

  std::filesystem::create_directories(tmp.path() / "usr" / "share" / "tarvik" / "missions");
  EXPECT_EQ(DefaultMissionsDir(executable, relative, "/src/missions"),
            tmp.path() / "usr" / "share" / "tarvik" / "missions");
}

}  // namespace
}  // namespace tarvik::devservice
