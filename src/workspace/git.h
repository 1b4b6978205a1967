#pragma once
// The mission workspace is an ordinary git working tree that we only ever touch
// by running the git program. These are the three ways of running it, and the
// one edit we make to git's own files: the per-repository exclude list.

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace tarvik::workspace {

/// Runs git with args in dir, output discarded on success. On failure the error
/// reads "git <args joined by blanks>: <cause> (<trimmed output>)", where the
/// cause ("exit status N" or why git could not start) stays reachable.
base::Status runGit(const std::filesystem::path& dir, const std::vector<std::string>& args);

/// Runs git with args in dir and returns its standard output byte for byte;
/// standard error is dropped. A failure is the process runner's error, unwrapped.
base::Result<std::string> gitOutputRaw(const std::filesystem::path& dir,
                                       const std::vector<std::string>& args);

/// gitOutputRaw with leading and trailing Unicode white space removed.
base::Result<std::string> gitOutput(const std::filesystem::path& dir,
                                    const std::vector<std::string>& args);

/// Appends to dir/.git/info/exclude each name that no line (trimmed) equals,
/// creating the file and its folders when missing. Existing lines are never
/// changed, and a file that cannot be read is left alone. Best effort: reports nothing.
void ensureGitExcluded(const std::filesystem::path& dir, const std::vector<std::string>& names);

}  // namespace tarvik::workspace
