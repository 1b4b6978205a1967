#include <ostream>
#include <string>
#include <utility>

#include "api/client.h"
#include "commands/common.h"
#include "commands/login.h"
#include "config/user_config.h"
#include "flags/command_flags.h"

namespace tarvik::commands {
namespace {

std::string withoutTrailingSlashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// The token was issued elsewhere; the service is not asked about it, and the
// identity stored by an earlier login stays.
base::Status tokenLogin(config::UserConfig& cfg, const std::string& token, std::ostream& out) {
  cfg.Token = token;
  if (auto saved = config::SaveUserConfig(cfg); !saved) return saved;
  out << "Authenticated with token against " << cfg.APIURL << '\n';
  return {};
}

base::Status devLogin(api::Client& client, config::UserConfig& cfg,
                      const flags::LoginOptions& options, std::ostream& out) {
  auto answer = client.DevLogin(options.devEmail, options.devName);
  if (!answer) return answer.error();
  cfg.Token = answer->Token;
  cfg.UserID = answer->User.ID;
  cfg.Email = answer->User.Email;
  cfg.Name = answer->User.Name;
  if (auto saved = config::SaveUserConfig(cfg); !saved) return saved;
  out << "Logged in as " << cfg.Email << " (" << cfg.UserID << ") on " << cfg.APIURL << '\n';
  return {};
}

bool browserOpened(const browser::BrowserHooks& hooks, bool noBrowser, const std::string& url) {
  if (noBrowser || !hooks.canOpenBrowser()) return false;
  // A browser that fails to open is no failure of the login: the learner is
  // shown the URL instead.
  return static_cast<bool>(hooks.openBrowser(url));
}

base::Status deviceLogin(api::Client& client, config::UserConfig& cfg, bool noBrowser,
                         const browser::BrowserHooks& hooks, const ApprovalTiming& timing,
                         std::ostream& out) {
  auto started = client.StartCLILogin();
  if (!started) return started.error();
  const std::string url = browser::approvalURL(started->VerificationURL, started->UserCode);
  if (browserOpened(hooks, noBrowser, url)) {
    out << "Opened your browser to approve this login. If it did not open, go to:\n  " << url
        << '\n';
  } else {
    out << "Open this URL in your browser to approve this login:\n  " << url << '\n';
  }
  out << "Approve only if the page shows the code " << started->UserCode
      << " (sign in first if asked).\nWaiting for approval...\n";
  // The learner needs the URL and the code during the wait, also when the
  // output is a pipe and would otherwise be held back until the end.
  out.flush();

  const std::string deviceCode = started->DeviceCode;
  auto approved = waitForApproval([&] { return client.PollCLILogin(deviceCode); }, timing);
  if (!approved) return approved.error();
  cfg.Token = approved->Token;
  cfg.WebURL = browser::webOrigin(started->VerificationURL);
  if (approved->User) {
    cfg.UserID = approved->User->ID;
    cfg.Email = approved->User->Email;
    cfg.Name = approved->User->Name;
  }
  if (auto saved = config::SaveUserConfig(cfg); !saved) return saved;
  out << "Approved! Logged in as " << cfg.Email << '\n';
  return {};
}

}  // namespace

base::Result<api::CLIPollResponse> waitForApproval(const ApprovalPoll& poll,
                                                   const ApprovalTiming& timing) {
  const auto deadline = timing.now() + timing.limit;
  while (timing.now() < deadline) {
    auto answer = poll();
    if (!answer) return answer.error();
    if (answer->Status == "approved" && !answer->Token.empty()) return answer;
    timing.sleep(timing.pollInterval);
  }
  return base::Error::New("CLI login timed out waiting for approval");
}

base::Status loginWithHooks(const Invocation& inv, const browser::BrowserHooks& hooks,
                            const ApprovalTiming& timing) {
  flags::LoginOptions options;
  flags::FlagSet set("login", inv.err);
  flags::DefineLoginFlags(set, options);
  if (auto parsed = flags::ParseCommandLine(set, inv.args); !parsed) return parsed;

  auto loaded = config::LoadUserConfig();
  if (!loaded) return loaded.error();
  config::UserConfig cfg = std::move(*loaded);
  if (!options.apiUrl.empty()) cfg.APIURL = withoutTrailingSlashes(options.apiUrl);

  // Only the token flag's value goes along: the other two modes ask the service
  // for a new token and must not present an old one.
  api::Client client = clientFor(cfg.APIURL, options.token, inv.err);
  if (!options.token.empty()) return tokenLogin(cfg, options.token, inv.out);
  if (!options.devEmail.empty()) return devLogin(client, cfg, options, inv.out);
  return deviceLogin(client, cfg, options.noBrowser, hooks, timing, inv.out);
}

base::Status cmdLogin(const Invocation& inv) {
  return loginWithHooks(inv, browser::DefaultBrowserHooks(), ApprovalTiming{});
}

}  // namespace tarvik::commands
