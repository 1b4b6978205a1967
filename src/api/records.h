/*
 * Declares the wire records and their toJson and fromJson overloads. Field types encode how a key
 * travels. On a request, std::optional separates a null or omitted key from an empty value; on a
 * response, it separates an absent nested record from one whose fields are all empty. Nested
 * response records that are not optional, such as a started session's bundle, are always present
 * after a decode and keep their defaults when the key is missing. The readers call fromJson by
 * unqualified name, so every nested response record needs its own overload declared here.
 */
#pragma once
// The JSON records that cross the wire to the training service. Request records
// are written with toJson in declared key order; response records are read
// leniently with fromJson (unknown keys ignored, absent or null keys leave fields
// empty, a value of the wrong JSON type fails the decode).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "textfmt/json.h"

namespace tarvik::api {

using textfmt::JsonValue;
using textfmt::JsonWriter;

// ---- requests ----

struct StartSessionRequest {
  // Written as the keys mission_id, stack, level, skin and mode, in that order.
  std::string MissionID, Stack, Level, Skin, Mode;
};

struct AskRequest {
  std::string Question;
  std::string RoleSlot;  // omitted when empty
  std::string AskedVia;
  std::string AskedBy;
  std::optional<std::vector<std::string>> AskedBySignals;  // null when absent
};

struct HintRequest {
  std::optional<std::int64_t> Level;  // omitted when absent
};

// Both flags are always sent as JSON booleans, false unless set.
struct TranscriptUpload {
  std::string Agent, Format;
  bool Consent = false;
  bool RedactionPreviewed = false;
  std::string Content;
};

struct SimActivityLogUpload {
  bool Consent = false;
  std::string Content;
};

// Patch and transcript contents may run to many megabytes; the writer sizes its output from these
// fields before writing any of them.
struct CreateSubmissionRequest {
  std::string SessionID, HeadCommit, Patch;
  std::optional<std::string> SolutionMD;  // null when absent
  std::string CLIVersion;
  std::optional<std::vector<TranscriptUpload>> Transcripts;  // null when absent
  std::optional<SimActivityLogUpload> SimActivityLog;        // omitted when absent
};

struct DebriefAnswer {
  std::int64_t Number = 0;  // key "question_number"
  std::string Answer;
};

void toJson(JsonWriter& w, const StartSessionRequest& r);
void toJson(JsonWriter& w, const AskRequest& r);
void toJson(JsonWriter& w, const HintRequest& r);
void toJson(JsonWriter& w, const TranscriptUpload& r);
void toJson(JsonWriter& w, const SimActivityLogUpload& r);
void toJson(JsonWriter& w, const CreateSubmissionRequest& r);
void toJson(JsonWriter& w, const DebriefAnswer& r);

// ---- responses ----

struct UserInfo {
  std::string ID, Email, Name;
};

struct DevLoginResponse {
  std::string Token;
  UserInfo User;
};

struct CLIStartResponse {
  std::string DeviceCode, UserCode, VerificationURL, ExpiresAt;
};

struct CLIPollResponse {
  std::string Status, Token;
  // Optional, so a poll answer without a user stays distinct from one carrying an empty user.
  std::optional<UserInfo> User;
};

struct BundleInfo {
  std::string URL, SHA256, ExpiresAt;
};

struct ImagePullInfo {
  std::string Registry, Username, Token, ExpiresAt, LoginCommand;
  std::vector<std::string> Images;
};

struct BriefingContact {
  std::string RoleSlot, Name, Title;
};

struct Briefing {
  std::string SchemaVersion, InstanceID, Skin, Level, Title, Body, Assignment;
  std::string Orientation;                 // omitted when empty
  std::optional<BriefingContact> Contact;  // omitted when absent
};

struct StartSessionResponse {
  std::string SessionID, InstanceID, MissionID, Stack, Level, Skin, Mode, BaseCommit, StartedAt;
  // Plain members: a response lacking bundle or image_pull still decodes, leaving these at their
  // defaults.
  BundleInfo Bundle;
  ImagePullInfo ImagePull;
  // Qualified as api::Briefing because a member of the same name would otherwise change what
  // Briefing means inside the struct.
  std::optional<api::Briefing> Briefing;
};

struct SessionDetails {
  std::optional<api::Briefing> Briefing;
};

struct AskResponse {
  std::string QAID, TS, RoleSlot, PersonaName, PersonaTitle, Skin, Question, Answer, AskedVia,
      AskedBy;
};

struct HintResponse {
  std::string TS;
  // Read as a JSON integer into 64 bits.
  std::int64_t Level = 0;
  std::string Text;
};

struct DebriefQuestion {
  std::int64_t Number = 0;
  std::string Question;
};

struct CreateSubmissionResponse {
  std::string SubmissionID, JobID, Status, SubmittedAt;
  std::vector<DebriefQuestion> DebriefQuestions;
};

struct ReportHeadline {
  // Read as a JSON number into a double; zero when the key is absent.
  double Score = 0;
  bool Capped = false;
  bool Provisional = false;
};

struct ReportAttribute {
  std::string ID, Name, Layer;
  double Score = 0;
  bool Observed = false;
  std::string Summary;
};

struct ReportFinding {
  std::string Title, Claim, Severity;
};

struct ReportNotObserved {
  std::string Criterion, Reason;
};

struct ReportCoaching {
  std::string Text;
};

struct LearnerReport {
  std::string SubmissionID, InstanceID, Mode;
  // Always present after a decode, unlike the optional briefing of a session; the lists below stay
  // empty when their keys are absent.
  ReportHeadline Headline;
  std::vector<ReportAttribute> Attributes;
  std::vector<ReportFinding> Findings;
  std::vector<ReportNotObserved> NotObserved;
  std::vector<ReportCoaching> Coaching;
  std::string NextPractice;
};

// Each fromJson fails unless value is an object (callers handle a top-level null).
base::Status fromJson(const JsonValue& v, UserInfo& r);
base::Status fromJson(const JsonValue& v, DevLoginResponse& r);
base::Status fromJson(const JsonValue& v, CLIStartResponse& r);
base::Status fromJson(const JsonValue& v, CLIPollResponse& r);
base::Status fromJson(const JsonValue& v, BundleInfo& r);
base::Status fromJson(const JsonValue& v, ImagePullInfo& r);
base::Status fromJson(const JsonValue& v, BriefingContact& r);
base::Status fromJson(const JsonValue& v, Briefing& r);
base::Status fromJson(const JsonValue& v, StartSessionResponse& r);
base::Status fromJson(const JsonValue& v, SessionDetails& r);
base::Status fromJson(const JsonValue& v, AskResponse& r);
base::Status fromJson(const JsonValue& v, HintResponse& r);
base::Status fromJson(const JsonValue& v, DebriefQuestion& r);
base::Status fromJson(const JsonValue& v, CreateSubmissionResponse& r);
base::Status fromJson(const JsonValue& v, ReportHeadline& r);
base::Status fromJson(const JsonValue& v, ReportAttribute& r);
base::Status fromJson(const JsonValue& v, ReportFinding& r);
base::Status fromJson(const JsonValue& v, ReportNotObserved& r);
base::Status fromJson(const JsonValue& v, ReportCoaching& r);
base::Status fromJson(const JsonValue& v, LearnerReport& r);

}  // namespace tarvik::api
