/*
 * Turns a submission into a learner report. ParsePatch reads the unified diff into per-file lists
 * of removed and inserted lines, numbered as in the old file. runChecks compares those lists with
 * the mission's planted defect and reads SOLUTION.md, all into one Checks record. Each grade*
 * function then appends attributes, findings and coaching to the report, and scoreHeadline must
 * run last because it averages the attributes already appended. ReportJson writes the finished
 * report in a fixed key order.
 */
#include "devservice/grading.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "textfmt/json.h"
#include "textfmt/text.h"

namespace tarvik::devservice {
namespace {

// Only A to Z are folded; every other byte passes through unchanged, so path and text matches
// ignore case for ASCII letters alone.
std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A final newline yields no trailing empty line and empty text yields no lines, while a blank line
// in the middle stays as an empty view. The views point into text, so they live only as long as
// the patch string does.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// "a/path" or "b/path" as git writes it; "/dev/null" stays as it is.
std::string stripSide(std::string_view path) {
  // Quotes are removed first so that a quoted "b/x" still loses its side prefix; anything after a
  // tab is cut off last.
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') {
    path = path.substr(1, path.size() - 2);
  }
  if (startsWith(path, "a/") || startsWith(path, "b/")) path.remove_prefix(2);
  if (const auto tab = path.find('\t'); tab != std::string_view::npos) path = path.substr(0, tab);
  return std::string(path);
}

// "-12,3" or "+4" into a start line and a count (1 when the count is left out).
bool parseRange(std::string_view range, std::int64_t& start, std::int64_t& count) {
  // Drops the leading '-' or '+'. At most 12 digits are accepted so the int64 cannot overflow; an
  // empty or non-digit part fails. Example: "-12,3" gives start 12 and count 3; "+4" gives start 4
  // and count 1.
  range.remove_prefix(1);
  const auto comma = range.find(',');
  auto number = [](std::string_view digits, std::int64_t& out) {
    if (digits.empty() || digits.size() > 12) return false;
    out = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    return true;
  };
  if (comma == std::string_view::npos) {
    count = 1;
    return number(range, start);
  }
  return number(range.substr(0, comma), start) && number(range.substr(comma + 1), count);
}

// Lines still expected in the current hunk. ParsePatch counts oldCount and newCount down as body
// lines arrive, and a hunk stays open while either is above zero. The new start is not kept
// because every line is numbered as in the old file.
struct Hunk {
  std::int64_t oldStart = 0, oldCount = 0, newCount = 0;
};

bool parseHunkHeader(std::string_view line, Hunk& hunk) {
  // @@ -oldStart,oldCount +newStart,newCount @@ optional section name
  const auto oldEnd = line.find(' ', 3);
  // For a line of three characters or fewer, find already returns npos, so line[3] is read only
  // when it exists.
  if (oldEnd == std::string_view::npos || line.size() < 4 || line[3] != '-') return false;
  const auto newEnd = line.find(' ', oldEnd + 1);
  if (newEnd == std::string_view::npos) return false;
  std::int64_t newStart = 0;
  // Example: "@@ -12,3 +12,4 @@ f()" gives oldEnd 8 and newEnd 14, so the old range is "-12,3" and
  // the new range "+12,4".
  return parseRange(line.substr(3, oldEnd - 3), hunk.oldStart, hunk.oldCount) &&
         line[oldEnd + 1] == '+' &&
         parseRange(line.substr(oldEnd + 1, newEnd - oldEnd - 1), newStart, hunk.newCount);
}

// The path is lower-cased first, so "Tests/" and "FooTest.java" count. The file name matches on
// "test" anywhere in it, but folders must be named exactly test, tests, __tests__ or spec:
// spec/user.rb counts, specs/user.rb does not.
bool isTestPath(std::string_view path) {
  const std::string lowered = lowerAscii(path);
  const std::filesystem::path p(lowered);
  if (p.filename().string().find("test") != std::string::npos) return true;
  for (const auto& part : p.parent_path()) {
    if (part == "test" || part == "tests" || part == "__tests__" || part == "spec") return true;
  }
  return false;
}

bool touchesLines(const FileChange& change, std::int64_t first, std::int64_t last) {
  const auto inRange = [&](std::int64_t line) { return line >= first && line <= last; };
  return std::any_of(change.removedLines.begin(), change.removedLines.end(), inRange) ||
         std::any_of(change.insertedBefore.begin(), change.insertedBefore.end(),
                     [&](std::int64_t line) { return line >= first && line <= last + 1; });
}

// A plain, case-sensitive substring search over every added line. An empty marker list returns
// false, a case that runChecks settles before it calls this.
bool addsAnyOf(const FileChange& change, const std::vector<std::string>& markers) {
  for (const std::string& text : change.addedText) {
    for (const std::string& marker : markers) {
      if (text.find(marker) != std::string::npos) return true;
    }
  }
  return false;
}

// L1 weighs 2, L2 weighs 1.5, and any other layer, L3 included, weighs 1 in the headline average.
double layerWeight(std::string_view layer) {
  if (layer == "L1") return 2;
  if (layer == "L2") return 1.5;
  return 1;
}

// Everything the grade* functions need, computed once. bugFile points into the changes vector
// given to runChecks and must not outlive it.
struct Checks {
  const FileChange* bugFile = nullptr;
  bool touchesBug = false;
  bool fixLooksRight = false;
  std::vector<std::string> testFiles;
  std::vector<std::string> otherFiles;  // neither the defect's file nor tests
  bool rootCauseNamed = false;
  bool solutionDetailed = false;
};

Checks runChecks(const Mission& mission, const std::vector<FileChange>& changes,
                 const Submission& submission) {
  Checks checks;
  for (const FileChange& change : changes) {
    // An exact, case-sensitive path match. If several parts of the patch name the defect's file,
    // the last one wins.
    if (change.path == mission.bug.file) {
      checks.bugFile = &change;
    } else if (isTestPath(change.path)) {
      checks.testFiles.push_back(change.path);
    } else {
      checks.otherFiles.push_back(change.path);
    }
  }
  if (checks.bugFile != nullptr) {
    checks.touchesBug = touchesLines(*checks.bugFile, mission.bug.firstLine, mission.bug.lastLine);
    // With no fix markers configured, touching the defect's lines is taken as a correct fix.
    checks.fixLooksRight = checks.touchesBug && (mission.bug.fixMarkers.empty() ||
                                                 addsAnyOf(*checks.bugFile, mission.bug.fixMarkers));
  }
  // A missing SOLUTION.md reads as empty, so both text checks come out false. The 150 threshold is
  // counted in bytes after trimming.
  const std::string solution =
      lowerAscii(textfmt::TrimSpace(submission.solutionMd.value_or(std::string())));
  checks.rootCauseNamed = solution.find("root cause") != std::string::npos ||
                          solution.find("root-cause") != std::string::npos;
  checks.solutionDetailed = solution.size() >= 150;
  return checks;
}

// Example: plural(1, "file") gives "1 file" and plural(0, "file") gives "0 files".
std::string plural(std::size_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

void gradeFix(const Mission& mission, const Checks& checks, LearnerReport& report) {
  // Messages name only the first line of the defect's range.
  const std::string where = mission.bug.file + " line " + std::to_string(mission.bug.firstLine);
  ReportAttribute attribute{"defect_fixed", "Defect located and fixed", "L1", 5, true, ""};
  if (checks.fixLooksRight) {
    attribute.score = 95;
    attribute.summary = "the patch fixes " + where;
    report.findings.push_back(
        {"Defect fixed", "The patch changes " + where + ", where the defect was planted.", "info"});
  } else if (checks.touchesBug) {
    attribute.score = 65;
    attribute.summary = "the patch changes " + where + ", but not in a way that fixes it";
    report.findings.push_back({"Fix looks incomplete",
                               "The patch changes " + where + ", but not in a way that fixes it.",
                               "medium"});
    report.coaching.push_back("Check your fix against the failing case before submitting: " +
                              mission.bug.file + " still gets it wrong.");
  } else {
    // The score is 30 when the defect's file was changed elsewhere and 5 when the patch never
    // reaches that file.
    attribute.score = checks.bugFile != nullptr ? 30 : 5;
    attribute.summary = "the patch leaves " + where + " unchanged";
    report.findings.push_back(
        {"Defect not fixed",
         "The patch leaves " + where + ", where the defect was planted, unchanged.", "high"});
    report.coaching.push_back(
        "Reproduce the reported problem with a failing test first; it leads you to the line "
        "that is wrong.");
  }
  report.attributes.push_back(std::move(attribute));
}

void gradeTests(const Checks& checks, LearnerReport& report) {
  // Any changed test file anywhere in the repository earns the full 90; the tests are neither run
  // nor checked against the defect.
  if (!checks.testFiles.empty()) {
    const std::string files = textfmt::Join(checks.testFiles, ", ");
    report.attributes.push_back(
        {"regression_test", "Regression test", "L1", 90, true, "tests changed in " + files});
    report.findings.push_back(
        {"Regression test added", "The patch adds or changes a test (" + files + ").", "info"});
    return;
  }
  report.attributes.push_back(
      {"regression_test", "Regression test", "L1", 20, true, "no test added or changed"});
  report.findings.push_back(
      {"No regression test",
       "No test was added or changed, so nothing guards against the defect coming back.", "medium"});
  report.coaching.push_back(
      "Write a test that fails on the original code and passes with your fix, and keep it.");
}

void gradeRootCause(const Checks& checks, LearnerReport& report) {
  // Naming the root cause together with at least 150 characters earns 85; either one alone earns
  // 45, and neither earns 15.
  if (checks.rootCauseNamed && checks.solutionDetailed) {
    report.attributes.push_back({"root_cause", "Root-cause analysis", "L2", 85, true,
                                 "SOLUTION.md explains the root cause"});
    report.findings.push_back({"Root cause explained", "SOLUTION.md explains the root cause.", "info"});
    return;
  }
  const bool partial = checks.rootCauseNamed || checks.solutionDetailed;
  report.attributes.push_back({"root_cause", "Root-cause analysis", "L2", partial ? 45.0 : 15.0,
                               true,
                               partial ? "SOLUTION.md touches on the cause only briefly"
                                       : "SOLUTION.md holds no root-cause analysis"});
  report.findings.push_back(
      {"Root cause not explained", "SOLUTION.md does not explain the root cause.", "medium"});
  report.coaching.push_back(
      "In SOLUTION.md, name the root cause: what was wrong, why it went unnoticed, and how "
      "your fix addresses it.");
}

void gradeScope(const Checks& checks, LearnerReport& report) {
  const std::size_t others = checks.otherFiles.size();
  // Up to two files outside the defect's file and the tests are allowed before the score drops
  // from 85 to 50. Test files never count against scope.
  if (others <= 2) {
    report.attributes.push_back({"change_scope", "Focused change", "L2", 85, true,
                                 plural(others, "file") + " changed beyond the defect and tests"});
    report.findings.push_back({"Focused change", "The change stays focused on the defect.", "info"});
    return;
  }
  report.attributes.push_back({"change_scope", "Focused change", "L2", 50, true,
                               plural(others, "file") + " changed beyond the defect and tests"});
  report.findings.push_back(
      {"Change is spread out",
       "The patch changes " + plural(others, "file") + " beyond the defect and its tests.",
       "medium"});
  report.coaching.push_back("Keep a fix to the defect and its test; move clean-ups to their own change.");
}

void gradeWorkflow(const Session& session, const Submission& submission, LearnerReport& report) {
  const std::size_t asks = session.asks.size();
  // This attribute is always observed: having no questions lowers it to 50 rather than leaving it
  // out.
  report.attributes.push_back({"stakeholders", "Stakeholder communication", "L3",
                               asks > 0 ? 80.0 : 50.0, true,
                               plural(asks, "question") + " asked"});
  if (asks > 0) {
    report.findings.push_back(
        {"Stakeholders consulted", "Asked " + plural(asks, "question") + " before submitting.", "info"});
  } else {
    report.coaching.push_back(
        "Ask a stakeholder (`tarvik ask`) to confirm the expected behaviour before changing code.");
  }

  if (!submission.transcripts.empty()) {
    report.attributes.push_back({"ai_collaboration", "AI collaboration", "L3", 75, true,
                                 plural(submission.transcripts.size(), "transcript") + " shared"});
    report.findings.push_back(
        {"Transcripts shared",
         plural(submission.transcripts.size(), "agent transcript") + " shared for review.", "info"});
  } else {
    // An unobserved attribute scores 0, but scoreHeadline skips it, so a missing transcript lowers
    // no average. It is listed in notObserved instead.
    report.attributes.push_back(
        {"ai_collaboration", "AI collaboration", "L3", 0, false, "no transcript shared"});
    report.notObserved.push_back({"AI collaboration", "no_transcript"});
    report.coaching.push_back(
        "Share your coding-agent transcript (`tarvik submit --transcript <file>`) so that your "
        "work with the agent can be graded.");
  }

  if (!submission.debriefAnswers.empty()) {
    // Example: one answer gives 70, two give 80, and three or more give 90.
    const double score =
        std::min(90.0, 60.0 + 10.0 * static_cast<double>(submission.debriefAnswers.size()));
    report.attributes.push_back({"reflection", "Reflection", "L3", score, true,
                                 plural(submission.debriefAnswers.size(), "debrief answer")});
  } else {
    report.attributes.push_back({"reflection", "Reflection", "L3", 0, false, "debrief not answered"});
    report.notObserved.push_back({"Reflection", "no_debrief"});
  }
}

void scoreHeadline(bool touchesBug, LearnerReport& report) {
  // Takes the weighted mean of the observed attributes, rounded to one decimal. Example: scores of
  // 95 and 90 (L1), 85 and 85 (L2), and 80, 75 and 90 (L3) give 870 / 10 = 87.0.
  double total = 0, weights = 0;
  for (const ReportAttribute& a : report.attributes) {
    if (!a.observed) continue;
    total += a.score * layerWeight(a.layer);
    weights += layerWeight(a.layer);
  }
  report.score = weights > 0 ? std::round(10 * total / weights) / 10 : 0;
  // Leaving the defect in place is the one failure no other strength makes up for.
  if (!touchesBug) {
    // capped is set whenever the defect's lines are untouched, even if the average was already at
    // or below 40.
    report.score = std::min(report.score, 40.0);
    report.capped = true;
  }
}

}  // namespace

// While a hunk is open, its body is read before any header check, so a removed line starting with
// "---" or an added one starting with "+++" is not taken for a file header. oldLine is the
// old-file number of the next body line.
std::vector<FileChange> ParsePatch(std::string_view patch) {
  std::vector<FileChange> files;
  Hunk hunk;
  std::int64_t oldLine = 0;
  std::string oldPath;
  bool sawHunk = false;  // in the current file
  for (const std::string_view line : splitLines(patch)) {
    if (!files.empty() && (hunk.oldCount > 0 || hunk.newCount > 0)) {
      FileChange& file = files.back();
      // An empty line is read as context, which covers blank context lines whose leading space has
      // been stripped.
      const char kind = line.empty() ? ' ' : line.front();
      if (kind == ' ') {
        --hunk.oldCount;
        --hunk.newCount;
        ++oldLine;
        continue;
      }
      if (kind == '-') {
        // A removed line keeps its own number and oldLine moves past it. Added lines don't advance
        // oldLine, so several insertions in a row all record the same old line.
        file.removedLines.push_back(oldLine++);
        --hunk.oldCount;
        continue;
      }
      if (kind == '+') {
        file.insertedBefore.push_back(oldLine);
        file.addedText.emplace_back(line.substr(1));
        --hunk.newCount;
        continue;
      }
      if (kind == '\\') continue;
      hunk = {};  // a hunk cut short; read the line as a header
    }
    if (startsWith(line, "diff --git ")) {
      FileChange change;
      // The path comes from the last " b/" in the line; a later +++ line replaces it.
      if (const auto b = line.rfind(" b/"); b != std::string_view::npos) {
        change.path = stripSide(line.substr(b + 1));
      }
      files.push_back(std::move(change));
      sawHunk = false;
      oldPath.clear();
    } else if (startsWith(line, "--- ")) {
      // Without diff --git lines, a --- after a hunk starts the next file, while a --- right after
      // diff --git belongs to that file. A binary part gets an entry with empty lists.
      if (files.empty() || sawHunk) {
        files.emplace_back();
        sawHunk = false;
      }
      oldPath = stripSide(line.substr(4));
    } else if (startsWith(line, "+++ ") && !files.empty()) {
      const std::string newPath = stripSide(line.substr(4));
      // A deleted file's new side is /dev/null, so the entry keeps the old path.
      files.back().path = newPath == "/dev/null" ? oldPath : newPath;
    } else if (startsWith(line, "@@ ") && !files.empty()) {
      if (parseHunkHeader(line, hunk)) {
        oldLine = hunk.oldStart;
        sawHunk = true;
      } else {
        // A header that doesn't parse closes any open hunk, so the lines after it are ignored
        // rather than counted.
        hunk = {};
      }
    }
  }
  return files;
}

LearnerReport GradeSubmission(const Mission& mission, const Session& session,
                              const Submission& submission) {
  LearnerReport report;
  report.submissionId = submission.id;
  report.instanceId = session.instanceId;
  report.mode = session.mode;
  report.nextPractice = mission.nextPractice;
  // The report stays provisional until the debrief is answered.
  report.provisional = submission.debriefAnswers.empty();

  const std::vector<FileChange> changes = ParsePatch(submission.patch);
  const Checks checks = runChecks(mission, changes, submission);
  // This call order fixes the order of attributes, findings and coaching in the report and its
  // JSON, and scoreHeadline must follow them all.
  gradeFix(mission, checks, report);
  gradeTests(checks, report);
  gradeRootCause(checks, report);
  gradeScope(checks, report);
  gradeWorkflow(session, submission, report);
  scoreHeadline(checks.touchesBug, report);
  // The default coaching appears only when no check asked for an improvement.
  if (report.coaching.empty()) {
    report.coaching.push_back("Solid work. Keep starting from a failing test.");
  }
  return report;
}

// Keys are written in a fixed order. headline is a nested object of score, capped and provisional,
// and each coaching text is wrapped as an object with a single text key.
std::string ReportJson(const LearnerReport& report) {
  std::string out;
  textfmt::JsonWriter w(out);
  const auto text = [&w](std::string_view key, std::string_view value) {
    w.Key(key);
    w.String(value);
  };
  w.BeginObject();
  text("submission_id", report.submissionId);
  text("instance_id", report.instanceId);
  text("mode", report.mode);
  w.Key("headline");
  w.BeginObject();
  w.Key("score");
  w.Number(report.score);
  w.Key("capped");
  w.Bool(report.capped);
  w.Key("provisional");
  w.Bool(report.provisional);
  w.EndObject();
  w.Key("attributes");
  w.BeginArray();
  for (const ReportAttribute& a : report.attributes) {
    w.BeginObject();
    text("id", a.id);
    text("name", a.name);
    text("layer", a.layer);
    w.Key("score");
    w.Number(a.score);
    w.Key("observed");
    w.Bool(a.observed);
    text("summary", a.summary);
    w.EndObject();
  }
  w.EndArray();
  w.Key("findings");
  w.BeginArray();
  for (const ReportFinding& f : report.findings) {
    w.BeginObject();
    text("title", f.title);
    text("claim", f.claim);
    text("severity", f.severity);
    w.EndObject();
  }
  w.EndArray();
  w.Key("not_observed");
  w.BeginArray();
  for (const ReportNotObserved& n : report.notObserved) {
    w.BeginObject();
    text("criterion", n.criterion);
    text("reason", n.reason);
    w.EndObject();
  }
  w.EndArray();
  w.Key("coaching");
  w.BeginArray();
  for (const std::string& c : report.coaching) {
    w.BeginObject();
    text("text", c);
    w.EndObject();
  }
  w.EndArray();
  text("next_practice", report.nextPractice);
  w.EndObject();
  return out;
}

}  // namespace tarvik::devservice
