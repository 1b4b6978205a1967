/*
 * Implements the endpoints behind the HTTP routes: direct and device-code logins, mission sessions
 * with bundles, persona questions, hints, submissions with debrief answers, and graded reports.
 * Each endpoint validates its JSON body with Fields, gathering every bad field into one 422 reply,
 * and most check the bearer token against stored tokens before building a Reply with JsonWriter.
 * Users, tokens, device logins and sessions live in state_, which saveThen writes after each
 * change. Submissions are written one at a time through SaveSubmission. mu_ serializes all of
 * this, including the append to the request record.
 */
#include "devservice/service.h"

#include <time.h>

#include <algorithm>
#include <chrono>

#include "base/files.h"
#include "devservice/checksum.h"
#include "devservice/grading.h"
#include "textfmt/json.h"
#include "textfmt/text.h"

namespace tarvik::devservice {
namespace {

namespace fs = std::filesystem;
using textfmt::JsonValue;
using textfmt::JsonWriter;

// Device codes lapse 600 seconds after StartCliLogin. Bundle and pull-credential expiry times are
// stated 3600 seconds ahead.
constexpr std::int64_t kDeviceCodeLifetimeSeconds = 600;
constexpr std::int64_t kBundleLifetimeSeconds = 3600;
// The account that device-login approvals sign in, since neither the approval page nor
// auto-approval asks for an identity.
constexpr const char* kApproverEmail = "learner@tarvik.local";
constexpr const char* kApproverName = "Local Learner";
constexpr const char* kRegistry = "ghcr.io";
constexpr const char* kRegistryUser = "learner";
// Allowed values for the optional start fields. Fields::oneOf checks against them and lists them
// in its error message.
const std::vector<std::string> kLevels = {"beginner", "intermediate", "advanced"};
const std::vector<std::string> kSkins = {"enterprise", "story"};
const std::vector<std::string> kModes = {"practice", "benchmark"};

// RFC 3339 in UTC with a fixed width, so that two of them compare as texts.
std::string timestamp(std::int64_t offsetSeconds = 0) {
  // offsetSeconds moves the time forward, so timestamp(600) is ten minutes from now.
  const std::time_t now =
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) + offsetSeconds;
  std::tm utc{};
  // gmtime_r writes into the caller's utc rather than a shared static result.
  gmtime_r(&now, &utc);
  char buffer[32];
  // The format always yields 20 characters, well inside the 32-byte buffer, and n excludes the
  // terminator.
  const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(buffer, n);
}

// Only status and body are set, so the content type is whatever Reply defaults to.
Reply jsonReply(int status, std::string body) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

// Going through JsonWriter escapes the message as a JSON string inside {"detail": ...}.
Reply detailReply(int status, std::string_view message) {
  std::string body;
  JsonWriter w(body);
  w.BeginObject();
  w.Key("detail");
  w.String(message);
  w.EndObject();
  return jsonReply(status, std::move(body));
}

Reply htmlReply(int status, std::string body) {
  Reply reply;
  reply.status = status;
  reply.contentType = "text/html; charset=utf-8";
  reply.body = std::move(body);
  return reply;
}

// All five HTML-special characters are replaced, so the text shows literally in element content or
// a quoted attribute.
std::string escapeHtml(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The title is escaped here, but content goes in as given, so callers must escape any user text
// inside it.
std::string htmlPage(std::string_view title, std::string_view content) {
  return "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>" + escapeHtml(title) +
         "</title></head>\n<body style=\"font-family: sans-serif; max-width: 32em; margin: 4em "
         "auto\">\n" +
         std::string(content) + "\n</body></html>\n";
}

// One entry of a 422 answer: where in the request, and what is wrong there.
struct FieldError {
  // A JSON array path such as ["body","answers",0,"answer"].
  JsonValue loc;
  std::string msg;
};

// Always answers 422, with detail as a list of {loc, msg} objects in the order the errors were
// collected.
Reply invalidReply(const std::vector<FieldError>& errors) {
  std::string body;
  JsonWriter w(body);
  w.BeginObject();
  w.Key("detail");
  w.BeginArray();
  for (const FieldError& e : errors) {
    w.BeginObject();
    w.Key("loc");
    w.Value(e.loc);
    w.Key("msg");
    w.String(e.msg);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return jsonReply(422, std::move(body));
}

// bodyLoc({"stack"}) gives ["body","stack"]; an empty list gives ["body"].
JsonValue bodyLoc(std::initializer_list<JsonValue> path) {
  JsonValue loc = JsonValue::array();
  loc.push_back("body");
  for (const JsonValue& part : path) loc.push_back(part);
  return loc;
}

// Reads the fields of one JSON object and collects what is wrong with them, so
// that a 422 names every bad field at once.
class Fields {
 public:
  // Keeps references to the object and the shared error list, so both must outlive this Fields.
  // loc is the path of the object itself and is prefixed to each key it reports.
  Fields(const JsonValue& object, std::vector<FieldError>& errors, JsonValue loc)
      : object_(object), errors_(errors), loc_(std::move(loc)) {}

  enum class Need { Optional, Required, NonBlank };

  // Returns "" when the field is missing or not a string. It records an error in both cases,
  // except when the field is optional and missing. A NonBlank value of only spaces is recorded as
  // an error but still returned.
  std::string text(std::string_view key, Need need) {
    const JsonValue* v = textfmt::FindMember(object_, key);
    if (v == nullptr) {
      if (need != Need::Optional) fail(key, "field required");
      return "";
    }
    if (!v->is_string()) {
      fail(key, "str type expected");
      return "";
    }
    std::string value = v->get<std::string>();
    if (need == Need::NonBlank && textfmt::TrimSpace(value).empty()) {
      fail(key, "ensure this value has at least 1 characters");
    }
    return value;
  }

  std::optional<std::string> nullableText(std::string_view key) {
    // Distinguishes an absent key (nullopt) from a present one. A present non-string still yields
    // "" plus an error through text.
    if (textfmt::FindMember(object_, key) == nullptr) return std::nullopt;
    return text(key, Need::Optional);
  }

  std::optional<std::int64_t> integer(std::string_view key, bool required) {
    const JsonValue* v = textfmt::FindMember(object_, key);
    if (v == nullptr) {
      if (required) fail(key, "field required");
      return std::nullopt;
    }
    std::int64_t out = 0;
    // Presence is checked first, so a missing optional key adds no error, while a present value
    // that ReadInt rejects does.
    if (!textfmt::ReadInt(object_, key, out)) {
      fail(key, "value is not a valid integer");
      return std::nullopt;
    }
    return out;
  }

  bool boolean(std::string_view key) {
    bool out = false;
    // Whatever ReadBool treats as failure is recorded, and the result is then false.
    if (!textfmt::ReadBool(object_, key, out)) fail(key, "value could not be parsed to a boolean");
    return out;
  }

  std::vector<std::string> textList(std::string_view key) {
    std::vector<std::string> out;
    if (!textfmt::ReadStringList(object_, key, out)) fail(key, "value is not a valid list of str");
    return out;
  }

  /// The member as an array of objects, or nullptr when absent or null.
  const JsonValue* objectList(std::string_view key, bool required) {
    const JsonValue* v = textfmt::FindMember(object_, key);
    if (v == nullptr) {
      if (required) fail(key, "field required");
      return nullptr;
    }
    if (!v->is_array()) {
      fail(key, "value is not a valid list");
      return nullptr;
    }
    // Each non-object element gets its own error carrying its index, e.g. ["body","answers",1].
    // The array is still returned so the caller can read the valid elements.
    for (std::size_t i = 0; i < v->size(); ++i) {
      if (!(*v)[i].is_object()) {
        errors_.push_back({at(key, static_cast<std::int64_t>(i)), "value is not a valid dict"});
      }
    }
    return v;
  }

  /// The member when it is an object, nullptr when absent or null.
  const JsonValue* object(std::string_view key) {
    const JsonValue* v = textfmt::FindMember(object_, key);
    if (v == nullptr) return nullptr;
    if (!v->is_object()) {
      fail(key, "value is not a valid dict");
      return nullptr;
    }
    return v;
  }

  // Checked after defaults are applied. An error such as "unexpected value; permitted: enterprise,
  // story" therefore means the client sent a value outside the list.
  void oneOf(std::string_view key, const std::string& value, const std::vector<std::string>& allowed) {
    if (std::find(allowed.begin(), allowed.end(), value) != allowed.end()) return;
    fail(key, "unexpected value; permitted: " + textfmt::Join(allowed, ", "));
  }

  // Appends rather than returning early, so every field of a request is checked before the caller
  // decides.
  void fail(std::string_view key, std::string msg) { errors_.push_back({at(key), std::move(msg)}); }

  // Under loc ["body","transcripts",2], at("content") gives ["body","transcripts",2,"content"];
  // the index overload appends one element after the key.
  JsonValue at(std::string_view key) const {
    JsonValue loc = loc_;
    loc.push_back(std::string(key));
    return loc;
  }
  JsonValue at(std::string_view key, std::int64_t index) const {
    JsonValue loc = at(key);
    loc.push_back(index);
    return loc;
  }

 private:
  const JsonValue& object_;
  std::vector<FieldError>& errors_;
  JsonValue loc_;
};

using Need = Fields::Need;

// The request body as a JSON object; an empty body counts as {}.
std::optional<Reply> parseBody(const Request& request, JsonValue& out) {
  // An empty or whitespace-only body counts as {}, so endpoints whose fields are all optional
  // accept no body at all.
  if (textfmt::TrimSpace(request.body).empty()) {
    out = JsonValue::object();
    return std::nullopt;
  }
  auto parsed = textfmt::ParseJson(request.body);
  // On failure this returns a ready 422 with loc ["body"]. nullopt means out now holds an object.
  if (!parsed) return invalidReply({{bodyLoc({}), "invalid JSON: " + parsed.error().Message()}});
  if (!parsed->is_object()) return invalidReply({{bodyLoc({}), "value is not a valid dict"}});
  out = std::move(*parsed);
  return std::nullopt;
}

void writeText(JsonWriter& w, std::string_view key, std::string_view value) {
  w.Key(key);
  w.String(value);
}

void writeUser(JsonWriter& w, const User& user) {
  w.Key("user");
  w.BeginObject();
  writeText(w, "id", user.id);
  writeText(w, "email", user.email);
  writeText(w, "name", user.name);
  w.EndObject();
}

// Shared by the start and get-session replies, so both describe the briefing the same way;
// schema_version is a fixed text.
void writeBriefing(JsonWriter& w, const Mission& mission, const Session& session) {
  w.Key("briefing");
  w.BeginObject();
  writeText(w, "schema_version", "1");
  writeText(w, "instance_id", session.instanceId);
  writeText(w, "skin", session.skin);
  writeText(w, "level", session.level);
  writeText(w, "title", mission.title);
  writeText(w, "body", mission.body);
  writeText(w, "assignment", mission.assignment);
  writeText(w, "orientation", mission.orientation);
  w.Key("contact");
  w.BeginObject();
  writeText(w, "role_slot", mission.contact.roleSlot);
  writeText(w, "name", mission.contact.name);
  writeText(w, "title", mission.contact.title);
  w.EndObject();
  w.EndObject();
}

void writeSessionFields(JsonWriter& w, const Session& session) {
  writeText(w, "session_id", session.id);
  writeText(w, "instance_id", session.instanceId);
  writeText(w, "mission_id", session.missionId);
  writeText(w, "stack", session.stack);
  writeText(w, "level", session.level);
  writeText(w, "skin", session.skin);
  writeText(w, "mode", session.mode);
  writeText(w, "base_commit", session.baseCommit);
  writeText(w, "started_at", session.startedAt);
}

struct StartRequest {
  std::string missionId, stack, level, skin, mode;
};

// Defaults are filled before the oneOf checks. A missing or empty level, skin or mode becomes
// intermediate, enterprise or practice and then passes.
StartRequest readStartRequest(const JsonValue& body, std::vector<FieldError>& errors) {
  Fields fields(body, errors, bodyLoc({}));
  StartRequest r;
  r.missionId = fields.text("mission_id", Need::NonBlank);
  r.stack = fields.text("stack", Need::NonBlank);
  r.level = fields.text("level", Need::Optional);
  r.skin = fields.text("skin", Need::Optional);
  r.mode = fields.text("mode", Need::Optional);
  if (r.level.empty()) r.level = "intermediate";
  if (r.skin.empty()) r.skin = "enterprise";
  if (r.mode.empty()) r.mode = "practice";
  fields.oneOf("level", r.level, kLevels);
  fields.oneOf("skin", r.skin, kSkins);
  fields.oneOf("mode", r.mode, kModes);
  return r;
}

// The caller mints the pull token for this reply only; the session does not keep it.
std::string startedJson(const Session& session, const Mission& mission,
                        const std::string& pullToken) {
  std::string out;
  JsonWriter w(out);
  w.BeginObject();
  writeSessionFields(w, session);
  w.Key("bundle");
  w.BeginObject();
  // The bundle URL is relative, so the client resolves it against the origin it used.
  writeText(w, "url", "/v1/sessions/" + session.id + "/bundle");
  writeText(w, "sha256", session.bundleSha256);
  // Both expiry times are counted from the moment this reply is built.
  writeText(w, "expires_at", timestamp(kBundleLifetimeSeconds));
  w.EndObject();
  w.Key("image_pull");
  w.BeginObject();
  writeText(w, "registry", kRegistry);
  writeText(w, "username", kRegistryUser);
  writeText(w, "token", pullToken);
  writeText(w, "expires_at", timestamp(kBundleLifetimeSeconds));
  writeText(w, "login_command",
            std::string("docker login ") + kRegistry + " -u " + kRegistryUser + " --password-stdin");
  w.Key("images");
  w.StringList(mission.images);
  w.EndObject();
  writeBriefing(w, mission, session);
  w.EndObject();
  return out;
}

std::string askedJson(const AskRecord& ask, const std::string& skin) {
  std::string out;
  JsonWriter w(out);
  w.BeginObject();
  writeText(w, "qa_id", ask.qaId);
  writeText(w, "ts", ask.ts);
  writeText(w, "role_slot", ask.roleSlot);
  writeText(w, "persona_name", ask.personaName);
  writeText(w, "persona_title", ask.personaTitle);
  writeText(w, "skin", skin);
  writeText(w, "question", ask.question);
  writeText(w, "answer", ask.answer);
  writeText(w, "asked_via", ask.askedVia);
  writeText(w, "asked_by", ask.askedBy);
  w.EndObject();
  return out;
}

// Every problem, including those inside transcripts and the activity log, goes into errors with
// its full path. The returned Submission is only meant to be used when errors stays empty.
Submission readSubmission(const JsonValue& body, std::vector<FieldError>& errors) {
  Fields fields(body, errors, bodyLoc({}));
  Submission submission;
  submission.sessionId = fields.text("session_id", Need::NonBlank);
  submission.headCommit = fields.text("head_commit", Need::Optional);
  submission.patch = fields.text("patch", Need::Required);
  submission.solutionMd = fields.nullableText("solution_md");
  submission.cliVersion = fields.text("cli_version", Need::Optional);
  if (const JsonValue* transcripts = fields.objectList("transcripts", false)) {
    for (std::size_t i = 0; i < transcripts->size(); ++i) {
      // objectList already reported non-object items, so they are skipped, and later items keep
      // their own index in loc.
      if (!(*transcripts)[i].is_object()) continue;
      Fields item((*transcripts)[i], errors, fields.at("transcripts", static_cast<std::int64_t>(i)));
      TranscriptRecord t;
      t.agent = item.text("agent", Need::Optional);
      t.format = item.text("format", Need::Optional);
      t.consent = item.boolean("consent");
      t.redactionPreviewed = item.boolean("redaction_previewed");
      t.content = item.text("content", Need::Required);
      submission.transcripts.push_back(std::move(t));
    }
  }
  // An absent activity log leaves simActivityLog unset rather than empty.
  if (const JsonValue* log = fields.object("sim_activity_log")) {
    Fields item(*log, errors, fields.at("sim_activity_log"));
    ActivityLogRecord record;
    record.consent = item.boolean("consent");
    record.content = item.text("content", Need::Required);
    submission.simActivityLog = std::move(record);
  }
  return submission;
}

std::string createdJson(const Submission& submission, const std::vector<std::string>& questions) {
  std::string out;
  JsonWriter w(out);
  w.BeginObject();
  writeText(w, "submission_id", submission.id);
  writeText(w, "job_id", submission.jobId);
  writeText(w, "status", "queued");
  writeText(w, "submitted_at", submission.submittedAt);
  w.Key("debrief_questions");
  w.BeginArray();
  // Questions are numbered from 1 in mission order.
  for (std::size_t i = 0; i < questions.size(); ++i) {
    w.BeginObject();
    w.Key("number");
    w.Int(static_cast<std::int64_t>(i + 1));
    writeText(w, "question", questions[i]);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return out;
}

// Matches the scheme case-insensitively and trims around the token. "Bearer  abc " gives "abc".
// "Bearer" alone, "Basic x" or a blank header gives "", which authenticate treats as no token.
std::string bearerToken(std::string_view header) {
  header = textfmt::TrimSpace(header);
  constexpr std::string_view kScheme = "bearer ";
  // The size test requires at least one character after "bearer ".
  if (header.size() <= kScheme.size() || !textfmt::EqualFold(header.substr(0, kScheme.size()), kScheme)) {
    return "";
  }
  return std::string(textfmt::TrimSpace(header.substr(kScheme.size())));
}

// Trims, then uppercases ASCII letters only, so " bcdf-ghjk" matches a stored "BCDF-GHJK".
std::string normalizeUserCode(std::string_view code) {
  std::string out;
  for (const char c : textfmt::TrimSpace(code)) {
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

}  // namespace

// Missions are loaded and checked before anything touches the disk, so a bad missions directory
// creates nothing.
base::Result<std::unique_ptr<Service>> Service::Open(ServiceConfig config) {
  auto missions = LoadMissions(config.missionsDir);
  if (!missions) return missions.error();
  // An empty mission set is an error, so every opened Service has at least one mission.
  if (missions->empty()) {
    return base::Error::New("no missions found in " + config.missionsDir.string());
  }
  // Sessions keep their bundle's path; it must not depend on where we were started.
  auto dataDir = base::AbsoluteClean(config.dataDir);
  if (!dataDir) return dataDir.error();
  config.dataDir = *dataDir;
  if (auto made = base::CreateDirectories(config.dataDir, fs::perms(0755)); !made) {
    return base::Wrap(made.error(), "create data directory");
  }
  // State and submissions are read from the now-absolute data directory before the Service exists.
  // A read failure therefore returns an error instead of a partly loaded service.
  auto state = LoadState(config.dataDir);
  if (!state) return state.error();
  auto submissions = LoadSubmissions(config.dataDir);
  if (!submissions) return submissions.error();
  return std::unique_ptr<Service>(new Service(std::move(config), std::move(*missions),
                                              std::move(*state), std::move(*submissions)));
}

Service::Service(ServiceConfig config, std::map<std::string, Mission> missions, State state,
                 std::map<std::string, Submission> submissions)
    : config_(std::move(config)),
      missions_(std::move(missions)),
      state_(std::move(state)),
      submissions_(std::move(submissions)),
      random_(std::random_device()()) {}

// The empty-token check keeps a missing or malformed header from ever matching. A token whose user
// is gone also fails. The returned pointer points into state_.users, and callers use it while
// holding mu_.
const User* Service::authenticate(const Request& request) const {
  const std::string token = bearerToken(request.authorization);
  const auto it = state_.tokens.find(token);
  if (token.empty() || it == state_.tokens.end()) return nullptr;
  const auto user = state_.users.find(it->second);
  return user == state_.users.end() ? nullptr : &user->second;
}

// Emits 16 hex digits of one draw, lowest nibble first. With prefix "ses_" the id is 20 characters
// long.
std::string Service::newId(std::string_view prefix) {
  constexpr char kHex[] = "0123456789abcdef";
  std::uint64_t bits = random_();
  std::string id(prefix);
  for (int i = 0; i < 16; ++i, bits >>= 4) id += kHex[bits & 0xF];
  return id;
}

std::string Service::issueToken(const std::string& userId) {
  // "tvk_" plus 16 digits plus 16 more from a second draw gives 36 characters. The token-to-user
  // entry lives in state_, so it persists once saved.
  std::string token = newId("tvk_") + newId("").substr(0, 16);
  state_.tokens[token] = userId;
  return token;
}

// Emails match case-insensitively, so case variants of one address are a single user, and a
// non-empty name renames that user. A new user without a name takes the text before '@', or the
// whole email when it has no '@'.
const User& Service::userFor(const std::string& email, const std::string& name) {
  for (auto& [id, user] : state_.users) {
    if (textfmt::EqualFold(user.email, email)) {
      if (!name.empty()) user.name = name;
      return user;
    }
  }
  User user{newId("usr_"), email, name.empty() ? email.substr(0, email.find('@')) : name};
  return state_.users.emplace(user.id, user).first->second;
}

base::Result<MissionBundle> Service::bundleFor(const Mission& mission) {
  // Bundles are built once per mission id and reused from memory. bundles_ is not part of state_,
  // so a restart rebuilds them. A failed build is not stored, so the next start tries again.
  if (const auto it = bundles_.find(mission.id); it != bundles_.end()) return it->second;
  auto bundle = BuildMissionBundle(mission.repoDir, config_.dataDir / "bundles");
  if (!bundle) return base::Wrap(bundle.error(), "build bundle of mission " + mission.id);
  bundles_.emplace(mission.id, *bundle);
  return bundle;
}

// A session owned by another user looks exactly like a missing one, so callers answer 404 for
// both.
Session* Service::ownedSession(const std::string& id, const User& user) {
  const auto it = state_.sessions.find(id);
  if (it == state_.sessions.end() || it->second.userId != user.id) return nullptr;
  return &it->second;
}

// Writes all of state_ after a change. If the write fails, the reply becomes a 500 with the error
// message, and the in-memory change remains.
Reply Service::saveThen(Reply reply) {
  if (auto saved = SaveState(config_.dataDir, state_); !saved) {
    return detailReply(500, saved.error().Message());
  }
  return reply;
}

// ---- login ----

Reply Service::DevLogin(const Request& request) {
  // Body parsing and validation run before mu_ is taken because they touch no shared state.
  JsonValue body;
  if (auto bad = parseBody(request, body)) return *bad;
  std::vector<FieldError> errors;
  Fields fields(body, errors, bodyLoc({}));
  // The email is trimmed after the NonBlank check, so "  a@b " is stored as "a@b".
  const std::string email(textfmt::TrimSpace(fields.text("email", Need::NonBlank)));
  const std::string name(textfmt::TrimSpace(fields.text("name", Need::Optional)));
  // The '@' check runs only when nothing else failed, so a missing email reports "field required"
  // alone.
  if (errors.empty() && email.find('@') == std::string::npos) {
    fields.fail("email", "value is not a valid email address");
  }
  if (!errors.empty()) return invalidReply(errors);

  std::lock_guard lock(mu_);
  const User& user = userFor(email, name);
  const std::string token = issueToken(user.id);
  std::string out;
  JsonWriter w(out);
  w.BeginObject();
  writeText(w, "token", token);
  writeUser(w, user);
  w.EndObject();
  return saveThen(jsonReply(200, std::move(out)));
}

Reply Service::StartCliLogin(const Request& request) {
  JsonValue body;
  // The body is parsed only to reject malformed JSON; none of its fields are read.
  if (auto bad = parseBody(request, body)) return *bad;
  std::lock_guard lock(mu_);
  // No vowels or look-alike letters: a code never spells a word or reads ambiguously.
  constexpr char kLetters[] = "BCDFGHJKLMNPQRSTVWXZ";
  DeviceLogin login;
  // The device code is "dev_" plus 32 hex digits from two draws. The user code is eight letters
  // split 4-4 by a hyphen, shaped like BCDF-GHJK.
  login.deviceCode = newId("dev_") + newId("").substr(0, 16);
  for (int i = 0; i < 8; ++i) {
    if (i == 4) login.userCode += '-';
    // sizeof counts the terminating NUL, hence the -1, so each letter is a draw modulo 20.
    login.userCode += kLetters[random_() % (sizeof kLetters - 1)];
  }
  login.status = "pending";
  login.expiresAt = timestamp(kDeviceCodeLifetimeSeconds);
  state_.deviceLogins[login.deviceCode] = login;

  std::string out;
  JsonWriter w(out);
  w.BeginObject();
  writeText(w, "device_code", login.deviceCode);
  writeText(w, "user_code", login.userCode);
  // The approval URL reuses the origin the client reached, so it names the same host the terminal
  // used.
  writeText(w, "verification_url", request.origin + "/cli/approve");
  writeText(w, "expires_at", login.expiresAt);
  w.EndObject();
  return saveThen(jsonReply(200, std::move(out)));
}

Reply Service::PollCliLogin(const Request&, const std::string& deviceCode) {
  std::lock_guard lock(mu_);
  const auto it = state_.deviceLogins.find(deviceCode);
  if (it == state_.deviceLogins.end()) return detailReply(404, "Unknown device code");
  DeviceLogin& login = it->second;
  // Expiry is applied lazily when polled, by comparing fixed-width UTC texts. An expired login
  // stays expired.
  if (login.status == "pending" && timestamp() > login.expiresAt) login.status = "expired";
  if (login.status == "pending") {
    // Only pending polls count. With auto-approve N, poll N+1 approves: N = 2 approves on the
    // third poll and N = 0 on the first.
    ++login.polls;
    if (config_.autoApproveAfter && login.polls > *config_.autoApproveAfter) {
      login.userId = userFor(kApproverEmail, kApproverName).id;
      login.token = issueToken(login.userId);
      login.status = "approved";
    }
  }
  std::string out;
  JsonWriter w(out);
  w.BeginObject();
  writeText(w, "status", login.status);
  // Only an approved login carries the token and user; pending and expired ones report their
  // status alone.
  if (login.status == "approved") {
    writeText(w, "token", login.token);
    if (const auto user = state_.users.find(login.userId); user != state_.users.end()) {
      writeUser(w, user->second);
    }
  }
  w.EndObject();
  // Saved on every poll because the count or the status may have changed.
  return saveThen(jsonReply(200, std::move(out)));
}

Reply Service::ApprovalPage(const std::string& userCode) {
  std::lock_guard lock(mu_);
  const std::string code = normalizeUserCode(userCode);
  // A linear scan over all device logins, and the first login with this code decides the page.
  for (const auto& [deviceCode, login] : state_.deviceLogins) {
    if (login.userCode != code) continue;
    if (login.status == "approved") {
      return htmlReply(200, htmlPage("Login approved", "<h1>Login approved</h1>\n<p>The code <b>" +
                                                           escapeHtml(code) +
                                                           "</b> is already approved. You can "
                                                           "close this tab.</p>"));
    }
    // The hidden field posts the normalized code back to Approve, the step that actually grants a
    // token.
    return htmlReply(
        200, htmlPage("Approve login",
                      "<h1>Approve this login?</h1>\n<p>Your terminal shows the code:</p>\n"
                      "<p style=\"font-size: 2em; letter-spacing: 0.1em\"><b>" +
                          escapeHtml(code) +
                          "</b></p>\n<p>Approve only if it matches.</p>\n"
                          "<form method=\"post\" action=\"/cli/approve\">\n"
                          "<input type=\"hidden\" name=\"code\" value=\"" +
                          escapeHtml(code) +
                          "\">\n<button type=\"submit\">Approve</button>\n</form>"));
  }
  return htmlReply(404, htmlPage("Unknown code", "<h1>Unknown code</h1>\n<p>No login is waiting "
                                                 "for this code. Start again with "
                                                 "<code>tarvik login</code>.</p>"));
}

Reply Service::Approve(const std::string& userCode) {
  std::lock_guard lock(mu_);
  const std::string code = normalizeUserCode(userCode);
  for (auto& [deviceCode, login] : state_.deviceLogins) {
    // Expired logins are passed over, so their code gets the 404 page here.
    if (login.userCode != code || login.status == "expired") continue;
    // A second approval keeps the first token and user and just shows the success page again.
    if (login.status != "approved") {
      login.userId = userFor(kApproverEmail, kApproverName).id;
      login.token = issueToken(login.userId);
      login.status = "approved";
    }
    return saveThen(htmlReply(
        200, htmlPage("Login approved", "<h1>Login approved</h1>\n<p>You can close this tab "
                                        "and return to your terminal.</p>")));
  }
  return htmlReply(404, htmlPage("Unknown code", "<h1>Unknown code</h1>\n<p>No login is waiting "
                                                 "for this code.</p>"));
}

// ---- sessions ----

Reply Service::StartSession(const Request& request) {
  // Authentication comes before the body, so a request without a valid token gets 401 even when
  // its body is malformed.
  std::lock_guard lock(mu_);
  const User* user = authenticate(request);
  if (user == nullptr) return detailReply(401, "Not authenticated");
  JsonValue body;
  if (auto bad = parseBody(request, body)) return *bad;
  std::vector<FieldError> errors;
  const StartRequest wanted = readStartRequest(body, errors);
  if (!errors.empty()) return invalidReply(errors);

  const auto mission = missions_.find(wanted.missionId);
  if (mission == missions_.end()) return detailReply(404, "Mission not found: " + wanted.missionId);
  const std::vector<std::string>& stacks = mission->second.stacks;
  // The stack error carries loc ["body","stack"] and lists the stacks this mission offers.
  if (std::find(stacks.begin(), stacks.end(), wanted.stack) == stacks.end()) {
    return invalidReply({{bodyLoc({"stack"}), "stack \"" + wanted.stack +
                                                  "\" is not offered for mission " +
                                                  wanted.missionId + "; choose one of: " +
                                                  textfmt::Join(stacks, ", ")}});
  }
  // The bundle is built or fetched from the cache while mu_ is held, so other requests wait during
  // a first build.
  auto bundle = bundleFor(mission->second);
  if (!bundle) return detailReply(500, bundle.error().Message());

  Session session;
  session.id = newId("ses_");
  session.userId = user->id;
  // The instance id joins mission, stack and six hex digits, e.g. "m1-go-3fa09c".
  session.instanceId = wanted.missionId + "-" + wanted.stack + "-" + newId("").substr(0, 6);
  session.missionId = wanted.missionId;
  session.stack = wanted.stack;
  session.level = wanted.level;
  session.skin = wanted.skin;
  session.mode = wanted.mode;
  // The session keeps the bundle's commit, path and hash, so later downloads and grading refer to
  // this exact bundle.
  session.baseCommit = bundle->commit;
  session.bundlePath = bundle->path;
  session.bundleSha256 = bundle->sha256;
  session.startedAt = timestamp();
  state_.sessions[session.id] = session;
  // A fresh pull token with prefix "ghp_dev_" is minted for this reply alone.
  return saveThen(jsonReply(200, startedJson(session, mission->second, newId("ghp_dev_"))));
}

Reply Service::GetSession(const Request& request, const std::string& sessionId) {
  std::lock_guard lock(mu_);
  const User* user = authenticate(request);
  if (user == nullptr) return detailReply(401, "Not authenticated");
  const Session* session = ownedSession(sessionId, *user);
  if (session == nullptr) return detailReply(404, "Session not found");
  const auto mission = missions_.find(session->missionId);
  if (mission == missions_.end()) return detailReply(404, "Mission not found: " + session->missionId);
  std::string out;
  JsonWriter w(out);
  w.BeginObject();
  writeSessionFields(w, *session);
  writeBriefing(w, mission->second, *session);
  w.EndObject();
  // Reading a session changes nothing, so nothing is saved.
  return jsonReply(200, std::move(out));
}

Reply Service::DownloadBundle(const Request& request, const std::string& sessionId) {
  std::lock_guard lock(mu_);
  const User* user = authenticate(request);
  if (user == nullptr) return detailReply(401, "Not authenticated");
  const Session* session = ownedSession(sessionId, *user);
  if (session == nullptr) return detailReply(404, "Session not found");
  // The whole file is read into memory and hashed, so X-Content-SHA256 matches exactly the bytes
  // sent.
  auto bytes = base::ReadFile(session->bundlePath);
  if (!bytes) return detailReply(500, "read bundle: " + bytes.error().Message());
  Reply reply;
  reply.contentType = "application/octet-stream";
  reply.headers.emplace_back("X-Content-SHA256", Sha256Hex(*bytes));
  reply.body = std::move(*bytes);
  return reply;
}

Reply Service::Ask(const Request& request, const std::string& sessionId) {
  std::lock_guard lock(mu_);
  const User* user = authenticate(request);
  if (user == nullptr) return detailReply(401, "Not authenticated");
  Session* session = ownedSession(sessionId, *user);
  if (session == nullptr) return detailReply(404, "Session not found");
  JsonValue body;
  // Ownership is checked before the body, so a foreign session gets 404 rather than a validation
  // error.
  if (auto bad = parseBody(request, body)) return *bad;
  std::vector<FieldError> errors;
  Fields fields(body, errors, bodyLoc({}));
  AskRecord ask;
  ask.question = fields.text("question", Need::NonBlank);
  ask.roleSlot = fields.text("role_slot", Need::Optional);
  ask.askedVia = fields.text("asked_via", Need::Optional);
  ask.askedBy = fields.text("asked_by", Need::Optional);
  ask.askedBySignals = fields.textList("asked_by_signals");
  const auto mission = missions_.find(session->missionId);
  if (mission == missions_.end()) return detailReply(404, "Mission not found: " + session->missionId);
  const Persona* persona = FindPersona(mission->second, ask.roleSlot);
  // An unknown slot becomes one more field error listing the mission's slots. Because that makes
  // errors non-empty, persona is never null past the check below.
  if (persona == nullptr) {
    std::vector<std::string> slots;
    for (const Persona& p : mission->second.personas) slots.push_back(p.roleSlot);
    fields.fail("role_slot", "unknown role slot \"" + ask.roleSlot +
                                 "\"; choose one of: " + textfmt::Join(slots, ", "));
  }
  if (!errors.empty()) return invalidReply(errors);

  ask.qaId = newId("qa_");
  ask.ts = timestamp();
  // The stored role slot is the persona's own, replacing what the client sent.
  ask.roleSlot = persona->roleSlot;
  ask.personaName = persona->name;
  ask.personaTitle = persona->title;
  ask.answer = AnswerQuestion(*persona, ask.question);
  session->asks.push_back(ask);
  return saveThen(jsonReply(200, askedJson(ask, session->skin)));
}

Reply Service::Hint(const Request& request, const std::string& sessionId) {
  std::lock_guard lock(mu_);
  const User* user = authenticate(request);
  if (user == nullptr) return detailReply(401, "Not authenticated");
  Session* session = ownedSession(sessionId, *user);
  if (session == nullptr) return detailReply(404, "Session not found");
  JsonValue body;
  if (auto bad = parseBody(request, body)) return *bad;
  std::vector<FieldError> errors;
  Fields fields(body, errors, bodyLoc({}));
  std::optional<std::int64_t> level = fields.integer("level", false);
  // An explicit level must be 1, 2 or 3 and need not follow earlier hints.
  if (level && (*level < 1 || *level > 3)) {
    fields.fail("level", "ensure this value is between 1 and 3");
  }
  if (!errors.empty()) return invalidReply(errors);
  const auto mission = missions_.find(session->missionId);
  if (mission == missions_.end()) return detailReply(404, "Mission not found: " + session->missionId);

  // Without a level, the next one after the highest already given is used, capped at 3. No hints
  // gives 1, hints at 1 and 2 give 3, and a hint at 3 gives 3 again.
  if (!level) {
    std::int64_t highest = 0;
    for (const HintRecord& h : session->hints) highest = std::max(highest, h.level);
    level = std::min<std::int64_t>(3, highest + 1);
  }
  const HintRecord hint{timestamp(), *level};
  session->hints.push_back(hint);

  std::string out;
  JsonWriter w(out);
  w.BeginObject();
  writeText(w, "ts", hint.ts);
  w.Key("level");
  w.Int(hint.level);
  // hint.level is 1-based, so level 1 reads hints[0].
  writeText(w, "text", mission->second.hints[static_cast<std::size_t>(hint.level - 1)]);
  w.EndObject();
  return saveThen(jsonReply(200, std::move(out)));
}

// ---- submissions ----

Reply Service::CreateSubmission(const Request& request) {
  std::lock_guard lock(mu_);
  const User* user = authenticate(request);
  if (user == nullptr) return detailReply(401, "Not authenticated");
  JsonValue body;
  if (auto bad = parseBody(request, body)) return *bad;
  std::vector<FieldError> errors;
  Submission submission = readSubmission(body, errors);
  if (!errors.empty()) return invalidReply(errors);
  const Session* session = ownedSession(submission.sessionId, *user);
  if (session == nullptr) return detailReply(404, "Session not found");
  const auto mission = missions_.find(session->missionId);
  if (mission == missions_.end()) return detailReply(404, "Mission not found: " + session->missionId);

  submission.id = newId("sub_");
  submission.jobId = newId("job_");
  submission.userId = user->id;
  submission.submittedAt = timestamp();
  // The submission is written to disk before it enters submissions_, so a failed write leaves
  // memory unchanged. state_ is untouched, so no saveThen follows.
  if (auto saved = SaveSubmission(config_.dataDir, submission); !saved) {
    return detailReply(500, saved.error().Message());
  }
  submissions_[submission.id] = submission;
  // The status is always "queued". Grading happens only when a report is requested.
  return jsonReply(200, createdJson(submission, mission->second.debriefQuestions));
}

Reply Service::SubmitDebrief(const Request& request, const std::string& submissionId) {
  std::lock_guard lock(mu_);
  const User* user = authenticate(request);
  if (user == nullptr) return detailReply(401, "Not authenticated");
  const auto found = submissions_.find(submissionId);
  // A submission owned by another user is answered as not found.
  if (found == submissions_.end() || found->second.userId != user->id) {
    return detailReply(404, "Submission not found");
  }
  JsonValue body;
  if (auto bad = parseBody(request, body)) return *bad;
  std::vector<FieldError> errors;
  Fields fields(body, errors, bodyLoc({}));
  std::vector<DebriefAnswerRecord> answers;
  // All answers of one request share this timestamp.
  const std::string ts = timestamp();
  if (const JsonValue* list = fields.objectList("answers", true)) {
    for (std::size_t i = 0; i < list->size(); ++i) {
      if (!(*list)[i].is_object()) continue;
      Fields item((*list)[i], errors, fields.at("answers", static_cast<std::int64_t>(i)));
      const std::optional<std::int64_t> number = item.integer("question_number", true);
      std::string answer = item.text("answer", Need::Required);
      // question_number must be 1 to 3, regardless of how many debrief questions the mission has.
      if (number && (*number < 1 || *number > 3)) {
        item.fail("question_number", "ensure this value is between 1 and 3");
      }
      // number is missing only when an error was recorded, so the 0 placeholder is never stored.
      answers.push_back({number.value_or(0), std::move(answer), ts});
    }
  }
  // An empty list is reported only when nothing else failed. "answers": [] alone gives "ensure
  // this value has at least 1 items".
  if (errors.empty() && answers.empty()) {
    fields.fail("answers", "ensure this value has at least 1 items");
  }
  if (!errors.empty()) return invalidReply(errors);

  // New answers are appended to earlier ones on a copy. The copy is saved first and swapped in
  // only after the write succeeds, so a failed save leaves memory as it was.
  Submission updated = found->second;
  updated.debriefAnswers.insert(updated.debriefAnswers.end(), answers.begin(), answers.end());
  if (auto saved = SaveSubmission(config_.dataDir, updated); !saved) {
    return detailReply(500, saved.error().Message());
  }
  found->second = std::move(updated);

  std::string out;
  JsonWriter w(out);
  w.BeginObject();
  writeText(w, "status", "recorded");
  writeText(w, "submission_id", submissionId);
  w.Key("answers_recorded");
  // This counts the answers from this request, not the running total.
  w.Int(static_cast<std::int64_t>(answers.size()));
  w.EndObject();
  return jsonReply(200, std::move(out));
}

Reply Service::GetReport(const Request& request, const std::string& submissionId) {
  std::lock_guard lock(mu_);
  const User* user = authenticate(request);
  if (user == nullptr) return detailReply(401, "Not authenticated");
  const auto found = submissions_.find(submissionId);
  if (found == submissions_.end() || found->second.userId != user->id) {
    return detailReply(404, "Submission not found");
  }
  const Submission& submission = found->second;
  const auto session = state_.sessions.find(submission.sessionId);
  if (session == state_.sessions.end()) return detailReply(404, "Session not found");
  const auto mission = missions_.find(session->second.missionId);
  if (mission == missions_.end()) {
    return detailReply(404, "Mission not found: " + session->second.missionId);
  }
  // The report is graded anew on every request from the stored mission, session and submission; no
  // result is kept.
  return jsonReply(200, ReportJson(GradeSubmission(mission->second, session->second, submission)));
}

void Service::RecordRequest(const std::string& method, const std::string& target,
                            const std::multimap<std::string, std::string>& headers,
                            const std::string& body) {
  // Header names are lowercased so "Content-Type" and "content-type" merge. Repeats are joined
  // with ", ", so two Accept headers "a" and "b" give "a, b". The map also sorts names, so every
  // record lists headers in the same order.
  std::map<std::string, std::string> lowered;
  for (const auto& [name, value] : headers) {
    std::string key = name;
    for (char& c : key) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    auto [it, inserted] = lowered.emplace(key, value);
    if (!inserted) it->second += ", " + value;
  }
  // The line is built before mu_ is taken, so only the file append is serialized with the
  // endpoints.
  std::string line;
  JsonWriter w(line);
  w.BeginObject();
  writeText(w, "method", method);
  writeText(w, "target", target);
  w.Key("headers");
  w.BeginObject();
  for (const auto& [name, value] : lowered) writeText(w, name, value);
  w.EndObject();
  writeText(w, "body", body);
  w.EndObject();
  // One JSON object per line lets requests.jsonl be read one record per line.
  line += '\n';
  std::lock_guard lock(mu_);
  // Best effort: the log serves tests, and a request must not fail for its sake.
  static_cast<void>(base::AppendFile(config_.dataDir / "requests.jsonl", line, fs::perms(0600)));
}

}  // namespace tarvik::devservice
