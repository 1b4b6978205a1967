/*
 * Starts a mission session: it checks arguments, login and the target directory, asks the service
 * to open a session, downloads the bundle against its expected SHA-256, builds a git workspace
 * from it and saves the session state. Every check that needs no request runs before StartSession,
 * so a refusal changes nothing on the service. After that, each failing step returns at once and
 * leaves earlier files in place. The summary and any briefing are printed last, once the state is
 * saved.
 */
#include <filesystem>
#include <string>

#include "api/client.h"
#include "api/records.h"
#include "base/files.h"
#include "commands/commands.h"
#include "commands/common.h"
#include "config/session_state.h"
#include "config/user_config.h"
#include "flags/command_flags.h"
#include "workspace/init.h"
#include "workspace/mission.h"

namespace tarvik::commands {
namespace {

namespace fs = std::filesystem;

// Mode for the mission and .tarvik directories: the owner may read, write and search, others may
// read and search.
constexpr fs::perms kDirMode = static_cast<fs::perms>(0755);
// The bundle file is readable and writable by its owner alone.
constexpr fs::perms kBundleMode = static_cast<fs::perms>(0600);

// Building the workspace moves the clone's .git over whatever stands in the
// directory, which would silently replace the learner's repository and history.
// Refusing is checked before the service is asked, so nothing changes anywhere.
base::Status refuseExistingRepository(const fs::path& missionDir) {
  auto exists = base::Exists(missionDir / ".git");
  // A path that cannot be examined cannot be written either; the steps that write
  // report that in their own words.
  if (exists && *exists) {
    return base::Error::New("directory " + missionDir.string() +
                            " already holds a git repository; choose another --dir");
  }
  return {};
}

// The base commit stored here is the one the workspace setup returned, which may differ from the
// service's, and the digest is the downloaded bundle's.
config::SessionState sessionRecord(const api::StartSessionResponse& started,
                                   const std::string& baseCommit, const std::string& bundleSha) {
  config::SessionState state;
  state.SessionID = started.SessionID;
  state.InstanceID = started.InstanceID;
  state.MissionID = started.MissionID;
  state.Stack = started.Stack;
  state.Level = started.Level;
  state.Skin = started.Skin;
  state.Mode = started.Mode;
  state.BaseCommit = baseCommit;
  state.StartedAt = started.StartedAt;
  state.BundleSHA256 = bundleSha;
  state.GHCRRegistry = started.ImagePull.Registry;
  state.GHCRUsername = started.ImagePull.Username;
  return state;
}

// The image login lines appear only when the service sent a login command.
std::string summary(const api::StartSessionResponse& started, const fs::path& missionDir,
                    const std::string& baseCommit, const std::string& bundleSha) {
  std::string text = "Started session " + started.SessionID + " (" + started.InstanceID + ")\n";
  text += "  Directory:   " + missionDir.string() + "\n";
  text += "  Base commit: " + baseCommit + "\n";
  text += "  Bundle SHA:  " + bundleSha + " (verified)\n";
  if (!started.ImagePull.LoginCommand.empty()) {
    text += "  Simulator images (" + started.ImagePull.Registry + "):\n    " +
            started.ImagePull.LoginCommand + "\n";
  }
  return text;
}

}  // namespace

base::Status cmdStart(const Invocation& inv) {
  flags::StartOptions options;
  flags::FlagSet set("start", inv.err);
  flags::DefineStartFlags(set, options);
  if (auto parsed = flags::ParseCommandLine(set, inv.args); !parsed) return parsed;

  if (set.Positionals().empty()) {
    return base::Error::New(
        "missing <mission> argument (e.g. `tarvik start m001 --stack java-spring`)");
  }
  const std::string missionId = set.Positionals().front();
  if (options.stack.empty()) {
    return base::Error::New("--stack is required (e.g. `--stack java-spring`)");
  }
  // Without --dir the name joins mission and stack, e.g. m001 with java-spring gives
  // m001-java-spring.
  auto missionDir =
      missionDirectory(options.dir.empty() ? missionId + "-" + options.stack : options.dir);
  if (!missionDir) return missionDir.error();

  auto cfg = config::LoadUserConfig();
  if (!cfg) return cfg.error();
  if (cfg->Token.empty()) return base::Error::New("not logged in; run `tarvik login` first");
  if (auto fresh = refuseExistingRepository(*missionDir); !fresh) return fresh;

  api::Client client = clientFor(cfg->APIURL, cfg->Token, inv.err);
  auto started =
      client.StartSession({missionId, options.stack, options.level, options.skin, options.mode});
  if (!started) return started.error();
  // From here on the session exists on the service; later failures leave it open.
  auto bundle = client.DownloadBundle(started->Bundle.URL, started->Bundle.SHA256);
  if (!bundle) return bundle.error();

  // The directory is created only after the download succeeds, so a failed download leaves no
  // directory behind.
  if (auto made = base::CreateDirectories(*missionDir, kDirMode); !made) {
    return base::Wrap(made.error(), "create mission directory");
  }
  const fs::path stateDir = *missionDir / ".tarvik";
  if (auto made = base::CreateDirectories(stateDir, kDirMode); !made) return made;
  const fs::path bundlePath = stateDir / "learner.bundle";
  if (auto written = base::WriteFileAtomic(bundlePath, bundle->bytes, kBundleMode); !written) {
    return base::Wrap(written.error(), "write bundle file");
  }

  // The service's base commit goes in as the fallback; the returned commit is what the state and
  // summary record.
  auto baseCommit =
      workspace::initRepoFromBundleOrFallback(*missionDir, bundlePath, started->BaseCommit);
  if (!baseCommit) return baseCommit.error();
  // Written before the session state, so a failure here leaves no saved state.
  if (options.devcontainer) {
    if (auto written = workspace::writeDevcontainerConfig(*missionDir, missionId, options.stack);
        !written) {
      return written;
    }
  }
  if (auto saved = config::SaveSessionState(*missionDir,
                                            sessionRecord(*started, *baseCommit, bundle->sha256));
      !saved) {
    return saved;
  }

  inv.out << summary(*started, *missionDir, *baseCommit, bundle->sha256);
  // A session without a briefing still succeeds, ending after the summary.
  if (!started->Briefing) return {};
  const api::Briefing& briefing = *started->Briefing;
  // A failure here is reported although the session, workspace and state already exist.
  if (auto written = workspace::writeMission(*missionDir, briefing); !written) {
    return base::Wrap(written.error(), "write MISSION.md");
  }
  // Only the title and assignment are printed; the full text is in MISSION.md.
  inv.out << "\n" + briefing.Title + "\n\n" + briefing.Assignment +
                 "\n\nFull briefing: " + (*missionDir / "MISSION.md").string() +
                 " (or run `tarvik brief`)\n";
  return {};
}

}  // namespace tarvik::commands
