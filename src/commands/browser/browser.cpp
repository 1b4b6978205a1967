/*
 * Builds the device-login approval URL and decides whether and how to open it in a web browser.
 * openBrowser lets only http and https URLs with a host through, then starts the platform's opener
 * detached.
 */
#include "commands/browser/browser.h"

#include "base/env.h"
#include "base/process.h"
#include "textfmt/quote.h"
#include "textfmt/url.h"

namespace tarvik::commands::browser {

std::string approvalURL(std::string_view verificationURL, std::string_view userCode) {
  auto url = textfmt::ParseUrl(verificationURL);
  // A URL that does not parse is returned unchanged, without the code.
  if (!url) return std::string(verificationURL);
  textfmt::QueryValues query = textfmt::ParseQuery(url->rawQuery);
  // Any earlier code values are replaced by the single user code, and the other query parameters
  // are kept.
  query["code"] = {std::string(userCode)};
  url->rawQuery = textfmt::EncodeQuery(query);
  return textfmt::FormatUrl(*url);
}

std::string webOrigin(std::string_view url) {
  auto parsed = textfmt::ParseUrl(url);
  if (!parsed || parsed->scheme.empty() || parsed->host.empty()) return "";
  return parsed->scheme + "://" + parsed->host;
}

bool ShouldOpenInBrowser(std::string_view url) {
  auto parsed = textfmt::ParseUrl(url);
  return parsed && (parsed->scheme == "http" || parsed->scheme == "https") && !parsed->host.empty();
}

// The enumerator is picked at build time through the TARVIK_BROWSER_PLATFORM macro.
Platform BuildPlatform() { return Platform::TARVIK_BROWSER_PLATFORM; }

std::vector<std::string> OpenerCommand(const std::string& url, Platform platform) {
  switch (platform) {
    case Platform::Windows:
      return {"rundll32", "url.dll,FileProtocolHandler", url};
    case Platform::MacOS:
      return {"open", url};
    case Platform::Linux:
      // Linux and any other value fall through to xdg-open.
      break;
  }
  return {"xdg-open", url};
}

bool CanOpenBrowserWith(const EnvLookup& lookup) {
  for (const char* name : {"TARVIK_NO_BROWSER", "SSH_CONNECTION", "SSH_TTY"}) {
    // Any non-empty value counts, so even "0" turns the browser off.
    if (!lookup(name).empty()) return false;
  }
  return true;
}

bool canOpenBrowser() { return CanOpenBrowserWith(base::GetEnv); }

base::Status openBrowser(const std::string& url) {
  // The URL comes from the service; the system opener would also run file: or
  // javascript: targets, so anything but a web page is left for the learner.
  if (!ShouldOpenInBrowser(url)) {
    return base::Error::New("open " + textfmt::Quote(url) + ": not an http or https URL");
  }
  return base::StartDetached(OpenerCommand(url));
}

BrowserHooks DefaultBrowserHooks() { return {canOpenBrowser, openBrowser}; }

}  // namespace tarvik::commands::browser
