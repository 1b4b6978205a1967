/*
 * Tests renderReport, which writes a LearnerReport as text, and webBaseURL, which picks the base
 * for the web link. The render helper captures the output for a given web base, and attribute
 * builds a ReportAttribute whose id is its name with id- in front. The tests pin the section order
 * and the skill table, sorted by layer with L1 to L3 mapped to group labels. They also pin score
 * rounding and marks, the split of findings into passed and costly ones, the wording for
 * unobserved skills, and when the link line appears.
 */
#include "commands/report/report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace tarvik::commands::report {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Takes the report by value because renderReport sorts the attributes of the report it is given,
// so the caller's report stays unsorted.
std::string render(api::LearnerReport report, const std::string& webBase = "") {
  std::ostringstream out;
  renderReport(out, report, webBase);
  return out.str();
}

api::ReportAttribute attribute(std::string name, std::string layer, double score,
                               bool observed = true, std::string summary = "s") {
  return {"id-" + name, std::move(name), std::move(layer), score, observed, std::move(summary)};
}

TEST(RenderReport, WritesEverySectionInOrder) {
  api::LearnerReport report;
  report.SubmissionID = "SUB1";
  report.InstanceID = "inst-7";
  report.Mode = "practice";
  report.Headline = {84.5, false, false};
  report.Attributes = {
      attribute("Review habits", "L3", 70, true, "commit history"),
      attribute("Correctness", "L1", 85.5, true, "hidden tests"),
      attribute("Context use", "L2", 90, false, "transcript"),
  };
  report.NotObserved = {{"Agent steering", "no_transcript"}, {"Test runs", "tests_not_run"}};
  report.Findings = {{"Tests", "all hidden tests pass", "info"},
                     {"Secrets", "a token was committed", "high"},
                     {"Lint", "linter clean", "info"}};
  report.Coaching = {{"Write the failing test first."}, {"Keep commits small."}};
  report.NextPractice = "cache-invalidation-2";

  // Each table column is padded to its widest cell plus two blanks. For example, Review habits is
  // 13 characters, so the first column is 15 wide; the last column is not padded. Scores print as
  // rounded integers, with 85.5 giving 86 and 84.5 giving 84, or as n/o when not observed.
  // Findings of severity info are only counted, while the others are listed. The link line joins
  // the web base with the submission id.
  EXPECT_EQ(render(report, "https://app.example.com"),
            "Report for submission SUB1\n"
            "inst-7 \u00b7 practice mode\n"
            "\n"
            "Score: 84/100\n"
            "\n"
            "SKILL          GROUP                  SCORE  BASED ON\n"
            "Correctness    Outcome                86     hidden tests\n"
            "Context use    Engineering context    n/o    transcript\n"
            "Review habits  Workflow & governance  70     commit history\n"
            "\n"
            "Not observed (not counted against you):\n"
            "  - Agent steering: no agent transcript was shared\n"
            "  - Test runs: tests not run\n"
            "\n"
            "What cost you points:\n"
            "  ! [high] a token was committed\n"
            "\n"
            "What went well: 2 passed checks and tests (see the full report).\n"
            "\n"
            "Coaching:\n"
            "  - Write the failing test first.\n"
            "  - Keep commits small.\n"
            "\n"
            "Next: cache-invalidation-2\n"
            "\n"
            "Full report with evidence: https://app.example.com/submissions/SUB1/report\n"
            "Raw JSON: tarvik report SUB1 --json\n");
}

// With no instance id there is no instance line. Every optional section is left out, but the score
// line, the table header and the raw JSON line remain. An empty table pads each header to its own
// width plus two.
TEST(RenderReport, EmptyReportKeepsHeaderRowAndRawJsonLine) {
  api::LearnerReport report;
  report.SubmissionID = "SUB1";
  EXPECT_EQ(render(report),
            "Report for submission SUB1\n"
            "\n"
            "Score: 0/100\n"
            "\n"
            "SKILL  GROUP  SCORE  BASED ON\n"
            "\n"
            "Raw JSON: tarvik report SUB1 --json\n");
}

// The sort is stable and by layer text. An empty layer comes first, and L10 sorts before L2
// because the comparison is by characters. Equal layers keep their input order, so b stays before
// d. A layer outside L1 to L3, such as L10 or an empty one, gets an empty group cell.
TEST(RenderReport, SortsAttributesStablyByLayerInPlace) {
  api::LearnerReport report;
  report.Attributes = {attribute("a", "L3", 1), attribute("b", "L1", 2), attribute("c", "L2", 3),
                       attribute("d", "L1", 4), attribute("e", "", 5),   attribute("f", "L10", 6)};
  std::ostringstream out;
  renderReport(out, report, "");
  std::vector<std::string> order;
  for (const api::ReportAttribute& a : report.Attributes) order.push_back(a.Name);
  EXPECT_THAT(order, ElementsAre("e", "b", "d", "f", "c", "a"));
  EXPECT_THAT(out.str(), HasSubstr("SKILL  GROUP                  SCORE  BASED ON\n"
                                   "e                             5      s\n"
                                   "b      Outcome                2      s\n"
                                   "d      Outcome                4      s\n"
                                   "f                             6      s\n"
                                   "c      Engineering context    3      s\n"
                                   "a      Workflow & governance  1      s\n"));
}

TEST(RenderReport, ScoreLineRoundsHalvesToEvenAndAddsMarks) {
  struct Case {
    double score;
    bool capped;
    bool provisional;
    const char* line;
  };
  const Case cases[] = {
      {72.5, true, true, "Score: 72/100 (capped: a critical invariant was broken) (provisional)"},
      {85.5, false, false, "Score: 86/100"},
      {99.49, true, false, "Score: 99/100 (capped: a critical invariant was broken)"},
      {0.5, false, true, "Score: 0/100 (provisional)"},
      {100, false, false, "Score: 100/100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    api::LearnerReport report;
    report.Headline = {c.score, c.capped, c.provisional};
    EXPECT_THAT(render(report), HasSubstr("\n\n" + std::string(c.line) + "\n\nSKILL"));
  }
}

// The single row sets the widths: the skill column is 7 (SKILL plus two), the group column 9, and
// the score column 7, so n/o is followed by four blanks.
TEST(RenderReport, UnobservedScoresShowAsNotObserved) {
  api::LearnerReport report;
  report.Attributes = {attribute("x", "L1", 90, false)};
  EXPECT_THAT(render(report), HasSubstr("\nx      Outcome  n/o    s\n"));
}

// The instance line is written even when the mode is empty, which leaves two blanks before the
// word mode.
TEST(RenderReport, InstanceLineKeepsEmptyMode) {
  api::LearnerReport report;
  report.SubmissionID = "S";
  report.InstanceID = "inst";
  EXPECT_THAT(render(report), HasSubstr("Report for submission S\ninst \u00b7  mode\n\n"));
}

// Only the exact lowercase severity info counts as passed. INFO, low, and an empty severity are
// listed as costs, with the severity shown in brackets as written.
TEST(RenderReport, FindingsCountOnlyExactInfoAsPassed) {
  struct Case {
    const char* name;
    std::vector<api::ReportFinding> findings;
    const char* tail;
  };
  const Case cases[] = {
      {"all info",
       {{"t", "a", "info"}, {"t", "b", "info"}},
       "SKILL  GROUP  SCORE  BASED ON\n"
       "\nWhat went well: 2 passed checks and tests (see the full report).\n\nRaw JSON"},
      {"upper-case INFO costs",
       {{"title", "claim one", "INFO"}, {"t", "claim two", "low"}},
       "SKILL  GROUP  SCORE  BASED ON\n"
       "\nWhat cost you points:\n  ! [INFO] claim one\n  ! [low] claim two\n\nRaw JSON"},
      {"empty severity costs",
       {{"t", "c", ""}},
       "SKILL  GROUP  SCORE  BASED ON\n\nWhat cost you points:\n  ! [] c\n\nRaw JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    api::LearnerReport report;
    report.Findings = c.findings;
    EXPECT_THAT(render(report), HasSubstr(c.tail));
  }
}

TEST(RenderReport, NotObservedReasonsUseTheTableElseBlanksForUnderscores) {
  api::LearnerReport report;
  // no_transcript gets a full sentence and tests_not_run reads as tests not run. Another reason
  // prints with underscores turned into blanks, so plain stays plain. An empty reason leaves
  // nothing after the colon.
  report.NotObserved = {{"A", "no_transcript"}, {"B", "tests_not_run"}, {"C", ""}, {"D", "plain"}};
  EXPECT_THAT(render(report), HasSubstr("\n\nNot observed (not counted against you):\n"
                                        "  - A: no agent transcript was shared\n"
                                        "  - B: tests not run\n"
                                        "  - C: \n"
                                        "  - D: plain\n\nRaw JSON"));
}

TEST(RenderReport, LinkLineOnlyWithAWebBase) {
  api::LearnerReport report;
  report.SubmissionID = "SUB1";
  EXPECT_THAT(render(report, "http://localhost:3000"),
              HasSubstr("\n\nFull report with evidence: "
                        "http://localhost:3000/submissions/SUB1/report\n"
                        "Raw JSON: tarvik report SUB1 --json\n"));
  // The web base is joined as given, so a trailing slash produces a double slash in the link.
  EXPECT_THAT(render(report, "https://w/"),
              HasSubstr("Full report with evidence: https://w//submissions/SUB1/report\n"));
  // An empty web base drops the link line entirely.
  EXPECT_THAT(render(report, ""), Not(HasSubstr("Full report")));
}

TEST(WebBaseURL, PrefersEnvironmentThenConfigurationThenLocalService) {
  struct Case {
    const char* name;
    const char* apiUrl;
    const char* webUrl;
    const char* env;
    const char* want;
  };
  const Case cases[] = {
      {"environment without trailing slashes", "http://127.0.0.1:8000", "https://cfg/",
       "https://web.example//", "https://web.example"},
      {"environment of slashes only", "https://api", "", "///", ""},
      {"configured web URL kept as stored", "http://127.0.0.1:8000", "https://cfg/", "",
       "https://cfg/"},
      {"local API by address", "http://127.0.0.1:8000", "", "", "http://localhost:3000"},
      {"local API by name", "https://localhost", "", "", "http://localhost:3000"},
      {"local API with path", "http://localhost:8000/base/", "", "", "http://localhost:3000"},
      {"IPv6 loopback is not one of the two names", "http://[::1]:8000", "", "", ""},
      {"host name in another case", "http://LOCALHOST:8000", "", "", ""},
      {"remote API", "https://api.example.com", "", "", ""},
      {"API URL that does not parse", "http://127.0.0.1:port", "", "", ""},
      {"empty everything", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(webBaseURL(c.apiUrl, c.webUrl, c.env), c.want);
  }
}

}  // namespace
}  // namespace tarvik::commands::report
