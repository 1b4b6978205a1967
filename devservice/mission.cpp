/*
 * Loads missions from mission.json files and answers learner questions from a persona's canned
 * answers. LoadMissions walks the mission folders, and LoadMission reads one file through
 * decodeMission. decodeMission and its decode* helpers stop at the first failing read, then
 * enforce the counts a loaded mission must have. FindPersona picks who answers, and AnswerQuestion
 * matches the question against each canned answer's keywords after wordsOf has normalised both.
 */
#include "devservice/mission.h"

#include <algorithm>

#include "base/files.h"
#include "textfmt/json.h"
#include "textfmt/text.h"

namespace tarvik::devservice {
namespace {

using textfmt::JsonValue;

// Lower-case ASCII words separated by single blanks, with a blank at each end, so
// that keywords match whole words only ("ten" must not match "often").
std::string wordsOf(std::string_view text) {
  // Example: "Ten, often!" becomes " ten often ". Bytes from 0x80 up are kept unchanged, so UTF-8
  // letters stay inside words but are not case-folded. Runs of any other characters collapse into
  // one blank, and empty text gives " ".
  std::string out = " ";
  for (const unsigned char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c >= 0x80) {
      out += static_cast<char>(c);
    } else if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (out.back() != ' ') {
      out += ' ';
    }
  }
  if (out.back() != ' ') out += ' ';
  return out;
}

base::Status decodeAnswer(const JsonValue& json, CannedAnswer& out) {
  if (auto s = textfmt::ExpectObject(json, "canned answer"); !s) return s;
  if (auto s = textfmt::ReadStringList(json, "keywords", out.keywords); !s) return s;
  return textfmt::ReadString(json, "answer", out.answer);
}

base::Status decodePersona(const JsonValue& json, Persona& out) {
  if (auto s = textfmt::ExpectObject(json, "persona"); !s) return s;
  for (const auto& [key, field] : {std::pair{"role_slot", &out.roleSlot}, std::pair{"name", &out.name},
                                   std::pair{"title", &out.title}, std::pair{"fallback", &out.fallback}}) {
    if (auto s = textfmt::ReadString(json, key, *field); !s) return s;
  }
  return textfmt::ReadRecordList(json, "answers", out.answers, decodeAnswer);
}

base::Status decodeContact(const JsonValue& json, Contact& out) {
  if (auto s = textfmt::ExpectObject(json, "contact"); !s) return s;
  if (auto s = textfmt::ReadString(json, "role_slot", out.roleSlot); !s) return s;
  if (auto s = textfmt::ReadString(json, "name", out.name); !s) return s;
  return textfmt::ReadString(json, "title", out.title);
}

base::Status decodeBug(const JsonValue& json, PlantedBug& out) {
  if (auto s = textfmt::ExpectObject(json, "bug"); !s) return s;
  if (auto s = textfmt::ReadString(json, "file", out.file); !s) return s;
  if (auto s = textfmt::ReadString(json, "fix", out.fix); !s) return s;
  if (auto s = textfmt::ReadStringList(json, "fix_markers", out.fixMarkers); !s) return s;
  // "lines" must hold exactly two integers, [first, last], which become PlantedBug's inclusive
  // range.
  const JsonValue* lines = textfmt::FindMember(json, "lines");
  if (lines == nullptr || !lines->is_array() || lines->size() != 2 ||
      !(*lines)[0].is_number_integer() || !(*lines)[1].is_number_integer()) {
    return base::Error::New("bug: \"lines\" must be [first, last]");
  }
  out.firstLine = (*lines)[0].get<std::int64_t>();
  out.lastLine = (*lines)[1].get<std::int64_t>();
  return {};
}

base::Status decodeMission(const JsonValue& json, Mission& out) {
  if (auto s = textfmt::ExpectObject(json, "mission"); !s) return s;
  for (const auto& [key, field] :
       {std::pair{"title", &out.title}, std::pair{"body", &out.body},
        std::pair{"assignment", &out.assignment}, std::pair{"orientation", &out.orientation},
        std::pair{"next_practice", &out.nextPractice}}) {
    if (auto s = textfmt::ReadString(json, key, *field); !s) return s;
  }
  for (const auto& [key, field] :
       {std::pair{"stacks", &out.stacks}, std::pair{"images", &out.images},
        std::pair{"hints", &out.hints}, std::pair{"debrief_questions", &out.debriefQuestions}}) {
    if (auto s = textfmt::ReadStringList(json, key, *field); !s) return s;
  }
  // contact and bug may be absent from the JSON, but a missing bug still fails below because
  // bug.file stays empty.
  if (const JsonValue* contact = textfmt::FindMember(json, "contact"); contact != nullptr) {
    if (auto s = decodeContact(*contact, out.contact); !s) return s;
  }
  if (const JsonValue* bug = textfmt::FindMember(json, "bug"); bug != nullptr) {
    if (auto s = decodeBug(*bug, out.bug); !s) return s;
  }
  if (auto s = textfmt::ReadRecordList(json, "personas", out.personas, decodePersona); !s) return s;
  // These checks run after decoding, so every loaded mission has a stack, a persona, exactly three
  // hints and three debrief questions, and FindPersona's first-persona default has one to return.
  if (out.stacks.empty()) return base::Error::New("no stacks");
  if (out.personas.empty()) return base::Error::New("no personas");
  if (out.hints.size() != 3) return base::Error::New("hints must hold three levels");
  if (out.debriefQuestions.size() != 3) return base::Error::New("debrief_questions must hold three");
  if (out.bug.file.empty()) return base::Error::New("bug: no file");
  return {};
}

}  // namespace

base::Result<Mission> LoadMission(const std::filesystem::path& dir) {
  const auto path = dir / "mission.json";
  auto text = base::ReadFile(path);
  if (!text) return base::Wrap(text.error(), "read mission");
  Mission mission;
  // id and repoDir come from the folder, not from the JSON, and decodeMission writes neither of
  // them.
  mission.id = dir.filename().string();
  mission.repoDir = dir / "repo";
  if (auto decoded = textfmt::DecodeJson(*text, mission, decodeMission); !decoded) {
    return base::Wrap(decoded.error(), "read mission " + path.string());
  }
  return mission;
}

base::Result<std::map<std::string, Mission>> LoadMissions(const std::filesystem::path& missionsDir) {
  auto names = base::ListDirectory(missionsDir);
  if (!names) return base::Wrap(names.error(), "list missions");
  std::map<std::string, Mission> missions;
  for (const std::string& name : *names) {
    auto hasMission = base::Exists(missionsDir / name / "mission.json");
    // Entries without a mission.json are skipped, and so are entries whose existence check fails.
    // A single mission that fails to load fails the whole call.
    if (!hasMission || !*hasMission) continue;
    auto mission = LoadMission(missionsDir / name);
    if (!mission) return mission.error();
    missions.emplace(name, std::move(*mission));
  }
  return missions;
}

const Persona* FindPersona(const Mission& mission, std::string_view roleSlot) {
  // An empty slot means the first persona; when several slots match, the earliest wins.
  if (roleSlot.empty()) return mission.personas.empty() ? nullptr : &mission.personas.front();
  for (const Persona& persona : mission.personas) {
    if (textfmt::EqualFold(persona.roleSlot, roleSlot)) return &persona;
  }
  return nullptr;
}

std::string AnswerQuestion(const Persona& persona, std::string_view question) {
  const std::string words = wordsOf(question);
  const CannedAnswer* best = nullptr;
  int bestHits = 0;
  for (const CannedAnswer& candidate : persona.answers) {
    // hits counts the distinct keywords present, not how often each occurs. Keywords are
    // normalised like the question, so a multi-word keyword must appear as consecutive words. A
    // keyword with no letters or digits becomes " " and is skipped, since it would match any
    // question.
    const int hits = static_cast<int>(
        std::count_if(candidate.keywords.begin(), candidate.keywords.end(),
                      [&](const std::string& k) {
                        const std::string keyword = wordsOf(k);
                        return keyword != " " && words.find(keyword) != std::string::npos;
                      }));
    // The test is strictly greater, so on a tie the earlier answer keeps its place, and an answer
    // with no hits is never chosen.
    if (hits > bestHits) {
      best = &candidate;
      bestHits = hits;
    }
  }
  return best != nullptr ? best->answer : persona.fallback;
}

}  // namespace tarvik::devservice
