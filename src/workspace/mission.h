#pragma once
// The briefing as MISSION.md and the optional dev container configuration, both
// files of ours that live in the mission directory but stay out of git.

#include <filesystem>
#include <string>
#include <string_view>

#include "api/records.h"
#include "base/error.h"

namespace tarvik::workspace {

/// The briefing as a Markdown document: title, body and assignment, then the
/// getting-started and contact sections when present, then the footer.
std::string renderMission(const api::Briefing& briefing);

/// Writes renderMission's text to dir/MISSION.md (mode 0644 when new), after
/// adding "MISSION.md" to the exclude list. Returns the write's error unchanged.
base::Status writeMission(const std::filesystem::path& dir, const api::Briefing& briefing);

/// Writes dir/.devcontainer/devcontainer.json pointing at the "app" service of
/// ../docker-compose.yml. Returns the failure to create the folder or write the
/// file unchanged; the exclude list is not touched.
base::Status writeDevcontainerConfig(const std::filesystem::path& dir, std::string_view missionId,
                                     std::string_view stack);

}  // namespace tarvik::workspace
