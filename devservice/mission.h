#pragma once
// Sample missions as the stand-in service serves them. Each mission is a folder
// <missions>/<id>/ with mission.json (briefing, personas, hints, the planted
// defect, debrief questions) and repo/, the starting code handed out as a bundle.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"

namespace tarvik::devservice {

struct CannedAnswer {
  std::vector<std::string> keywords;  // matched as whole words, ignoring case
  std::string answer;
};

struct Persona {
  std::string roleSlot, name, title;
  std::string fallback;  // the answer when no keyword matches
  std::vector<CannedAnswer> answers;
};

struct Contact {
  std::string roleSlot, name, title;
};

/// Where the defect was planted: a file of repo/ and an inclusive line range of
/// it, with texts that a correct fix is likely to add.
struct PlantedBug {
  std::string file;
  std::int64_t firstLine = 0, lastLine = 0;
  std::string fix;
  std::vector<std::string> fixMarkers;
};

struct Mission {
  std::string id;
  std::filesystem::path repoDir;
  std::string title, body, assignment, orientation;
  Contact contact;
  std::vector<std::string> stacks;
  std::vector<std::string> images;
  std::vector<Persona> personas;  // the first one answers when no role is named
  std::vector<std::string> hints;  // levels 1, 2, 3
  PlantedBug bug;
  std::vector<std::string> debriefQuestions;
  std::string nextPractice;
};

/// The mission in dir, whose id is the folder's name. Fails with the file's path
/// when mission.json cannot be read or lacks hints, personas or debrief questions.
base::Result<Mission> LoadMission(const std::filesystem::path& dir);

/// Every mission under missionsDir (folders holding a mission.json), by id.
base::Result<std::map<std::string, Mission>> LoadMissions(const std::filesystem::path& missionsDir);

/// The persona for roleSlot (case-insensitive), or the first persona when roleSlot
/// is empty; nullptr for an unknown slot.
const Persona* FindPersona(const Mission& mission, std::string_view roleSlot);

/// The persona's canned answer whose keywords occur most often in the question
/// (ignoring case), or its fallback when none occurs.
std::string AnswerQuestion(const Persona& persona, std::string_view question);

}  // namespace tarvik::devservice
