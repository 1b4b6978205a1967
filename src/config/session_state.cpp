/*
 * Stores a mission's session record and its question log under <mission>/.tarvik. One table of
 * JSON keys and member pointers drives both the encoding and the decoding of session.json, so
 * field names and order stay in step. session.json is rewritten atomically, while qa.jsonl grows
 * by one compact JSON line on each AppendLocalQA call. Both writers create the .tarvik directory
 * first if it is missing.
 */
#include "config/session_state.h"

#include "base/files.h"
#include "textfmt/json.h"

namespace tarvik::config {
namespace {

namespace fs = std::filesystem;
using textfmt::JsonValue;
using textfmt::JsonWriter;

// The directory is writable only by its owner and readable by everyone; the files inside get owner
// read and write only.
constexpr fs::perms kStateDirMode = fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec;
constexpr fs::perms kStateFileMode = fs::perms::owner_read | fs::perms::owner_write;

fs::path stateDir(const fs::path& missionDir) { return missionDir / ".tarvik"; }

// The record's keys in file order; the two registry keys are left out when empty.
struct SessionField {
  const char* key;
  // A pointer to a string member, so one loop can read or write any listed field of a
  // SessionState.
  std::string SessionState::*field;
  bool omitEmpty;
};
// Array order is the key order in the written file. A field added here is both encoded and
// decoded.
constexpr SessionField kSessionFields[] = {
    {"session_id", &SessionState::SessionID, false},
    {"instance_id", &SessionState::InstanceID, false},
    {"mission_id", &SessionState::MissionID, false},
    {"stack", &SessionState::Stack, false},
    {"level", &SessionState::Level, false},
    {"skin", &SessionState::Skin, false},
    {"mode", &SessionState::Mode, false},
    {"base_commit", &SessionState::BaseCommit, false},
    {"started_at", &SessionState::StartedAt, false},
    {"bundle_sha256", &SessionState::BundleSHA256, false},
    {"ghcr_registry", &SessionState::GHCRRegistry, true},
    {"ghcr_username", &SessionState::GHCRUsername, true},
};

std::string encodeSessionState(const SessionState& state) {
  std::string out;
  JsonWriter json(out, JsonWriter::Style::Indented);
  json.BeginObject();
  for (const SessionField& f : kSessionFields) {
    const std::string& value = state.*f.field;
    // Only the two registry keys can be skipped; every other field is written even when empty, for
    // example "skin": "".
    if (f.omitEmpty && value.empty()) continue;
    json.Key(f.key);
    json.String(value);
  }
  json.EndObject();
  out += '\n';
  return out;
}

base::Status decodeSessionState(const JsonValue& value, SessionState& state) {
  if (auto object = textfmt::ExpectObject(value, "SessionState"); !object) return object;
  for (const SessionField& f : kSessionFields) {
    // The first failing read is returned at once, and the keys after it are not read.
    if (auto read = textfmt::ReadString(value, f.key, state.*f.field); !read) return read;
  }
  return {};
}

std::string encodeQaRecord(const QaRecord& record) {
  std::string out;
  // Built without the Indented style that session.json uses, because each qa.jsonl record must fit
  // on one line.
  JsonWriter json(out);
  json.BeginObject();
  // std::map iterates keys in byte order, so the written keys are sorted whatever order the caller
  // inserted them in.
  for (const auto& [key, value] : record) {
    json.Key(key);
    if (const auto* text = std::get_if<std::string>(&value)) {
      json.String(*text);
    } else {
      json.BeginArray();
      // A value that is not a string must be the vector, the only other alternative the variant
      // has.
      for (const std::string& item : std::get<std::vector<std::string>>(value)) json.String(item);
      json.EndArray();
    }
  }
  json.EndObject();
  out += '\n';
  return out;
}

}  // namespace

base::Status SaveSessionState(const fs::path& missionDir, const SessionState& state) {
  const fs::path dir = stateDir(missionDir);
  if (auto made = base::CreateDirectories(dir, kStateDirMode); !made) {
    return base::Wrap(made.error(), "create .tarvik directory");
  }
  return base::WriteFileAtomic(dir / "session.json", encodeSessionState(state), kStateFileMode);
}

base::Result<SessionState> LoadSessionState(const fs::path& missionDir) {
  const fs::path path = stateDir(missionDir) / "session.json";
  auto text = base::ReadFile(path);
  if (!text) {
    // The hint in the message covers a mission command run outside a mission directory, where this
    // file does not exist.
    return base::Wrap(text.error(),
                      "read " + path.string() + " (are you inside an active mission directory?)");
  }
  SessionState state;
  if (auto decoded = textfmt::DecodeJson(*text, state, decodeSessionState); !decoded) {
    return base::Wrap(decoded.error(), "parse " + path.string());
  }
  return state;
}

base::Status AppendLocalQA(const fs::path& missionDir, const QaRecord& record) {
  const fs::path dir = stateDir(missionDir);
  // Unlike in SaveSessionState, a directory failure is returned here without added context.
  if (auto made = base::CreateDirectories(dir, kStateDirMode); !made) return made;
  // One write of the whole line, so a record never interleaves with another run's.
  return base::AppendFile(dir / "qa.jsonl", encodeQaRecord(record), kStateFileMode);
}

}  // namespace tarvik::config
