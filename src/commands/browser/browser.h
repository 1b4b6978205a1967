#pragma once
// The browser side of the device login: the page the learner approves the login
// on, the web origin remembered for links, and the replaceable hooks that decide
// whether to open a browser and open one.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tarvik::commands::browser {

/// verificationURL with its query's "code" set to userCode alone, the other pairs
/// kept, keys sorted and form-encoded. A URL that does not parse is returned as is.
std::string approvalURL(std::string_view verificationURL, std::string_view userCode);

/// "scheme://host[:port]" of url, scheme in lower case; empty when url does not
/// parse or lacks a scheme or a host.
std::string webOrigin(std::string_view url);

/// True only for http and https URLs with a host: other schemes (file:,
/// javascript:) are never handed to the system's URL opener.
bool ShouldOpenInBrowser(std::string_view url);

enum class Platform { Linux, MacOS, Windows };

/// The platform this program was built for.
Platform BuildPlatform();

/// The program and arguments that show url in the default browser on platform;
/// url is always a single argument.
std::vector<std::string> OpenerCommand(const std::string& url, Platform platform = BuildPlatform());

/// Reads one process environment variable; the empty text when unset.
using EnvLookup = std::function<std::string(const char*)>;

/// False when TARVIK_NO_BROWSER, SSH_CONNECTION or SSH_TTY is non-empty, whatever
/// its value; canOpenBrowser() asks the process environment.
bool CanOpenBrowserWith(const EnvLookup& lookup);
bool canOpenBrowser();

/// Starts the platform's URL opener for url and returns without waiting for it.
/// Fails when url is not one ShouldOpenInBrowser accepts or the opener cannot
/// be started; what the browser does afterwards is never reported.
base::Status openBrowser(const std::string& url);

/// The two hooks the login calls, replaceable in tests.
struct BrowserHooks {
  std::function<bool()> canOpenBrowser;
  std::function<base::Status(const std::string&)> openBrowser;
};

/// Hooks holding canOpenBrowser and openBrowser.
BrowserHooks DefaultBrowserHooks();

}  // namespace tarvik::commands::browser
