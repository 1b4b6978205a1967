/*
 * Tests the grader that reads a learner's unified diff and scores it against a mission's planted
 * bug. ParsePatch turns the diff into per-file changes keyed by old-file line numbers.
 * GradeSubmission combines those with the mission, session and submission into a LearnerReport of
 * attributes, findings and not-observed notes, and ReportJson serialises that report. The grade
 * helper sets only the counts of asks, transcripts and debrief answers, so tests vary just the
 * patch, the solution text and those counts.
 */
#include "devservice/grading.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "textfmt/json.h"

namespace tarvik::devservice {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ParsePatch, NumbersChangesByTheOldFile) {
  const char* patch = R"(diff --git a/pkg/a.py b/pkg/a.py
index 1111111..2222222 100644
--- a/pkg/a.py
+++ b/pkg/a.py
@@ -5,7 +5,8 @@ def f():
     one
     two
     three
-    old line eight
+    new line eight
+    extra line
 
--- not a header but a removed line starting with two dashes
 tail
diff --git a/tests/test_new.py b/tests/test_new.py
new file mode 100644
index 0000000..3333333
--- /dev/null
+++ b/tests/test_new.py
@@ -0,0 +1,2 @@
+import unittest
+# more
diff --git a/gone.txt b/gone.txt
deleted file mode 100644
--- a/gone.txt
+++ /dev/null
@@ -1 +0,0 @@
-bye
diff --git a/logo.png b/logo.png
GIT binary patch
literal 3
Kcmb=b

)";
  const std::vector<FileChange> files = ParsePatch(patch);
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0].path, "pkg/a.py");
  EXPECT_THAT(files[0].removedLines, ElementsAre(8, 10));
  EXPECT_THAT(files[0].insertedBefore, ElementsAre(9, 9));
  EXPECT_THAT(files[0].addedText, ElementsAre("    new line eight", "    extra line"));
  EXPECT_EQ(files[1].path, "tests/test_new.py");
  EXPECT_THAT(files[1].insertedBefore, ElementsAre(0, 0));
  EXPECT_EQ(files[2].path, "gone.txt");
  EXPECT_THAT(files[2].removedLines, ElementsAre(1));
  EXPECT_EQ(files[3].path, "logo.png");
  EXPECT_THAT(files[3].removedLines, IsEmpty());
}

// Text with no file headers yields nothing. A hunk header whose counts do not parse is skipped,
// while its file is still listed.
TEST(ParsePatch, SkipsWhatIsNotADiff) {
  EXPECT_THAT(ParsePatch(""), IsEmpty());
  EXPECT_THAT(ParsePatch("just some words\n@@ broken @@\n"), IsEmpty());
  const std::vector<FileChange> files = ParsePatch("--- a/x\n+++ b/x\n@@ -1,zz +1 @@\n-a\n+b\n");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_THAT(files[0].removedLines, IsEmpty());
}

Mission sampleMission() {
  Mission m;
  m.id = "m001";
  m.bug = {"lib/calc.py", 8, 8, "return (a + b - 1) // b", {"b - 1"}};
  m.nextPractice = "more practice";
  return m;
}

constexpr const char* kFix = R"(diff --git a/lib/calc.py b/lib/calc.py
--- a/lib/calc.py
+++ b/lib/calc.py
@@ -7,3 +7,3 @@
     x = 1
-    return a // b
+    return (a + b - 1) // b
 
)";

// Touches only a test file; it is added to kFix to earn the regression-test attribute.
constexpr const char* kTest = R"(diff --git a/tests/test_calc.py b/tests/test_calc.py
--- a/tests/test_calc.py
+++ b/tests/test_calc.py
@@ -1,1 +1,2 @@
 import unittest
+# partial page
)";

constexpr const char* kElsewhere = R"(diff --git a/lib/calc.py b/lib/calc.py
--- a/lib/calc.py
+++ b/lib/calc.py
@@ -1,2 +1,2 @@
-"""Old docstring."""
+"""New docstring."""
 
)";

constexpr const char* kRootCause =
    "# Solution\n\nRoot cause: the page count used floor division, so a partial last page was "
    "never counted and the last orders could not be reached. The fix rounds up instead.";

struct Outcome {
  LearnerReport report;
  const ReportAttribute* attribute(std::string_view id) const {
    for (const ReportAttribute& a : report.attributes) {
      if (a.id == id) return &a;
    }
    return nullptr;
  }
  std::vector<std::string> severities() const {
    std::vector<std::string> out;
    for (const ReportFinding& f : report.findings) out.push_back(f.severity);
    return out;
  }
};

// Transcripts, asks and debrief answers are only resized, so they count but hold default content.
Outcome grade(const std::string& patch, const std::string& solution, int transcripts,
              int asks = 0, int debriefAnswers = 0) {
  Session session;
  session.instanceId = "m001-python-abc";
  session.mode = "practice";
  session.asks.resize(static_cast<std::size_t>(asks));
  Submission submission;
  submission.id = "sub_1";
  submission.patch = patch;
  submission.solutionMd = solution;
  submission.transcripts.resize(static_cast<std::size_t>(transcripts));
  submission.debriefAnswers.resize(static_cast<std::size_t>(debriefAnswers));
  return {GradeSubmission(sampleMission(), session, submission)};
}

// Fix, test, root-cause text, a transcript, asks and debrief answers together give high attribute
// scores, only info findings and a headline above 80.
TEST(GradeSubmission, RewardsAFixWithTestAndRootCause) {
  const Outcome o = grade(std::string(kFix) + kTest, kRootCause, 1, 2, 3);
  EXPECT_EQ(o.attribute("defect_fixed")->score, 95);
  EXPECT_EQ(o.attribute("regression_test")->score, 90);
  EXPECT_EQ(o.attribute("root_cause")->score, 85);
  EXPECT_TRUE(o.attribute("ai_collaboration")->observed);
  EXPECT_THAT(o.report.notObserved, IsEmpty());
  EXPECT_THAT(o.severities(), ::testing::Each("info"));
  EXPECT_FALSE(o.report.capped);
  EXPECT_FALSE(o.report.provisional);
  EXPECT_GT(o.report.score, 80);
}

// Missing the planted line caps the headline at 40 or less and puts a high-severity finding first;
// this report is also marked provisional.
TEST(GradeSubmission, CapsAPatchThatLeavesTheDefect) {
  const Outcome o = grade(kElsewhere, "# Solution\n\nI changed a docstring.", 0);
  EXPECT_TRUE(o.report.capped);
  EXPECT_LE(o.report.score, 40);
  EXPECT_EQ(o.report.findings.front().title, "Defect not fixed");
  EXPECT_EQ(o.report.findings.front().severity, "high");
  EXPECT_EQ(o.report.findings.front().claim,
            "The patch leaves lib/calc.py line 8, where the defect was planted, unchanged.");
  EXPECT_EQ(o.attribute("regression_test")->score, 20);
  EXPECT_EQ(o.attribute("root_cause")->score, 15);
  EXPECT_TRUE(o.report.provisional);
}

// With no transcripts and no debrief answers, two not-observed entries come back in order, with AI
// collaboration first.
TEST(GradeSubmission, MarksMissingTranscriptsAndDebriefAsNotObserved) {
  const Outcome o = grade(kFix, kRootCause, 0);
  ASSERT_EQ(o.report.notObserved.size(), 2u);
  EXPECT_EQ(o.report.notObserved[0].criterion, "AI collaboration");
  EXPECT_EQ(o.report.notObserved[0].reason, "no_transcript");
  EXPECT_EQ(o.report.notObserved[1].reason, "no_debrief");
  EXPECT_FALSE(o.attribute("ai_collaboration")->observed);
  // What was not observed does not count against the headline.
  EXPECT_EQ(o.report.score, grade(kFix, kRootCause, 0, 0, 0).report.score);
}

TEST(GradeSubmission, TellsTouchingTheDefectFromFixingIt) {
  const std::string wrongFix = R"(diff --git a/lib/calc.py b/lib/calc.py
--- a/lib/calc.py
+++ b/lib/calc.py
@@ -8,1 +8,1 @@
-    return a // b
+    return a // b + 1
)";
  const Outcome o = grade(wrongFix, kRootCause, 0);
  EXPECT_EQ(o.attribute("defect_fixed")->score, 65);
  EXPECT_FALSE(o.report.capped);
  EXPECT_EQ(o.report.findings.front().severity, "medium");
}

// Keys come out in a fixed order with no spaces. The score is written as a number, <, > and & are
// escaped, and observed is written as given.
TEST(ReportJson, WritesTheReportRecord) {
  LearnerReport report;
  report.submissionId = "sub_1";
  report.instanceId = "i";
  report.mode = "practice";
  report.score = 72.5;
  report.provisional = true;
  report.attributes.push_back({"a", "A & B", "L1", 80, false, "s"});
  report.findings.push_back({"t", "c", "info"});
  report.notObserved.push_back({"AI collaboration", "no_transcript"});
  report.coaching.push_back("do <this>");
  report.nextPractice = "next";
  EXPECT_EQ(ReportJson(report),
            R"({"submission_id":"sub_1","instance_id":"i","mode":"practice",)"
            R"("headline":{"score":72.5,"capped":false,"provisional":true},)"
            R"("attributes":[{"id":"a","name":"A \u0026 B","layer":"L1","score":80,"observed":false,"summary":"s"}],)"
            R"("findings":[{"title":"t","claim":"c","severity":"info"}],)"
            R"("not_observed":[{"criterion":"AI collaboration","reason":"no_transcript"}],)"
            R"("coaching":[{"text":"do \u003cthis\u003e"}],"next_practice":"next"})");
}

}  // namespace
}  // namespace tarvik::devservice
