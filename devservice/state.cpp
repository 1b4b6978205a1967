/*
 * Saves the service's state as JSON files in the data directory and reads it back: users, tokens,
 * device logins and sessions go to state.json, and each submission goes to its own file under
 * submissions/. Every record type has an encoder that writes it through a JsonWriter and, except
 * the activity log, a decoder that reads it back with the textfmt readers and returns the first
 * failing status. Maps held in memory are written as arrays of their values, and readKeyed
 * rebuilds each map from the key that every record carries. Loading treats a missing file or
 * folder as empty, and saving creates the folders before writing through WriteFileAtomic.
 */
#include "devservice/state.h"

#include "base/files.h"
#include "textfmt/json.h"

namespace tarvik::devservice {
namespace {

namespace fs = std::filesystem;
using textfmt::JsonValue;
using textfmt::JsonWriter;

// Saved files get mode 0600, so only their owner can read or write them; the folders created to
// hold them get 0755.
constexpr fs::perms kFileMode = fs::perms(0600);
constexpr fs::perms kDirMode = fs::perms(0755);

// These fixed names are the only place the layout of the data directory is spelled out, so loading
// and saving always agree on it.
fs::path statePath(const fs::path& dataDir) { return dataDir / "state.json"; }
fs::path submissionsDir(const fs::path& dataDir) { return dataDir / "submissions"; }

// Each of these three helpers writes a key and its value together, so a record encoder can spend
// one line on each field.
void text(JsonWriter& w, std::string_view key, std::string_view value) {
  w.Key(key);
  w.String(value);
}

void integer(JsonWriter& w, std::string_view key, std::int64_t value) {
  w.Key(key);
  w.Int(value);
}

void boolean(JsonWriter& w, std::string_view key, bool value) {
  w.Key(key);
  w.Bool(value);
}

// Writes the items as a JSON array in vector order, and the callback encodes each element.
template <class T, class Encode>
void list(JsonWriter& w, std::string_view key, const std::vector<T>& items, Encode encode) {
  w.Key(key);
  w.BeginArray();
  for (const T& item : items) encode(w, item);
  w.EndArray();
}

// Only the values are written, and they come out in ascending key order because the source is a
// std::map. The key is dropped, so it must be stored inside the record itself, where readKeyed
// finds it again.
template <class T, class Encode>
void mapValues(JsonWriter& w, std::string_view key, const std::map<std::string, T>& items,
               Encode encode) {
  w.Key(key);
  w.BeginArray();
  for (const auto& entry : items) encode(w, entry.second);
  w.EndArray();
}

// Reads the named text fields of a record in one go; the first failure wins.
base::Status readTexts(const JsonValue& json,
                       std::initializer_list<std::pair<const char*, std::string*>> fields) {
  // Fields are read in list order. Fields before a failing one are already written into their
  // targets, so after a failure the record is left partly filled.
  for (const auto& [key, field] : fields) {
    if (auto s = textfmt::ReadString(json, key, *field); !s) return s;
  }
  return {};
}

void encodeUser(JsonWriter& w, const User& u) {
  w.BeginObject();
  text(w, "id", u.id);
  text(w, "email", u.email);
  text(w, "name", u.name);
  w.EndObject();
}

base::Status decodeUser(const JsonValue& json, User& u) {
  if (auto s = textfmt::ExpectObject(json, "user"); !s) return s;
  return readTexts(json, {{"id", &u.id}, {"email", &u.email}, {"name", &u.name}});
}

void encodeDeviceLogin(JsonWriter& w, const DeviceLogin& d) {
  w.BeginObject();
  text(w, "device_code", d.deviceCode);
  text(w, "user_code", d.userCode);
  text(w, "status", d.status);
  text(w, "expires_at", d.expiresAt);
  integer(w, "polls", d.polls);
  text(w, "user_id", d.userId);
  text(w, "token", d.token);
  w.EndObject();
}

// The integer field is read before the text fields, so a bad "polls" is the error reported even
// when a text field is also broken.
base::Status decodeDeviceLogin(const JsonValue& json, DeviceLogin& d) {
  if (auto s = textfmt::ExpectObject(json, "device login"); !s) return s;
  if (auto s = textfmt::ReadInt(json, "polls", d.polls); !s) return s;
  return readTexts(json, {{"device_code", &d.deviceCode},
                          {"user_code", &d.userCode},
                          {"status", &d.status},
                          {"expires_at", &d.expiresAt},
                          {"user_id", &d.userId},
                          {"token", &d.token}});
}

void encodeAsk(JsonWriter& w, const AskRecord& a) {
  w.BeginObject();
  text(w, "qa_id", a.qaId);
  text(w, "ts", a.ts);
  text(w, "role_slot", a.roleSlot);
  text(w, "persona_name", a.personaName);
  text(w, "persona_title", a.personaTitle);
  text(w, "question", a.question);
  text(w, "answer", a.answer);
  text(w, "asked_via", a.askedVia);
  text(w, "asked_by", a.askedBy);
  // The signals are plain strings, so they go through StringList rather than the record list
  // helper.
  w.Key("asked_by_signals");
  w.StringList(a.askedBySignals);
  w.EndObject();
}

base::Status decodeAsk(const JsonValue& json, AskRecord& a) {
  if (auto s = textfmt::ExpectObject(json, "ask"); !s) return s;
  if (auto s = textfmt::ReadStringList(json, "asked_by_signals", a.askedBySignals); !s) return s;
  return readTexts(json, {{"qa_id", &a.qaId},
                          {"ts", &a.ts},
                          {"role_slot", &a.roleSlot},
                          {"persona_name", &a.personaName},
                          {"persona_title", &a.personaTitle},
                          {"question", &a.question},
                          {"answer", &a.answer},
                          {"asked_via", &a.askedVia},
                          {"asked_by", &a.askedBy}});
}

void encodeHint(JsonWriter& w, const HintRecord& h) {
  w.BeginObject();
  text(w, "ts", h.ts);
  integer(w, "level", h.level);
  w.EndObject();
}

base::Status decodeHint(const JsonValue& json, HintRecord& h) {
  if (auto s = textfmt::ExpectObject(json, "hint"); !s) return s;
  if (auto s = textfmt::ReadInt(json, "level", h.level); !s) return s;
  return textfmt::ReadString(json, "ts", h.ts);
}

void encodeSession(JsonWriter& w, const Session& s) {
  w.BeginObject();
  text(w, "session_id", s.id);
  text(w, "user_id", s.userId);
  text(w, "instance_id", s.instanceId);
  text(w, "mission_id", s.missionId);
  text(w, "stack", s.stack);
  text(w, "level", s.level);
  text(w, "skin", s.skin);
  text(w, "mode", s.mode);
  text(w, "base_commit", s.baseCommit);
  // The path is stored as its string form, and decodeSession turns it back into a path.
  text(w, "bundle_path", s.bundlePath.string());
  text(w, "bundle_sha256", s.bundleSha256);
  text(w, "started_at", s.startedAt);
  list(w, "asks", s.asks, encodeAsk);
  list(w, "hints", s.hints, encodeHint);
  w.EndObject();
}

base::Status decodeSession(const JsonValue& json, Session& s) {
  if (auto st = textfmt::ExpectObject(json, "session"); !st) return st;
  // The path is read into a temporary string because readTexts only fills std::string targets; it
  // is assigned to bundlePath only after all the text fields succeed.
  std::string bundlePath;
  if (auto st = readTexts(json, {{"session_id", &s.id},
                                 {"user_id", &s.userId},
                                 {"instance_id", &s.instanceId},
                                 {"mission_id", &s.missionId},
                                 {"stack", &s.stack},
                                 {"level", &s.level},
                                 {"skin", &s.skin},
                                 {"mode", &s.mode},
                                 {"base_commit", &s.baseCommit},
                                 {"bundle_path", &bundlePath},
                                 {"bundle_sha256", &s.bundleSha256},
                                 {"started_at", &s.startedAt}});
      !st) {
    return st;
  }
  s.bundlePath = bundlePath;
  if (auto st = textfmt::ReadRecordList(json, "asks", s.asks, decodeAsk); !st) return st;
  return textfmt::ReadRecordList(json, "hints", s.hints, decodeHint);
}

// A token entry maps a token to a user id. It is written as an object with both fields, because
// decodeState rebuilds the map from the records.
void encodeToken(JsonWriter& w, const std::pair<const std::string, std::string>& entry) {
  w.BeginObject();
  text(w, "token", entry.first);
  text(w, "user_id", entry.second);
  w.EndObject();
}

// Sections are written in a fixed order: users, tokens, device logins, then sessions. The trailing
// newline ends the file with a full line.
std::string encodeState(const State& state) {
  std::string out;
  JsonWriter w(out, JsonWriter::Style::Indented);
  w.BeginObject();
  mapValues(w, "users", state.users, encodeUser);
  w.Key("tokens");
  w.BeginArray();
  for (const auto& entry : state.tokens) encodeToken(w, entry);
  w.EndArray();
  mapValues(w, "device_logins", state.deviceLogins, encodeDeviceLogin);
  mapValues(w, "sessions", state.sessions, encodeSession);
  w.EndObject();
  out += '\n';
  return out;
}

// This gives each token entry a record shape, so that tokens can be read back with readKeyed like
// every other section.
struct TokenRecord {
  std::string token, userId;
};

base::Status decodeToken(const JsonValue& json, TokenRecord& t) {
  if (auto s = textfmt::ExpectObject(json, "token"); !s) return s;
  return readTexts(json, {{"token", &t.token}, {"user_id", &t.userId}});
}

// Lists on disk, maps in memory: each record carries its own key.
template <class T, class Decode, class KeyOf>
base::Status readKeyed(const JsonValue& json, std::string_view key, std::map<std::string, T>& out,
                       Decode decode, KeyOf keyOf) {
  // emplace keeps the first record for a key, so a later record with the same key is dropped
  // without an error. For example, with two users whose id is "u1", only the first in the file is
  // loaded.
  std::vector<T> records;
  if (auto s = textfmt::ReadRecordList(json, key, records, decode); !s) return s;
  for (T& record : records) {
    std::string recordKey = keyOf(record);
    out.emplace(std::move(recordKey), std::move(record));
  }
  return {};
}

// The sections are read in the same order encodeState writes them, and the first failure stops the
// read. A half-filled state never reaches the caller, because LoadState returns only the error.
base::Status decodeState(const JsonValue& json, State& state) {
  if (auto s = textfmt::ExpectObject(json, "state"); !s) return s;
  if (auto s = readKeyed(json, "users", state.users, decodeUser, [](const User& u) { return u.id; });
      !s) {
    return s;
  }
  std::map<std::string, TokenRecord> tokens;
  if (auto s = readKeyed(json, "tokens", tokens, decodeToken,
                         [](const TokenRecord& t) { return t.token; });
      !s) {
    return s;
  }
  // The intermediate map has already dropped any duplicate tokens, so each token maps to exactly
  // one user id.
  for (auto& [token, record] : tokens) state.tokens.emplace(token, record.userId);
  if (auto s = readKeyed(json, "device_logins", state.deviceLogins, decodeDeviceLogin,
                         [](const DeviceLogin& d) { return d.deviceCode; });
      !s) {
    return s;
  }
  return readKeyed(json, "sessions", state.sessions, decodeSession,
                   [](const Session& s) { return s.id; });
}

void encodeTranscript(JsonWriter& w, const TranscriptRecord& t) {
  w.BeginObject();
  text(w, "agent", t.agent);
  text(w, "format", t.format);
  boolean(w, "consent", t.consent);
  boolean(w, "redaction_previewed", t.redactionPreviewed);
  text(w, "content", t.content);
  w.EndObject();
}

base::Status decodeTranscript(const JsonValue& json, TranscriptRecord& t) {
  if (auto s = textfmt::ExpectObject(json, "transcript"); !s) return s;
  if (auto s = textfmt::ReadBool(json, "consent", t.consent); !s) return s;
  if (auto s = textfmt::ReadBool(json, "redaction_previewed", t.redactionPreviewed); !s) return s;
  return readTexts(json, {{"agent", &t.agent}, {"format", &t.format}, {"content", &t.content}});
}

// There is no matching encoder; encodeSubmission writes the consent and content fields inline.
base::Status decodeActivityLog(const JsonValue& json, ActivityLogRecord& a) {
  if (auto s = textfmt::ExpectObject(json, "activity log"); !s) return s;
  if (auto s = textfmt::ReadBool(json, "consent", a.consent); !s) return s;
  return textfmt::ReadString(json, "content", a.content);
}

void encodeDebriefAnswer(JsonWriter& w, const DebriefAnswerRecord& a) {
  w.BeginObject();
  integer(w, "question_number", a.number);
  text(w, "answer", a.answer);
  text(w, "ts", a.ts);
  w.EndObject();
}

base::Status decodeDebriefAnswer(const JsonValue& json, DebriefAnswerRecord& a) {
  if (auto s = textfmt::ExpectObject(json, "debrief answer"); !s) return s;
  if (auto s = textfmt::ReadInt(json, "question_number", a.number); !s) return s;
  return readTexts(json, {{"answer", &a.answer}, {"ts", &a.ts}});
}

std::string encodeSubmission(const Submission& s) {
  std::string out;
  JsonWriter w(out, JsonWriter::Style::Indented);
  w.BeginObject();
  text(w, "submission_id", s.id);
  text(w, "job_id", s.jobId);
  text(w, "session_id", s.sessionId);
  text(w, "user_id", s.userId);
  text(w, "submitted_at", s.submittedAt);
  text(w, "head_commit", s.headCommit);
  text(w, "patch", s.patch);
  w.Key("solution_md");
  // An empty optional is written as JSON null, so the key is present in every saved submission.
  if (s.solutionMd) {
    w.String(*s.solutionMd);
  } else {
    w.Null();
  }
  text(w, "cli_version", s.cliVersion);
  list(w, "transcripts", s.transcripts, encodeTranscript);
  w.Key("sim_activity_log");
  if (s.simActivityLog) {
    w.BeginObject();
    boolean(w, "consent", s.simActivityLog->consent);
    text(w, "content", s.simActivityLog->content);
    w.EndObject();
  } else {
    w.Null();
  }
  list(w, "debrief_answers", s.debriefAnswers, encodeDebriefAnswer);
  w.EndObject();
  out += '\n';
  return out;
}

base::Status decodeSubmission(const JsonValue& json, Submission& s) {
  if (auto st = textfmt::ExpectObject(json, "submission"); !st) return st;
  if (auto st = readTexts(json, {{"submission_id", &s.id},
                                 {"job_id", &s.jobId},
                                 {"session_id", &s.sessionId},
                                 {"user_id", &s.userId},
                                 {"submitted_at", &s.submittedAt},
                                 {"head_commit", &s.headCommit},
                                 {"patch", &s.patch},
                                 {"cli_version", &s.cliVersion}});
      !st) {
    return st;
  }
  // solution_md is read only when the member exists; if it is absent, solutionMd stays empty.
  if (const JsonValue* solution = textfmt::FindMember(json, "solution_md"); solution != nullptr) {
    std::string value;
    if (auto st = textfmt::ReadString(json, "solution_md", value); !st) return st;
    s.solutionMd = std::move(value);
  }
  if (auto st = textfmt::ReadRecordList(json, "transcripts", s.transcripts, decodeTranscript); !st) {
    return st;
  }
  // The activity log is decoded into the optional with decodeActivityLog.
  if (auto st = textfmt::ReadRecord(json, "sim_activity_log", s.simActivityLog, decodeActivityLog);
      !st) {
    return st;
  }
  return textfmt::ReadRecordList(json, "debrief_answers", s.debriefAnswers, decodeDebriefAnswer);
}

}  // namespace

// A missing state.json gives an empty State, so a fresh data directory starts cleanly. Any other
// read error is wrapped, and a decode error names the file path.
base::Result<State> LoadState(const fs::path& dataDir) {
  const fs::path path = statePath(dataDir);
  auto content = base::ReadFile(path);
  if (!content) {
    if (content.error().Is(std::errc::no_such_file_or_directory)) return State{};
    return base::Wrap(content.error(), "read state");
  }
  State state;
  if (auto decoded = textfmt::DecodeJson(*content, state, decodeState); !decoded) {
    return base::Wrap(decoded.error(), "read state " + path.string());
  }
  return state;
}

base::Status SaveState(const fs::path& dataDir, const State& state) {
  // The data directory is created first, so the first save works even when the directory does not
  // exist yet.
  if (auto made = base::CreateDirectories(dataDir, kDirMode); !made) return made;
  if (auto saved = base::WriteFileAtomic(statePath(dataDir), encodeState(state), kFileMode); !saved) {
    return base::Wrap(saved.error(), "save state");
  }
  return {};
}

// A missing submissions folder gives an empty map. A single unreadable or malformed .json file
// fails the whole load.
base::Result<std::map<std::string, Submission>> LoadSubmissions(const fs::path& dataDir) {
  std::map<std::string, Submission> submissions;
  const fs::path dir = submissionsDir(dataDir);
  auto names = base::ListDirectory(dir);
  if (!names) {
    if (names.error().Is(std::errc::no_such_file_or_directory)) return submissions;
    return base::Wrap(names.error(), "list submissions");
  }
  for (const std::string& name : *names) {
    // Only names ending in ".json" are read, and any other file in the folder is skipped.
    if (fs::path(name).extension() != ".json") continue;
    const fs::path path = dir / name;
    auto content = base::ReadFile(path);
    if (!content) return base::Wrap(content.error(), "read submission");
    Submission submission;
    if (auto decoded = textfmt::DecodeJson(*content, submission, decodeSubmission); !decoded) {
      return base::Wrap(decoded.error(), "read submission " + path.string());
    }
    // The map is keyed by the id stored inside the file, not by the file name. If two files carry
    // the same id, the one listed first is kept.
    std::string id = submission.id;
    submissions.emplace(std::move(id), std::move(submission));
  }
  return submissions;
}

base::Status SaveSubmission(const fs::path& dataDir, const Submission& submission) {
  const fs::path dir = submissionsDir(dataDir);
  if (auto made = base::CreateDirectories(dir, kDirMode); !made) return made;
  // The file is named after the submission id. Saving a submission again with the same id replaces
  // its earlier file, which is how debrief answers added later are persisted.
  const fs::path path = dir / (submission.id + ".json");
  if (auto saved = base::WriteFileAtomic(path, encodeSubmission(submission), kFileMode); !saved) {
    return base::Wrap(saved.error(), "save submission");
  }
  return {};
}

}  // namespace tarvik::devservice
