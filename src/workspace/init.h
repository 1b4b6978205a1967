#pragma once
// Building a mission workspace: the mission's git bundle is cloned and moved into
// the mission directory, or, when it cannot be cloned, a one-commit repository
// is made from templates so that the learner can still start.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tarvik::workspace {

/// The whole README.md of a fallback repository.
inline constexpr std::string_view readmeText = "# Mission Workspace\n";
/// A fresh SOLUTION.md. Submission compares the learner's file against these
/// two lines, so they must not change.
inline constexpr std::string_view solutionTemplate =
    "# Solution\n\n<!-- Write your root-cause analysis and fix summary below before running "
    "`tarvik submit` -->\n";
/// The lines that keep our own files out of the learner's repository.
inline const std::vector<std::string> missionExcludes = {".tarvik/", ".devcontainer/",
                                                         "MISSION.md"};

/// Clones the bundle into missionDir (or builds the fallback repository when the
/// clone fails), adds missionExcludes to the exclude list, makes sure SOLUTION.md
/// exists and returns the base commit: HEAD when it resolves to 40 bytes, else
/// fallbackBaseCommit. Errors: the temporary directory, the listing of the clone,
/// "copy <entry>: <cause>", or the failing init, add or commit of the fallback.
base::Result<std::string> initRepoFromBundleOrFallback(const std::filesystem::path& missionDir,
                                                       const std::filesystem::path& bundlePath,
                                                       std::string_view fallbackBaseCommit);

/// Moves src to dst. A directory onto an existing directory is merged entry by
/// entry (the emptied source folders stay behind); anything else is renamed,
/// replacing a file at dst, and copied with copyTree when the rename fails.
base::Status moveInto(const std::filesystem::path& src, const std::filesystem::path& dst);

/// Copies the tree at src to dst without following symbolic links: folders and
/// files keep their permission bits, links their text. Stops at the first error
/// and undoes nothing.
base::Status copyTree(const std::filesystem::path& src, const std::filesystem::path& dst);

}  // namespace tarvik::workspace
