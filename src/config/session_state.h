#pragma once
// The mission directory's local state in .tarvik/: session.json, written once by
// start and read by the other mission commands, and the question log qa.jsonl.

#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"

namespace tarvik::config {

struct SessionState {
  std::string SessionID, InstanceID, MissionID, Stack, Level, Skin, Mode, BaseCommit, StartedAt,
      BundleSHA256;
  std::string GHCRRegistry;  // left out of the file when empty
  std::string GHCRUsername;  // left out of the file when empty
};

/// A qa.jsonl record: key to text or list of texts, written with keys in byte order.
using QaRecord = std::map<std::string, std::variant<std::string, std::vector<std::string>>>;

/// Writes <missionDir>/.tarvik/session.json atomically (mode 0600 when new).
base::Status SaveSessionState(const std::filesystem::path& missionDir, const SessionState& state);
/// Reads it back; "read <path> (are you inside an active mission directory?): ..."
/// when it is missing or unreadable, "parse <path>: ..." when damaged.
base::Result<SessionState> LoadSessionState(const std::filesystem::path& missionDir);
/// Appends one compact JSON line to <missionDir>/.tarvik/qa.jsonl with one write.
base::Status AppendLocalQA(const std::filesystem::path& missionDir, const QaRecord& record);

}  // namespace tarvik::config
