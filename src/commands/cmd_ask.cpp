#include <string>
#include <vector>

#include "agentdetect/detect.h"
#include "api/client.h"
#include "api/records.h"
#include "commands/commands.h"
#include "commands/common.h"
#include "config/session_state.h"
#include "config/user_config.h"
#include "flags/command_flags.h"
#include "textfmt/text.h"

namespace tarvik::commands {
namespace {

// The local copy keeps the service's view of the exchange, next to the evidence
// this run saw, since the service does not echo the signals back.
config::QaRecord localRecord(const api::AskResponse& answer,
                             const std::vector<std::string>& signals) {
  return {
      {"answer", answer.Answer},
      {"asked_by", answer.AskedBy},
      {"asked_by_signals", signals},
      {"persona_name", answer.PersonaName},
      {"persona_title", answer.PersonaTitle},
      {"qa_id", answer.QAID},
      {"question", answer.Question},
      {"role_slot", answer.RoleSlot},
      {"ts", answer.TS},
  };
}

}  // namespace

base::Status cmdAsk(const Invocation& inv) {
  flags::AskOptions options;
  flags::FlagSet set("ask", inv.err);
  flags::DefineAskFlags(set, options);
  if (auto parsed = flags::ParseCommandLine(set, inv.args); !parsed) return parsed;

  if (set.Positionals().empty()) {
    return base::Error::New("missing question text (usage: `tarvik ask \"<question>\"`)");
  }
  const std::string question(textfmt::TrimSpace(textfmt::Join(set.Positionals(), " ")));
  if (question.empty()) return base::Error::New("question must not be empty");

  auto mission = loadMission(options.dir);
  if (!mission) return mission.error();
  const std::filesystem::path& missionDir = mission->dir;
  const config::SessionState& session = mission->session;
  const config::UserConfig& cfg = mission->config;

  api::Client client = clientFor(cfg.APIURL, cfg.Token, inv.err);
  const agentdetect::Caller caller = agentdetect::Detect(inv.env, inv.stdinIsTTY, inv.stdoutIsTTY);
  api::AskRequest request;
  request.Question = question;
  request.RoleSlot = options.role;
  request.AskedVia = "cli";
  request.AskedBy = caller.kind;
  request.AskedBySignals = caller.signals;  // set even when empty: a human sends []
  auto answer = client.Ask(session.SessionID, request);
  if (!answer) return answer.error();

  // Best effort: the exchange already happened, and the answer matters more than the log.
  static_cast<void>(config::AppendLocalQA(missionDir, localRecord(*answer, caller.signals)));
  inv.out << "[" << answer->PersonaName << " \u2014 " << answer->PersonaTitle
          << "]: " << answer->Answer << "\n";
  return {};
}

}  // namespace tarvik::commands
