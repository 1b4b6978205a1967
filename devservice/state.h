#pragma once
// What the stand-in remembers between runs, kept in its data directory:
// state.json (users, tokens, device logins, sessions with their questions and
// hints) and submissions/<id>.json (one file per submission, patch and
// transcripts included). Every file is replaced atomically.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace tarvik::devservice {

struct User {
  std::string id, email, name;
};

struct DeviceLogin {
  std::string deviceCode, userCode;
  std::string status;  // "pending" or "approved"
  std::string expiresAt;
  std::int64_t polls = 0;
  std::string userId, token;  // set on approval
};

struct AskRecord {
  std::string qaId, ts, roleSlot, personaName, personaTitle, question, answer, askedVia, askedBy;
  std::vector<std::string> askedBySignals;
};

struct HintRecord {
  std::string ts;
  std::int64_t level = 0;
};

struct Session {
  std::string id, userId, instanceId, missionId, stack, level, skin, mode;
  std::string baseCommit, bundleSha256, startedAt;
  std::filesystem::path bundlePath;
  std::vector<AskRecord> asks;
  std::vector<HintRecord> hints;
};

struct State {
  std::map<std::string, User> users;                // by id
  std::map<std::string, std::string> tokens;        // token to user id
  std::map<std::string, DeviceLogin> deviceLogins;  // by device code
  std::map<std::string, Session> sessions;          // by id
};

struct TranscriptRecord {
  std::string agent, format;
  bool consent = false, redactionPreviewed = false;
  std::string content;
};

struct ActivityLogRecord {
  bool consent = false;
  std::string content;
};

struct DebriefAnswerRecord {
  std::int64_t number = 0;
  std::string answer;
  std::string ts;
};

struct Submission {
  std::string id, jobId, sessionId, userId, submittedAt;
  std::string headCommit, patch;
  std::optional<std::string> solutionMd;
  std::string cliVersion;
  std::vector<TranscriptRecord> transcripts;
  std::optional<ActivityLogRecord> simActivityLog;
  std::vector<DebriefAnswerRecord> debriefAnswers;
};

/// The state saved in dataDir, or an empty one when there is none yet. A damaged
/// file is an error, never silently dropped.
base::Result<State> LoadState(const std::filesystem::path& dataDir);
base::Status SaveState(const std::filesystem::path& dataDir, const State& state);

/// Every submission saved under dataDir/submissions, by id.
base::Result<std::map<std::string, Submission>> LoadSubmissions(const std::filesystem::path& dataDir);
base::Status SaveSubmission(const std::filesystem::path& dataDir, const Submission& submission);

}  // namespace tarvik::devservice
