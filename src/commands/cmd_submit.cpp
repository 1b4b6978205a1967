#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/records.h"
#include "base/files.h"
#include "base/version.h"
#include "commands/commands.h"
#include "commands/common.h"
#include "config/session_state.h"
#include "config/user_config.h"
#include "flags/command_flags.h"
#include "redact/transcripts.h"
#include "textfmt/text.h"
#include "workspace/git.h"
#include "workspace/init.h"

namespace tarvik::commands {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kActivityLogName = ".tarvik/sim-activity.jsonl";

bool isBlank(std::string_view text) { return textfmt::TrimSpace(text).empty(); }

// The non-blank lines of the template a fresh workspace starts with: the heading
// and the comment that asks for the analysis.
std::vector<std::string_view> templatePieces() {
  std::vector<std::string_view> pieces;
  std::string_view rest = workspace::solutionTemplate;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (!isBlank(line)) pieces.push_back(textfmt::TrimSpace(line));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return pieces;
}

void removeAll(std::string& text, std::string_view piece) {
  std::string kept;
  kept.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, from)) {
    kept.append(text, from, at - from);
    from = at + piece.size();
  }
  kept.append(text, from);
  text = std::move(kept);
}

// The pieces are removed only to see whether anything of the learner's is left;
// the text that is sent keeps them.
bool isUnchangedTemplate(std::string_view solution) {
  std::string rest(solution);
  for (std::string_view piece : templatePieces()) removeAll(rest, piece);
  return isBlank(rest);
}

base::Result<std::string> readSolution(const fs::path& missionDir) {
  auto content = base::ReadFile(missionDir / "SOLUTION.md");
  if (!content) {
    return base::WrapAs(content.error(), "SOLUTION.md is required before submitting (" +
                                             content.error().Message() + ")");
  }
  std::string solution(textfmt::TrimSpace(*content));
  if (isUnchangedTemplate(solution)) {
    return base::Error::New(
        "SOLUTION.md is still empty or unchanged from template; please document your "
        "root-cause diagnosis and fix before submitting");
  }
  return solution;
}

// Never fails: a repository without commits, or one with longer object ids, still
// submits, with the base commit standing in.
std::string headCommit(const fs::path& missionDir, const std::string& baseCommit) {
  auto head = workspace::gitOutput(missionDir, {"rev-parse", "HEAD"});
  if (head && head->size() == 40) return std::move(*head);
  return baseCommit;
}

// Committed work shadows uncommitted edits: the working tree is diffed only when
// nothing was committed on top of the base.
base::Result<std::string> patchAgainstBase(const fs::path& missionDir,
                                           const std::string& baseCommit) {
  auto committed = workspace::gitOutputRaw(missionDir, {"diff", "--binary", baseCommit + "..HEAD"});
  if (committed && !isBlank(*committed)) return std::move(*committed);
  auto working = workspace::gitOutputRaw(missionDir, {"diff", "--binary", baseCommit});
  if (working && !isBlank(*working)) return std::move(*working);
  return base::Error::New("git diff against base commit " + baseCommit.substr(0, 8) +
                          " is empty; commit or save your changes before running `tarvik submit`");
}

void printPreview(std::ostream& out, const std::vector<redact::TranscriptCandidate>& candidates) {
  out << "=== Transcript Redaction Preview (Rule 10) ===\n";
  std::int64_t number = 0;
  for (const redact::TranscriptCandidate& c : candidates) {
    out << "  [" << ++number << "] " << c.Path << " (agent=" << c.Agent << ", format=" << c.Format
        << ", " << c.Summary.LineCount << " lines, " << c.Summary.RedactedBytes << " bytes, "
        << c.Summary.TotalReplaced << " secrets redacted)\n";
    std::string_view preview = c.Summary.PreviewText;
    if (preview.empty()) continue;
    while (true) {
      const std::size_t end = preview.find('\n');
      out << "      | " << preview.substr(0, end) << '\n';
      if (end == std::string_view::npos) break;
      preview.remove_prefix(end + 1);
    }
  }
}

// Only "y" and "yes" in any letter case count; no other letter lower-cases to
// one of theirs, so folding ASCII alone decides the same way.
bool isYes(std::string_view answer) {
  std::string lower(textfmt::TrimSpace(answer));
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower == "y" || lower == "yes";
}

base::Status askConsent(const Invocation& inv, bool consentFlag) {
  if (consentFlag) return {};
  if (!inv.stdinIsTTY) {
    return base::Error::New(
        "transcripts found but no interactive TTY for consent; review the redaction preview "
        "above and re-run with `--consent-transcripts`");
  }
  inv.out << "Do you explicitly consent to uploading the redacted transcript(s) previewed "
             "above? [y/N]: ";
  inv.out.flush();
  // A read error leaves what was read so far, which declines like the end of input.
  std::string answer;
  std::getline(inv.in, answer);
  if (!isYes(answer)) {
    return base::Error::New(
        "transcript upload declined; remove --transcript or re-run without transcripts");
  }
  return {};
}

// Moves each redacted text into its upload: transcripts may be large, and the
// candidates are not needed once the preview has been shown.
std::vector<api::TranscriptUpload> transcriptUploads(
    std::vector<redact::TranscriptCandidate>& candidates) {
  std::vector<api::TranscriptUpload> uploads;
  uploads.reserve(candidates.size());
  for (redact::TranscriptCandidate& c : candidates) {
    uploads.push_back({std::move(c.Agent), std::move(c.Format), true, true, std::move(c.Redacted)});
  }
  return uploads;
}

std::optional<api::SimActivityLogUpload> activityLog(const fs::path& missionDir,
                                                     std::ostream& out) {
  auto content = base::ReadFile(missionDir / kActivityLogName);
  if (!content || isBlank(*content)) return std::nullopt;  // no log is no error
  out << "Including local simulator activity log (" << kActivityLogName << ", " << content->size()
      << " bytes)\n";
  return api::SimActivityLogUpload{true, std::move(*content)};
}

void printQueued(std::ostream& out, const api::CreateSubmissionResponse& response) {
  out << "Submission " << response.SubmissionID << " queued (job " << response.JobID
      << ", status=" << response.Status << ")\n";
  if (response.DebriefQuestions.empty()) return;
  out << "\nPost-submission Debrief Questions:\n";
  for (const api::DebriefQuestion& q : response.DebriefQuestions) {
    out << "  " << q.Number << ". " << q.Question << '\n';
  }
}

}  // namespace

// Everything local comes first, so that any refusal leaves the service untouched;
// the submission itself is the one request, and the last step.
base::Status cmdSubmit(const Invocation& inv) {
  flags::SubmitOptions options;
  flags::FlagSet set("submit", inv.err);
  flags::DefineSubmitFlags(set, options);
  if (auto parsed = flags::ParseCommandLine(set, inv.args); !parsed) return parsed;

  auto mission = loadMission(options.dir);
  if (!mission) return mission.error();
  const std::filesystem::path& missionDir = mission->dir;
  const config::SessionState& session = mission->session;
  const config::UserConfig& userConfig = mission->config;

  auto solution = readSolution(missionDir);
  if (!solution) return solution.error();
  std::string head = headCommit(missionDir, session.BaseCommit);
  auto patch = patchAgainstBase(missionDir, session.BaseCommit);
  if (!patch) return patch.error();

  auto candidates = redact::DiscoverTranscripts(missionDir, options.transcripts);
  if (!candidates) return candidates.error();
  if (!candidates->empty()) {
    printPreview(inv.out, *candidates);
    if (auto consent = askConsent(inv, options.consentTranscripts); !consent) return consent;
  }

  api::CreateSubmissionRequest request;
  request.SessionID = session.SessionID;
  request.HeadCommit = std::move(head);
  request.Patch = std::move(*patch);
  request.SolutionMD = std::move(*solution);
  request.CLIVersion = base::Version;
  request.Transcripts = transcriptUploads(*candidates);
  if (!options.noSimLog) request.SimActivityLog = activityLog(missionDir, inv.out);

  api::Client client = clientFor(userConfig.APIURL, userConfig.Token, inv.err);
  auto response = client.Submit(request);
  if (!response) return response.error();
  printQueued(inv.out, *response);
  return {};
}

}  // namespace tarvik::commands
