#include "redact/transcripts.h"

#include <set>
#include <system_error>
#include <utility>

#include "base/files.h"

namespace tarvik::redact {
namespace {

namespace fs = std::filesystem;

struct NameRule {
  std::string_view word;  // the lower-cased base name contains it
  bool needsJsonlExtension;
  std::string_view agent;
  std::string_view format;
};

// The first rule that holds decides; only the claude rows look at the extension.
constexpr NameRule kNameRules[] = {
    {"claude", true, "claude-code", "claude-code-jsonl"},
    {"claude", false, "claude-code", "claude-code-text"},
    {"codex", false, "codex", "codex-jsonl"},
    {"gemini", false, "gemini-cli", "gemini-jsonl"},
    {"copilot", false, "copilot", "copilot-jsonl"},
    {"cursor", false, "cursor", "cursor-markdown"},
    {"aider", false, "aider", "aider-markdown"},
    {"", true, "claude-code", "claude-code-jsonl"},
    {"", false, "claude-code", "agent-transcript"},
};

bool isPathSeparator(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::Windows && c == '\\');
}

// The last element of path, trailing separators ignored, without a Windows drive
// letter; a path of separators only gives one separator.
std::string_view lastPathElement(std::string_view path, PathStyle style) {
  if (path.empty()) return ".";
  const std::string_view separator = style == PathStyle::Windows ? "\\" : "/";
  while (!path.empty() && isPathSeparator(path.back(), style)) path.remove_suffix(1);
  const bool driveLetter = style == PathStyle::Windows && path.size() >= 2 && path[1] == ':' &&
                           ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
  if (driveLetter) path.remove_prefix(2);
  for (std::size_t i = path.size(); i > 0; --i) {
    if (isPathSeparator(path[i - 1], style)) {
      path.remove_prefix(i);
      break;
    }
  }
  return path.empty() ? separator : path;
}

// From the last "." of the last element to the end; empty when that element has no
// dot, and for a path that ends in a separator.
std::string_view extensionOf(std::string_view path, PathStyle style) {
  for (std::size_t i = path.size(); i > 0 && !isPathSeparator(path[i - 1], style); --i) {
    if (path[i - 1] == '.') return path.substr(i - 1);
  }
  return {};
}

// Lower-cases by Unicode's simple mapping as far as it can matter here: the ASCII
// letters, plus the only two other code points that become ASCII letters, U+0130
// (to i) and the Kelvin sign U+212A (to k). Every other byte stays.
std::string lowerCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (text.substr(i, 2) == "\u0130") {
      out += 'i';
      i += 1;
    } else if (text.substr(i, 3) == "\u212A") {
      out += 'k';
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<std::string> dropFolderValues(const fs::path& folder) {
  std::vector<std::string> values;
  auto names = base::ListDirectory(folder);
  if (!names) return values;  // a missing or unreadable drop folder adds nothing
  for (const std::string& name : *names) {
    if (name.empty() || name[0] == '.') continue;
    const fs::path path = folder / name;
    std::error_code ec;
    // A link counts by its own type: a link to a folder is kept and fails on reading.
    if (fs::symlink_status(path, ec).type() == fs::file_type::directory && !ec) continue;
    values.push_back(path.string());
  }
  return values;
}

}  // namespace

bool isValidCodingAgent(std::string_view name) {
  for (std::string_view agent :
       {"claude-code", "codex", "gemini-cli", "copilot", "cursor", "aider", "other"}) {
    if (name == agent) return true;
  }
  return false;
}

InferredTranscript InferAgentAndFormat(std::string_view value, PathStyle style) {
  const std::size_t firstColon = value.find(':');
  if (firstColon != std::string_view::npos) {
    const std::size_t secondColon = value.find(':', firstColon + 1);
    const std::string_view agent = value.substr(0, firstColon);
    if (secondColon != std::string_view::npos && isValidCodingAgent(agent)) {
      return {std::string(agent),
              std::string(value.substr(firstColon + 1, secondColon - firstColon - 1)),
              std::string(value.substr(secondColon + 1))};
    }
  }
  const std::string base = lowerCase(lastPathElement(value, style));
  const bool jsonl = lowerCase(extensionOf(value, style)) == ".jsonl";
  for (const NameRule& rule : kNameRules) {
    if (base.find(rule.word) == std::string::npos) continue;
    if (rule.needsJsonlExtension && !jsonl) continue;
    return {std::string(rule.agent), std::string(rule.format), std::string(value)};
  }
  return {};  // unreachable: the last rule always holds
}

base::Result<std::vector<TranscriptCandidate>> DiscoverTranscripts(
    const fs::path& missionDir, const std::vector<std::string>& explicitValues) {
  std::vector<std::string> values = dropFolderValues(missionDir / ".tarvik" / "transcripts");
  values.insert(values.end(), explicitValues.begin(), explicitValues.end());

  std::vector<TranscriptCandidate> candidates;
  std::set<std::string> taken;
  for (const std::string& value : values) {
    InferredTranscript transcript = InferAgentAndFormat(value);
    fs::path path(transcript.path);
    if (!path.is_absolute()) path = missionDir / path;
    auto absolute = base::AbsoluteClean(path);
    if (!absolute) return base::Wrap(absolute.error(), "resolve transcript path " + path.string());
    std::string absolutePath = absolute->string();
    if (!taken.insert(absolutePath).second) continue;
    auto redacted = RedactFile(*absolute);
    if (!redacted) return base::Wrap(redacted.error(), "read transcript " + absolutePath);
    RedactionResult& redaction = *redacted;
    candidates.push_back({std::move(transcript.agent), std::move(transcript.format),
                          std::move(absolutePath), std::move(redaction.redacted),
                          std::move(redaction.summary)});
  }
  return candidates;
}

void toJson(textfmt::JsonWriter& w, const TranscriptCandidate& candidate) {
  w.BeginObject();
  w.Key("agent");
  w.String(candidate.Agent);
  w.Key("format");
  w.String(candidate.Format);
  w.Key("path");
  w.String(candidate.Path);
  w.Key("redacted");
  w.String(candidate.Redacted);
  w.Key("summary");
  toJson(w, candidate.Summary);
  w.EndObject();
}

}  // namespace tarvik::redact
