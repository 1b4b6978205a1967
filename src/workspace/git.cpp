#include "workspace/git.h"

#include <string_view>

#include "base/files.h"
#include "base/process.h"
#include "textfmt/text.h"

namespace tarvik::workspace {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kDirMode = static_cast<fs::perms>(0755);
constexpr fs::perms kExcludeMode = static_cast<fs::perms>(0644);

base::ProcessSpec gitProcess(const fs::path& dir, const std::vector<std::string>& args,
                             base::CaptureMode capture) {
  base::ProcessSpec process;
  process.argv.reserve(args.size() + 1);
  process.argv.emplace_back("git");
  process.argv.insert(process.argv.end(), args.begin(), args.end());
  process.workingDir = dir;
  process.capture = capture;
  return process;
}

bool anyLineEquals(const std::vector<std::string_view>& lines, std::string_view name) {
  for (std::string_view line : lines) {
    if (textfmt::TrimSpace(line) == name) return true;
  }
  return false;
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

base::Status runGit(const fs::path& dir, const std::vector<std::string>& args) {
  base::ProcessOutcome outcome =
      base::RunProcessOutput(gitProcess(dir, args, base::CaptureMode::Combined));
  if (outcome.status) return {};
  const base::Error& cause = outcome.status.error();
  std::string message = "git " + textfmt::Join(args, " ") + ": " + cause.Message() + " (";
  message += textfmt::TrimSpace(outcome.output);
  message += ')';
  return base::WrapAs(cause, std::move(message));
}

base::Result<std::string> gitOutputRaw(const fs::path& dir, const std::vector<std::string>& args) {
  return base::RunProcess(gitProcess(dir, args, base::CaptureMode::StdoutOnly));
}

base::Result<std::string> gitOutput(const fs::path& dir, const std::vector<std::string>& args) {
  auto raw = gitOutputRaw(dir, args);
  if (!raw) return raw.error();
  return std::string(textfmt::TrimSpace(*raw));
}

void ensureGitExcluded(const fs::path& dir, const std::vector<std::string>& names) {
  const fs::path path = dir / ".git" / "info" / "exclude";
  // A missing folder shows up again as a failed write below, which is ignored too.
  static_cast<void>(base::CreateDirectories(path.parent_path(), kDirMode));

  std::string content;
  if (auto read = base::ReadFile(path)) {
    content = std::move(*read);
  } else if (!read.error().Is(std::errc::no_such_file_or_directory)) {
    return;  // a file we cannot read must not be replaced by the names alone
  }

  const std::vector<std::string_view> lines = splitLines(content);
  std::vector<std::string> missing;
  for (const std::string& name : names) {
    if (!anyLineEquals(lines, name)) missing.push_back(name);
  }
  if (missing.empty()) return;

  // Always start on a fresh line, even after a final newline: appending is all we
  // ever do, and an extra empty line is harmless in an exclude file.
  content += '\n';
  content += textfmt::Join(missing, "\n");
  content += '\n';
  // Best effort: our files merely show as untracked when this fails.
  static_cast<void>(base::WriteFileAtomic(path, content, kExcludeMode));
}

}  // namespace tarvik::workspace
