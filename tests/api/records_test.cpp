/*
 * Tests the JSON form of the request records and the lenient decoding of the response records. Two
 * helpers route each record through its own toJson and fromJson overloads. Encoding tests compare
 * the exact text, fixing key order, escaping and the rules for when a key is left out, written as
 * null or written as an empty list. Decoding tests show that key case and unknown keys are
 * ignored, that nulls leave default values, and that a wrong type anywhere fails the whole decode.
 */
#include "api/records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tarvik::api {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// Writes one record into a fresh string through JsonWriter and returns the text.
template <class T>
std::string encode(const T& record) {
  std::string out;
  JsonWriter writer(out);
  toJson(writer, record);
  return out;
}

// Passes the record's fromJson overload to DecodeJson, so the result status covers both parsing
// and field typing.
template <class T>
base::Status decode(std::string_view text, T& out) {
  return textfmt::DecodeJson(text, out,
                             [](const JsonValue& v, T& r) { return fromJson(v, r); });
}

TEST(RequestRecords, AskWritesRoleSlotOnlyWhenSetAndSignalsAsNullOrList) {
  // An empty role slot drops its key, while absent signals are written as null; compare the client
  // test, where an empty list is written as [].
  EXPECT_EQ(encode(AskRequest{"q", "", "cli", "human", std::nullopt}),
            R"({"question":"q","asked_via":"cli","asked_by":"human","asked_by_signals":null})");
  EXPECT_EQ(
      encode(AskRequest{"q", "po", "cli", "agent",
                        std::vector<std::string>{"agent-env-var", "no-tty"}}),
      R"({"question":"q","role_slot":"po","asked_via":"cli","asked_by":"agent","asked_by_signals":["agent-env-var","no-tty"]})");
}

TEST(RequestRecords, HintWritesAnyPresentLevel) {
  // A level is written whenever it is present, including 0 and negative values; only an absent
  // level gives {}.
  EXPECT_EQ(encode(HintRequest{}), "{}");
  EXPECT_EQ(encode(HintRequest{0}), R"({"level":0})");
  EXPECT_EQ(encode(HintRequest{-3}), R"({"level":-3})");
}

TEST(RequestRecords, SubmissionKeepsKeyOrderAndAbsenceRules) {
  // An empty patch is still written as "", while absent solution_md and transcripts are written as
  // null, and an absent sim activity log is left out entirely.
  CreateSubmissionRequest bare{"s1", "abc", "", std::nullopt, "0.3.1", std::nullopt, std::nullopt};
  EXPECT_EQ(encode(bare),
            R"({"session_id":"s1","head_commit":"abc","patch":"","solution_md":null,)"
            R"("cli_version":"0.3.1","transcripts":null})");

  CreateSubmissionRequest full{
      "s1",
      "abc",
      "diff --git a/x b/x\n+\t\"<tag>\" & caf\xc3\xa9 \xff\n",
      std::string("# Solution\n"),
      "0.3.1",
      std::vector<TranscriptUpload>{{"claude-code", "jsonl", true, true, "{\"a\":1}\n"}},
      SimActivityLogUpload{true, "{}\n"}};
  EXPECT_EQ(encode(full),
            R"({"session_id":"s1","head_commit":"abc",)"
            R"("patch":"diff --git a/x b/x\n+\t\"\u003ctag\u003e\" \u0026 caf)"
            "\xc3\xa9"
            R"( \ufffd\n","solution_md":"# Solution\n","cli_version":"0.3.1",)"
            R"("transcripts":[{"agent":"claude-code","format":"jsonl","consent":true,)"
            R"("redaction_previewed":true,"content":"{\"a\":1}\n"}],)"
            R"("sim_activity_log":{"consent":true,"content":"{}\n"}})");

  CreateSubmissionRequest emptyList = bare;
  // An engaged but empty transcript list is written as [] rather than null.
  emptyList.Transcripts.emplace();
  EXPECT_THAT(encode(emptyList), ::testing::HasSubstr(R"("transcripts":[]})"));
}

TEST(RequestRecords, DebriefAnswerUsesQuestionNumberKey) {
  EXPECT_EQ(encode(DebriefAnswer{3, "because"}), R"({"question_number":3,"answer":"because"})");
}

TEST(ResponseRecords, DecodeLeniently) {
  StartSessionResponse start;
  // Key names match regardless of case (SESSION_ID, Sha256), unknown keys are skipped, and null
  // objects leave their defaults: Briefing stays absent and ImagePull is left empty.
  ASSERT_TRUE(decode(R"({"SESSION_ID":"s1","extra":{"deep":[1,2]},"bundle":{"url":"/b","Sha256":"ff"},
                         "briefing":null,"image_pull":null,"base_commit":null})",
                     start)
                  .ok());
  EXPECT_EQ(start.SessionID, "s1");
  EXPECT_EQ(start.Bundle.URL, "/b");
  EXPECT_EQ(start.Bundle.SHA256, "ff");
  EXPECT_FALSE(start.Briefing.has_value());
  EXPECT_EQ(start.ImagePull.Registry, "");
  EXPECT_TRUE(start.ImagePull.Images.empty());

  CreateSubmissionResponse submitted;
  ASSERT_TRUE(decode(R"({"submission_id":"sub","debrief_questions":[{"number":1,"question":"Why?"},null]})",
                     submitted)
                  .ok());
  ASSERT_EQ(submitted.DebriefQuestions.size(), 2u);
  EXPECT_EQ(submitted.DebriefQuestions[0].Number, 1);
  EXPECT_EQ(submitted.DebriefQuestions[0].Question, "Why?");
  // The null list element still produces an entry, and its fields are zero.
  EXPECT_EQ(submitted.DebriefQuestions[1].Number, 0);

  CLIPollResponse poll;
  ASSERT_TRUE(decode(R"({"status":"approved","user":{"id":"u1","email":"a@b.io"}})", poll).ok());
  ASSERT_TRUE(poll.User.has_value());
  EXPECT_EQ(poll.User->Email, "a@b.io");

  LearnerReport report;
  ASSERT_TRUE(decode(R"({"headline":{"score":71.5,"capped":true},
                         "attributes":[{"name":"Tests","score":3,"observed":true}],
                         "coaching":[{"text":"Smaller commits"}]})",
                     report)
                  .ok());
  EXPECT_EQ(report.Headline.Score, 71.5);
  EXPECT_TRUE(report.Headline.Capped);
  ASSERT_EQ(report.Attributes.size(), 1u);
  EXPECT_EQ(report.Attributes[0].Score, 3.0);
  ASSERT_EQ(report.Coaching.size(), 1u);
  EXPECT_EQ(report.Coaching[0].Text, "Smaller commits");
}

TEST(ResponseRecords, WrongTypesFailTheWholeDecode) {
  struct Case {
    const char* name;
    const char* json;
  };
  // A fractional or exponent form for an integer, a number where text is expected, and a top-level
  // list each reject the whole record.
  const Case cases[] = {
      {"integer written with a fraction", R"({"level":2.0})"},
      {"integer with exponent", R"({"level":2e0})"},
      {"text as number", R"({"text":5})"},
      {"top level list", R"([])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HintResponse hint;
    EXPECT_FALSE(decode(c.json, hint).ok());
  }

  StartSessionResponse start;
  // A wrong type nested inside an object or a list fails the decode just as one at the top level
  // does.
  EXPECT_FALSE(decode(R"({"bundle":"x"})", start).ok());
  StartSessionResponse images;
  EXPECT_FALSE(decode(R"({"image_pull":{"images":[1]}})", images).ok());
}

TEST(ResponseRecords, BriefingContactIsOptional) {
  SessionDetails details;
  ASSERT_TRUE(decode(R"({"briefing":{"title":"T","orientation":"O",
                         "contact":{"role_slot":"po","name":"Mia","title":"PO"}}})",
                     details)
                  .ok());
  ASSERT_TRUE(details.Briefing.has_value());
  EXPECT_EQ(details.Briefing->Orientation, "O");
  ASSERT_TRUE(details.Briefing->Contact.has_value());
  EXPECT_EQ(details.Briefing->Contact->Name, "Mia");

  SessionDetails bare;
  ASSERT_TRUE(decode(R"({"briefing":{"title":"T"}})", bare).ok());
  // Without a contact object, Contact stays absent while the rest of the briefing still decodes.
  EXPECT_FALSE(bare.Briefing->Contact.has_value());
}

}  // namespace
}  // namespace tarvik::api
