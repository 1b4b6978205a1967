/*
 * Turns request records into JSON text and reads response records out of parsed JSON values. Each
 * writer calls JsonWriter in a fixed key order and nests through the other toJson overloads. The
 * submission writer first reserves an output size estimated from the growth table and the sampled
 * string estimate. Each reader goes through FieldReader, a chain that first checks the value is an
 * object, then fills one field per call and carries the first failing status to done. Nested
 * records recurse into the other fromJson overloads, so a failure deep inside a report becomes the
 * status of the outermost call.
 */
#include "api/records.h"

#include <array>

namespace tarvik::api {
namespace {

using textfmt::FindMember;

// ---- writing ----

void textField(JsonWriter& w, std::string_view key, std::string_view value) {
  w.Key(key);
  w.String(value);
}

void boolField(JsonWriter& w, std::string_view key, bool value) {
  w.Key(key);
  w.Bool(value);
}

// How many bytes a byte grows by when written inside a JSON string: quote and
// backslash gain one, the common controls one, other controls and <, > and & five.
// Non-ASCII bytes are counted as staying put, which holds for valid UTF-8.
constexpr std::array<unsigned char, 256> kGrowth = [] {
  // Entries start at zero, so every byte not set below adds nothing: letters, digits and all bytes
  // from 0x80 up. The three whitespace controls are set after the loop, which overwrites its 5
  // with 1; "a\nb<" grows by 1 + 5 = 6.
  std::array<unsigned char, 256> growth{};
  for (int c = 0; c < 0x20; ++c) growth[c] = 5;
  growth['\n'] = growth['\r'] = growth['\t'] = 1;
  growth['"'] = growth['\\'] = 1;
  growth['<'] = growth['>'] = growth['&'] = 5;
  return growth;
}();

// One full pass summing the table entry of each byte; the text say "hi", quotes included, grows by
// 2.
std::size_t growthOf(std::string_view text) {
  std::size_t growth = 0;
  for (const char c : text) growth += kGrowth[static_cast<unsigned char>(c)];
  return growth;
}

// The written size of text, estimated from evenly spread samples once the text is
// large: a patch or transcript of many megabytes is sized without a second full
// pass over it. A margin covers what the samples miss.
std::size_t estimateJsonString(std::string_view text) {
  // Texts up to 32 windows of 4096 bytes (131072 bytes) are counted exactly as size, two quotes
  // and summed growth, so "a\nb" gives 3 + 2 + 1 = 6.
  constexpr std::size_t kWindow = 4096;
  constexpr std::size_t kWindows = 32;
  if (text.size() <= kWindow * kWindows) return text.size() + 2 + growthOf(text);
  std::size_t growth = 0;
  // Past that size the stride is at least 4096, so the 32 windows never overlap and each is a full
  // 4096 bytes ending inside the text. The sample is therefore exactly the 131072 bytes the
  // per-byte rate divides by.
  const std::size_t stride = text.size() / kWindows;
  for (std::size_t i = 0; i < kWindows; ++i) growth += growthOf(text.substr(i * stride, kWindow));
  const double perByte = static_cast<double>(growth) / static_cast<double>(kWindow * kWindows);
  // For 1 MiB whose samples grow by 1310 bytes, perByte is 1310 / 131072 and the estimate is
  // 1048576 + 2 + 10480 plus the one-sixteenth margin of 65536.
  return text.size() + 2 + static_cast<std::size_t>(perByte * static_cast<double>(text.size())) +
         text.size() / 16;
}

std::size_t estimateJson(const CreateSubmissionRequest& r) {
  // Each record gets a flat 512 bytes for key names, punctuation, booleans and nulls. Short
  // identifiers count at their raw length; only the large strings go through estimateJsonString.
  constexpr std::size_t kKeysAndSmallValues = 512;
  std::size_t size = kKeysAndSmallValues + r.SessionID.size() + r.HeadCommit.size() +
                     r.CLIVersion.size() + estimateJsonString(r.Patch);
  // Optional parts add to the estimate only when present, matching the null or omitted key written
  // for them.
  if (r.SolutionMD) size += estimateJsonString(*r.SolutionMD);
  if (r.Transcripts) {
    for (const TranscriptUpload& t : *r.Transcripts) {
      size += kKeysAndSmallValues + t.Agent.size() + t.Format.size() +
              estimateJsonString(t.Content);
    }
  }
  if (r.SimActivityLog) size += kKeysAndSmallValues + estimateJsonString(r.SimActivityLog->Content);
  return size;
}

// ---- reading ----

// Reads the fields of one JSON object in turn; the first failure sticks and the
// remaining reads are skipped.
class FieldReader {
 public:
  // The starting status is the object check, so a non-object value fails before any key is looked
  // at. Each reader method writes into its out only while the status is still good. After a
  // failure the remaining fields keep what they held, and done returns that first failure, so
  // chain order decides which error a caller sees.
  FieldReader(const JsonValue& object, std::string_view what)
      : object_(object), status_(textfmt::ExpectObject(object, what)) {}

  FieldReader& text(std::string_view key, std::string& out) {
    if (status_) status_ = textfmt::ReadString(object_, key, out);
    return *this;
  }
  FieldReader& integer(std::string_view key, std::int64_t& out) {
    if (status_) status_ = textfmt::ReadInt(object_, key, out);
    return *this;
  }
  FieldReader& number(std::string_view key, double& out) {
    if (status_) status_ = textfmt::ReadDouble(object_, key, out);
    return *this;
  }
  FieldReader& boolean(std::string_view key, bool& out) {
    if (status_) status_ = textfmt::ReadBool(object_, key, out);
    return *this;
  }
  FieldReader& texts(std::string_view key, std::vector<std::string>& out) {
    if (status_) status_ = textfmt::ReadStringList(object_, key, out);
    return *this;
  }
  // A nested record that is always there; absent or null leaves it empty.
  template <class T>
  FieldReader& record(std::string_view key, T& out) {
    // Serves fields that are not optional. When FindMember finds no member, out is left as it was;
    // otherwise the matching fromJson overload decodes into it in place.
    if (!status_) return *this;
    if (const JsonValue* member = FindMember(object_, key)) status_ = fromJson(*member, out);
    return *this;
  }
  template <class T>
  FieldReader& record(std::string_view key, std::optional<T>& out) {
    // For a std::optional field, partial ordering picks this overload over the plain T one because
    // it is more specialized. ReadRecord is handed a decoder so it can fill the optional through
    // fromJson.
    if (status_) status_ = textfmt::ReadRecord(object_, key, out, decoder<T>());
    return *this;
  }
  template <class T>
  FieldReader& records(std::string_view key, std::vector<T>& out) {
    // ReadRecordList decodes each element with the same decoder as the single-record case.
    if (status_) status_ = textfmt::ReadRecordList(object_, key, out, decoder<T>());
    return *this;
  }

  base::Status done() const { return status_; }

 private:
  template <class T>
  static auto decoder() {
    return [](const JsonValue& value, T& out) { return fromJson(value, out); };
  }

  // Held by reference, so a FieldReader must not outlive the value it reads; each fromJson below
  // uses one only as a temporary within a single statement.
  const JsonValue& object_;
  base::Status status_;
};

}  // namespace

// ---- requests ----

void toJson(JsonWriter& w, const StartSessionRequest& r) {
  w.BeginObject();
  textField(w, "mission_id", r.MissionID);
  textField(w, "stack", r.Stack);
  textField(w, "level", r.Level);
  textField(w, "skin", r.Skin);
  textField(w, "mode", r.Mode);
  w.EndObject();
}

void toJson(JsonWriter& w, const AskRequest& r) {
  w.BeginObject();
  textField(w, "question", r.Question);
  // An empty RoleSlot drops the key entirely rather than sending an empty string.
  if (!r.RoleSlot.empty()) textField(w, "role_slot", r.RoleSlot);
  textField(w, "asked_via", r.AskedVia);
  textField(w, "asked_by", r.AskedBy);
  w.Key("asked_by_signals");
  // StringList receives the optional list as it is.
  w.StringList(r.AskedBySignals);
  w.EndObject();
}

void toJson(JsonWriter& w, const HintRequest& r) {
  w.BeginObject();
  // With no level this writes the empty object {}.
  if (r.Level) {
    w.Key("level");
    w.Int(*r.Level);
  }
  w.EndObject();
}

void toJson(JsonWriter& w, const TranscriptUpload& r) {
  w.BeginObject();
  textField(w, "agent", r.Agent);
  textField(w, "format", r.Format);
  boolField(w, "consent", r.Consent);
  boolField(w, "redaction_previewed", r.RedactionPreviewed);
  textField(w, "content", r.Content);
  w.EndObject();
}

void toJson(JsonWriter& w, const SimActivityLogUpload& r) {
  w.BeginObject();
  boolField(w, "consent", r.Consent);
  textField(w, "content", r.Content);
  w.EndObject();
}

void toJson(JsonWriter& w, const CreateSubmissionRequest& r) {
  // Patches and transcripts run to many megabytes: size the output once instead
  // of letting it double its way up, which would briefly hold it twice.
  w.Reserve(estimateJson(r));
  w.BeginObject();
  textField(w, "session_id", r.SessionID);
  textField(w, "head_commit", r.HeadCommit);
  textField(w, "patch", r.Patch);
  // solution_md and transcripts are always written, as null when absent, while sim_activity_log
  // below is left out altogether when absent.
  w.Key("solution_md");
  if (r.SolutionMD) {
    w.String(*r.SolutionMD);
  } else {
    w.Null();
  }
  textField(w, "cli_version", r.CLIVersion);
  w.Key("transcripts");
  if (r.Transcripts) {
    w.BeginArray();
    for (const TranscriptUpload& t : *r.Transcripts) toJson(w, t);
    w.EndArray();
  } else {
    w.Null();
  }
  if (r.SimActivityLog) {
    w.Key("sim_activity_log");
    toJson(w, *r.SimActivityLog);
  }
  w.EndObject();
}

void toJson(JsonWriter& w, const DebriefAnswer& r) {
  w.BeginObject();
  w.Key("question_number");
  w.Int(r.Number);
  textField(w, "answer", r.Answer);
  w.EndObject();
}

// ---- responses ----

base::Status fromJson(const JsonValue& v, UserInfo& r) {
  return FieldReader(v, "UserInfo")
      .text("id", r.ID)
      .text("email", r.Email)
      .text("name", r.Name)
      .done();
}

base::Status fromJson(const JsonValue& v, DevLoginResponse& r) {
  // user is a plain UserInfo here, so a missing user key leaves it default; CLIPollResponse below
  // keeps its user optional instead.
  return FieldReader(v, "DevLoginResponse").text("token", r.Token).record("user", r.User).done();
}

base::Status fromJson(const JsonValue& v, CLIStartResponse& r) {
  return FieldReader(v, "CLIStartResponse")
      .text("device_code", r.DeviceCode)
      .text("user_code", r.UserCode)
      .text("verification_url", r.VerificationURL)
      .text("expires_at", r.ExpiresAt)
      .done();
}

base::Status fromJson(const JsonValue& v, CLIPollResponse& r) {
  return FieldReader(v, "CLIPollResponse")
      .text("status", r.Status)
      .text("token", r.Token)
      .record("user", r.User)
      .done();
}

base::Status fromJson(const JsonValue& v, BundleInfo& r) {
  return FieldReader(v, "BundleInfo")
      .text("url", r.URL)
      .text("sha256", r.SHA256)
      .text("expires_at", r.ExpiresAt)
      .done();
}

base::Status fromJson(const JsonValue& v, ImagePullInfo& r) {
  return FieldReader(v, "ImagePullInfo")
      .text("registry", r.Registry)
      .text("username", r.Username)
      .text("token", r.Token)
      .text("expires_at", r.ExpiresAt)
      .text("login_command", r.LoginCommand)
      .texts("images", r.Images)
      .done();
}

base::Status fromJson(const JsonValue& v, BriefingContact& r) {
  return FieldReader(v, "BriefingContact")
      .text("role_slot", r.RoleSlot)
      .text("name", r.Name)
      .text("title", r.Title)
      .done();
}

base::Status fromJson(const JsonValue& v, Briefing& r) {
  return FieldReader(v, "Briefing")
      .text("schema_version", r.SchemaVersion)
      .text("instance_id", r.InstanceID)
      .text("skin", r.Skin)
      .text("level", r.Level)
      .text("title", r.Title)
      .text("body", r.Body)
      .text("assignment", r.Assignment)
      .text("orientation", r.Orientation)
      .record("contact", r.Contact)
      .done();
}

base::Status fromJson(const JsonValue& v, StartSessionResponse& r) {
  // bundle and image_pull are plain records that keep their defaults when absent; only briefing is
  // optional.
  return FieldReader(v, "StartSessionResponse")
      .text("session_id", r.SessionID)
      .text("instance_id", r.InstanceID)
      .text("mission_id", r.MissionID)
      .text("stack", r.Stack)
      .text("level", r.Level)
      .text("skin", r.Skin)
      .text("mode", r.Mode)
      .text("base_commit", r.BaseCommit)
      .text("started_at", r.StartedAt)
      .record("bundle", r.Bundle)
      .record("image_pull", r.ImagePull)
      .record("briefing", r.Briefing)
      .done();
}

base::Status fromJson(const JsonValue& v, SessionDetails& r) {
  return FieldReader(v, "SessionDetails").record("briefing", r.Briefing).done();
}

base::Status fromJson(const JsonValue& v, AskResponse& r) {
  return FieldReader(v, "AskResponse")
      .text("qa_id", r.QAID)
      .text("ts", r.TS)
      .text("role_slot", r.RoleSlot)
      .text("persona_name", r.PersonaName)
      .text("persona_title", r.PersonaTitle)
      .text("skin", r.Skin)
      .text("question", r.Question)
      .text("answer", r.Answer)
      .text("asked_via", r.AskedVia)
      .text("asked_by", r.AskedBy)
      .done();
}

base::Status fromJson(const JsonValue& v, HintResponse& r) {
  return FieldReader(v, "HintResponse")
      .text("ts", r.TS)
      .integer("level", r.Level)
      .text("text", r.Text)
      .done();
}

base::Status fromJson(const JsonValue& v, DebriefQuestion& r) {
  return FieldReader(v, "DebriefQuestion")
      .integer("number", r.Number)
      .text("question", r.Question)
      .done();
}

base::Status fromJson(const JsonValue& v, CreateSubmissionResponse& r) {
  return FieldReader(v, "CreateSubmissionResponse")
      .text("submission_id", r.SubmissionID)
      .text("job_id", r.JobID)
      .text("status", r.Status)
      .text("submitted_at", r.SubmittedAt)
      .records("debrief_questions", r.DebriefQuestions)
      .done();
}

base::Status fromJson(const JsonValue& v, ReportHeadline& r) {
  return FieldReader(v, "ReportHeadline")
      .number("score", r.Score)
      .boolean("capped", r.Capped)
      .boolean("provisional", r.Provisional)
      .done();
}

base::Status fromJson(const JsonValue& v, ReportAttribute& r) {
  return FieldReader(v, "ReportAttribute")
      .text("id", r.ID)
      .text("name", r.Name)
      .text("layer", r.Layer)
      .number("score", r.Score)
      .boolean("observed", r.Observed)
      .text("summary", r.Summary)
      .done();
}

base::Status fromJson(const JsonValue& v, ReportFinding& r) {
  return FieldReader(v, "ReportFinding")
      .text("title", r.Title)
      .text("claim", r.Claim)
      .text("severity", r.Severity)
      .done();
}

base::Status fromJson(const JsonValue& v, ReportNotObserved& r) {
  return FieldReader(v, "ReportNotObserved")
      .text("criterion", r.Criterion)
      .text("reason", r.Reason)
      .done();
}

base::Status fromJson(const JsonValue& v, ReportCoaching& r) {
  return FieldReader(v, "ReportCoaching").text("text", r.Text).done();
}

base::Status fromJson(const JsonValue& v, LearnerReport& r) {
  // The headline is a plain record. The four lists are decoded element by element, and one bad
  // element fails the whole report after the earlier fields have already been filled.
  return FieldReader(v, "LearnerReport")
      .text("submission_id", r.SubmissionID)
      .text("instance_id", r.InstanceID)
      .text("mode", r.Mode)
      .record("headline", r.Headline)
      .records("attributes", r.Attributes)
      .records("findings", r.Findings)
      .records("not_observed", r.NotObserved)
      .records("coaching", r.Coaching)
      .text("next_practice", r.NextPractice)
      .done();
}

}  // namespace tarvik::api
