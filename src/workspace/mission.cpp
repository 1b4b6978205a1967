/*
 * Writes two files into the mission directory. writeMission stores renderMission's Markdown as
 * MISSION.md after adding that name to git's exclude list. writeDevcontainerConfig creates the
 * .devcontainer folder and writes an indented JSON file that names the compose file, the service
 * and the workspace folder.
 */
#include "workspace/mission.h"

#include "base/files.h"
#include "textfmt/json.h"
#include "workspace/git.h"

namespace tarvik::workspace {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kDirMode = static_cast<fs::perms>(0755);
constexpr fs::perms kFileMode = static_cast<fs::perms>(0644);

}  // namespace

std::string renderMission(const api::Briefing& briefing) {
  std::string text = "# " + briefing.Title + "\n\n" + briefing.Body + "\n\n## Your assignment\n\n" +
                     briefing.Assignment + "\n";
  // An empty Orientation leaves out the whole getting-started section, heading included.
  if (!briefing.Orientation.empty()) {
    text += "\n## Getting started\n\n" + briefing.Orientation + "\n";
  }
  // Contact is optional. When present, it is written as "Name, Title" on one line.
  if (briefing.Contact) {
    text += "\n## Contact\n\n" + briefing.Contact->Name + ", " + briefing.Contact->Title + "\n";
  }
  text +=
      "\n---\n\n_This briefing comes from TARVIK and is not part of the repository. Run `tarvik "
      "brief` to show it again._\n";
  return text;
}

base::Status writeMission(const fs::path& dir, const api::Briefing& briefing) {
  // The exclusion comes first and cannot fail the call, since ensureGitExcluded reports nothing.
  // The file is written whether or not the exclusion took.
  ensureGitExcluded(dir, {"MISSION.md"});
  return base::WriteFileAtomic(dir / "MISSION.md", renderMission(briefing), kFileMode);
}

base::Status writeDevcontainerConfig(const fs::path& dir, std::string_view missionId,
                                     std::string_view stack) {
  const fs::path folder = dir / ".devcontainer";
  // The folder must exist before the atomic write into it.
  if (auto made = base::CreateDirectories(folder, kDirMode); !made) return made;

  // For example, missionId "m1" and stack "go" give "TARVIK m1 (go)".
  std::string name = "TARVIK ";
  name += missionId;
  name += " (";
  name += stack;
  name += ')';
  std::string json;
  textfmt::JsonWriter writer(json, textfmt::JsonWriter::Style::Indented);
  writer.BeginObject();
  writer.Key("dockerComposeFile");
  writer.String("../docker-compose.yml");
  writer.Key("name");
  writer.String(name);
  writer.Key("service");
  writer.String("app");
  writer.Key("workspaceFolder");
  writer.String("/workspace");
  writer.EndObject();
  // The writer's output gets a final newline added by hand.
  json += '\n';
  return base::WriteFileAtomic(folder / "devcontainer.json", json, kFileMode);
}

}  // namespace tarvik::workspace
