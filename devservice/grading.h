#pragma once
// Grading as the stand-in does it: a few observable checks on a submission (does
// the patch change the planted defect, does it touch a test, does SOLUTION.md
// explain the root cause, were transcripts shared, was the debrief answered),
// turned into the learner report the client prints.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devservice/mission.h"
#include "devservice/state.h"

namespace tarvik::devservice {

/// One file of a unified diff and the lines it changes, numbered as in the old
/// file: removed lines by their own number, added lines by the number of the old
/// line they were inserted before.
struct FileChange {
  std::string path;  // the new path; the old one for a deleted file
  std::vector<std::int64_t> removedLines;
  std::vector<std::int64_t> insertedBefore;
  std::vector<std::string> addedText;
};

/// The files of a `git diff` patch in order; binary and malformed parts are
/// skipped rather than rejected.
std::vector<FileChange> ParsePatch(std::string_view patch);

struct ReportAttribute {
  std::string id, name, layer;
  double score = 0;
  bool observed = true;
  std::string summary;
};

struct ReportFinding {
  std::string title, claim, severity;
};

struct ReportNotObserved {
  std::string criterion, reason;
};

struct LearnerReport {
  std::string submissionId, instanceId, mode;
  double score = 0;
  bool capped = false, provisional = false;
  std::vector<ReportAttribute> attributes;
  std::vector<ReportFinding> findings;
  std::vector<ReportNotObserved> notObserved;
  std::vector<std::string> coaching;
  std::string nextPractice;
};

/// The report for a submission to a session of mission.
LearnerReport GradeSubmission(const Mission& mission, const Session& session,
                              const Submission& submission);

/// The report as the service sends it: a JSON object with the keys submission_id,
/// instance_id, mode, headline, attributes, findings, not_observed, coaching and
/// next_practice.
std::string ReportJson(const LearnerReport& report);

}  // namespace tarvik::devservice
