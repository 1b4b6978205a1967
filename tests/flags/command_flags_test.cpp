#include "flags/command_flags.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "base/files.h"
#include "textfmt/json.h"
#include "textfmt/quote.h"

namespace tarvik::flags {
namespace {

using textfmt::JsonValue;

JsonValue loadVectors(const std::string& name) {
  auto text = base::ReadFile(std::string(TARVIK_TESTDATA_DIR) + "/" + name);
  EXPECT_TRUE(text.ok()) << name;
  if (!text.ok()) return JsonValue::array();
  auto parsed = textfmt::ParseJson(*text);
  EXPECT_TRUE(parsed.ok()) << name;
  return parsed.ok() ? *parsed : JsonValue::array();
}

std::string text(const std::string& s) { return textfmt::Quote(s); }
std::string text(bool b) { return b ? "true" : "false"; }
std::string text(std::int64_t n) { return std::to_string(n); }
std::string text(const std::vector<std::string>& list) {
  return textfmt::WriteJson(JsonValue(list));
}

// The parsed values by flag name, as the reference vectors write them.
std::map<std::string, std::string> valuesOf(const CommandFlags& f) {
  const std::string& name = f.set.Name();
  if (name == "login") {
    return {{"api-url", text(f.login.apiUrl)},
            {"dev-email", text(f.login.devEmail)},
            {"dev-name", text(f.login.devName)},
            {"no-browser", text(f.login.noBrowser)},
            {"token", text(f.login.token)}};
  }
  if (name == "start") {
    return {{"devcontainer", text(f.start.devcontainer)},
            {"dir", text(f.start.dir)},
            {"level", text(f.start.level)},
            {"mode", text(f.start.mode)},
            {"skin", text(f.start.skin)},
            {"stack", text(f.start.stack)}};
  }
  if (name == "brief") return {{"dir", text(f.brief.dir)}};
  if (name == "ask") return {{"dir", text(f.ask.dir)}, {"role", text(f.ask.role)}};
  if (name == "hint") return {{"dir", text(f.hint.dir)}, {"level", text(f.hint.level)}};
  if (name == "submit") {
    return {{"consent-transcripts", text(f.submit.consentTranscripts)},
            {"dir", text(f.submit.dir)},
            {"no-sim-log", text(f.submit.noSimLog)},
            {"transcript", text(f.submit.transcripts)}};
  }
  if (name == "debrief") return {{"answer", text(f.debrief.answers)}};
  if (name == "report") return {{"json", text(f.report.json)}};
  ADD_FAILURE() << "no values for " << name;
  return {};
}

TEST(CommandFlags, ParseMatchesReferenceVectors) {
  for (const JsonValue& c : loadVectors("flag-parse.json")) {
    SCOPED_TRACE(c.dump());
    std::ostringstream err;
    const auto flags = NewCommandFlags(c["flag_set"].get<std::string>(), err);
    ASSERT_NE(flags, nullptr);
    const auto parsed = flags->set.Parse(c["args"].get<Args>());
    if (c.contains("error")) {
      ASSERT_FALSE(parsed.ok());
      EXPECT_EQ(parsed.error().Message(), c["error"].get<std::string>());
    } else {
      ASSERT_TRUE(parsed.ok()) << parsed.error().Message();
      std::map<std::string, std::string> want;
      for (const auto& [key, value] : c["values"].items()) want[key] = value.get<std::string>();
      EXPECT_EQ(valuesOf(*flags), want);
    }
    EXPECT_EQ(err.str(), c["stderr"].get<std::string>());
    EXPECT_EQ(flags->set.Positionals(), c["positionals"].get<Args>());
  }
}

TEST(CommandFlags, UsageListingMatchesReferenceVectors) {
  for (const JsonValue& c : loadVectors("flag-usage.json")) {
    SCOPED_TRACE(c["flag_set"].get<std::string>());
    std::ostringstream err;
    const auto flags = NewCommandFlags(c["flag_set"].get<std::string>(), err);
    ASSERT_NE(flags, nullptr);
    flags->set.PrintUsage();
    EXPECT_EQ(err.str(), c["listing"].get<std::string>());
  }
}

TEST(CommandFlags, UnknownSubcommandHasNoFlagSet) {
  std::ostringstream err;
  EXPECT_EQ(NewCommandFlags("Login", err), nullptr);
}

}  // namespace
}  // namespace tarvik::flags
