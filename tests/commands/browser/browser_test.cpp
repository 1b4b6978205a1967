/*
 * Tests the URL and browser helpers used for login approval. approvalURL sets the code query
 * parameter. webOrigin reduces a URL to its scheme, host and port. ShouldOpenInBrowser admits only
 * http and https URLs that have a host. OpenerCommand builds the launcher argv for each platform.
 * CanOpenBrowserWith reads blocking variables through a lookup function. Shared reference vectors
 * come from a JSON file, and the tables below pin the edge cases.
 */
#include "commands/browser/browser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/files.h"
#include "textfmt/json.h"

namespace tarvik::commands::browser {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(ApprovalURL, MatchesTheReferenceVectors) {
  // The file holds a JSON array of objects, each giving verification_url and user_code plus the
  // expected approval_url and web_origin.
  auto text = base::ReadFile(std::string(TARVIK_TESTDATA_DIR) + "/approval-url.json");
  ASSERT_TRUE(text.ok()) << text.error().Message();
  auto vectors = textfmt::ParseJson(*text);
  ASSERT_TRUE(vectors.ok());
  // An empty array would let the loop pass without checking anything, so it is rejected first.
  ASSERT_FALSE(vectors->empty());
  for (const textfmt::JsonValue& v : *vectors) {
    const std::string url = v["verification_url"].get<std::string>();
    SCOPED_TRACE(url);
    EXPECT_EQ(approvalURL(url, v["user_code"].get<std::string>()),
              v["approval_url"].get<std::string>());
    EXPECT_EQ(webOrigin(url), v["web_origin"].get<std::string>());
  }
}

TEST(ApprovalURL, SetsTheCodeAndKeepsTheRest) {
  struct Case {
    const char* name;
    const char* url;
    const char* code;
    const char* want;
  };
  // The other query pairs come back sorted by key, and every old code is replaced by one new
  // value, as in z=1&code=old&b=2&code=x with N giving b=2&code=N&z=1. Blanks become plus signs.
  // The scheme is lower-cased, but the host keeps its letter case. User information and the
  // fragment survive. A URL that fails to parse is returned unchanged.
  const Case cases[] = {
      {"other pairs sorted, old codes replaced", "https://h/a?z=1&code=old&b=2&code=x", "N",
       "https://h/a?b=2&code=N&z=1"},
      {"blank as plus", "https://h/a", "AB CD", "https://h/a?code=AB+CD"},
      {"upper-case scheme with port", "HTTPS://App.Example:8443/x", "C",
       "https://App.Example:8443/x?code=C"},
      {"user information and fragment kept", "http://u:p@h/x?y=1#frag", "C",
       "http://u:p@h/x?code=C&y=1#frag"},
      {"bad escape unchanged", "https://h/%zz?x=1", "C", "https://h/%zz?x=1"},
      {"bad port unchanged", "https://h:port/", "C", "https://h:port/"},
      {"missing scheme unchanged", "://h/", "C", "://h/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(approvalURL(c.url, c.code), c.want);
  }
}

TEST(WebOrigin, KeepsSchemeHostAndPortOnly) {
  EXPECT_EQ(webOrigin("HTTPS://App.Example.COM:8443/cli/approve?code=1#x"),
            "https://App.Example.COM:8443");
  // User information is dropped from the origin.
  EXPECT_EQ(webOrigin("https://user:pw@h/p"), "https://h");
  EXPECT_EQ(webOrigin("//h/p"), "");         // no scheme
  EXPECT_EQ(webOrigin("https:///p"), "");    // no host
  EXPECT_EQ(webOrigin("https://h:x/"), "");  // does not parse
}

TEST(ShouldOpenInBrowser, AcceptsOnlyWebUrlsWithAHost) {
  EXPECT_TRUE(ShouldOpenInBrowser("https://app.example.com/cli/approve?code=A"));
  EXPECT_TRUE(ShouldOpenInBrowser("HTTP://127.0.0.1:3000/cli"));
  // Only http and https are admitted, in either letter case, whatever follows the scheme.
  EXPECT_FALSE(ShouldOpenInBrowser("javascript:alert(1)?code=C"));
  EXPECT_FALSE(ShouldOpenInBrowser("file:///etc/passwd?code=C"));
  EXPECT_FALSE(ShouldOpenInBrowser("/relative/path?code=C"));
  // An http URL with an empty host is refused too.
  EXPECT_FALSE(ShouldOpenInBrowser("http:///no-host"));
  EXPECT_FALSE(ShouldOpenInBrowser("::bad"));
}

TEST(OpenBrowser, RefusesOtherSchemesWithoutStartingAnything) {
  const BrowserHooks hooks = DefaultBrowserHooks();
  // The default hook checks the scheme itself and returns an error naming the allowed schemes.
  const base::Status opened = hooks.openBrowser("file:///etc/passwd?code=C");
  ASSERT_FALSE(opened.ok());
  EXPECT_THAT(opened.error().Message(), HasSubstr("not an http or https URL"));
}

TEST(OpenerCommand, PassesTheUrlAsOneArgumentPerPlatform) {
  // The URL contains a blank and an ampersand, and each platform's argv must carry it unchanged as
  // one element.
  const std::string url = "https://h/a?code=A B&x=1";
  EXPECT_THAT(OpenerCommand(url, Platform::Windows),
              ElementsAre("rundll32", "url.dll,FileProtocolHandler", url));
  EXPECT_THAT(OpenerCommand(url, Platform::MacOS), ElementsAre("open", url));
  EXPECT_THAT(OpenerCommand(url, Platform::Linux), ElementsAre("xdg-open", url));
}

TEST(CanOpenBrowser, AnyNonEmptyBlockingVariableSaysNo) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    bool want;
  };
  // Any of TARVIK_NO_BROWSER, SSH_CONNECTION or SSH_TTY with a non-empty value blocks opening, so
  // even 0 or false blocks. Empty values and unrelated variables such as DISPLAY or BROWSER do
  // not.
  const Case cases[] = {
      {"nothing set", {}, true},
      {"empty values count as unset",
       {{"TARVIK_NO_BROWSER", ""}, {"SSH_CONNECTION", ""}, {"SSH_TTY", ""}},
       true},
      {"TARVIK_NO_BROWSER=0 still counts", {{"TARVIK_NO_BROWSER", "0"}}, false},
      {"TARVIK_NO_BROWSER=false still counts", {{"TARVIK_NO_BROWSER", "false"}}, false},
      {"over ssh", {{"SSH_CONNECTION", "10.0.0.1 5 10.0.0.2 22"}}, false},
      {"ssh terminal", {{"SSH_TTY", "/dev/pts/1"}}, false},
      {"other variables ignored", {{"DISPLAY", ""}, {"BROWSER", "none"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Unset names look up as an empty string, so to CanOpenBrowserWith unset and empty are the
    // same.
    const auto lookup = [&](const char* name) {
      const auto it = c.env.find(name);
      return it == c.env.end() ? std::string() : it->second;
    };
    EXPECT_EQ(CanOpenBrowserWith(lookup), c.want);
  }
}

}  // namespace
}  // namespace tarvik::commands::browser
