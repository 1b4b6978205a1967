#pragma once
// Coding-agent transcripts of a mission: gathered from the drop folder
// .tarvik/transcripts/ and from the names given on the command line, classified by
// agent and format, read once and redacted. Nothing here talks to the network or
// writes a file.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "redact/redact.h"
#include "textfmt/json.h"

namespace tarvik::redact {

/// One transcript ready for preview and upload. It owns its texts; the file's
/// original content is not kept.
struct TranscriptCandidate {
  std::string Agent;
  std::string Format;
  std::string Path;  // absolute path of the file that was read
  std::string Redacted;
  RedactionSummary Summary;
};

/// Writes the candidate as a JSON object with the keys agent, format, path,
/// redacted and summary.
void toJson(textfmt::JsonWriter& w, const TranscriptCandidate& candidate);

/// Path rules for classifying a transcript by its file name. Windows separates
/// path elements with both "/" and "\" and starts a path with an optional drive
/// letter and colon; POSIX knows only "/".
enum class PathStyle { Posix, Windows };

/// The path rules of the platform this program was built for.
PathStyle HostPathStyle();

/// What a transcript value names: the coding agent, the transcript format and the
/// path to read.
struct InferredTranscript {
  std::string agent;
  std::string format;
  std::string path;
};

/// Classifies a --transcript value. The explicit form agent:format:path is taken as
/// it is when agent is a valid coding-agent name (the path keeps further colons);
/// any other value is a path, classified by its lower-cased last element. Never
/// fails and touches no file.
InferredTranscript InferAgentAndFormat(std::string_view value,
                                       PathStyle style = HostPathStyle());

/// True for the agent names the explicit form accepts: claude-code, codex,
/// gemini-cli, copilot, cursor, aider, other. Exact and case-sensitive.
bool isValidCodingAgent(std::string_view name);

/// The transcripts of missionDir (an absolute path): the drop folder's files in
/// byte order of their names (hidden entries and directories skipped; a missing or
/// unreadable folder adds nothing), then explicitValues in the order given.
/// Relative paths are taken against missionDir; a file named twice is read once,
/// keeping its first classification. Fails with "resolve transcript path %s: %w" or
/// "read transcript %s: %w", and then returns no candidates at all.
base::Result<std::vector<TranscriptCandidate>> DiscoverTranscripts(
    const std::filesystem::path& missionDir, const std::vector<std::string>& explicitValues);

}  // namespace tarvik::redact
