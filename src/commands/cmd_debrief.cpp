#include <string>
#include <utility>
#include <vector>

#include "api/client.h"
#include "commands/commands.h"
#include "commands/common.h"
#include "commands/debrief/debrief_answer.h"
#include "config/user_config.h"
#include "flags/command_flags.h"
#include "textfmt/json.h"

namespace tarvik::commands {

base::Status cmdDebrief(const Invocation& inv) {
  flags::DebriefOptions options;
  flags::FlagSet set("debrief", inv.err);
  flags::DefineDebriefFlags(set, options);
  if (auto parsed = flags::ParseCommandLine(set, inv.args); !parsed) return parsed;

  // Every answer is checked before anything is read or sent, so one bad value
  // sends none of them.
  if (set.Positionals().empty()) return base::Error::New("missing <submission_id> argument");
  const std::string submissionId = set.Positionals().front();
  if (options.answers.empty()) {
    return base::Error::New("provide at least one `--answer '<number>=<text>'`");
  }
  std::vector<api::DebriefAnswer> answers;
  answers.reserve(options.answers.size());
  for (const std::string& value : options.answers) {
    auto answer = debrief::parseDebriefAnswer(value);
    if (!answer) return answer.error();
    answers.push_back(std::move(*answer));
  }

  auto cfg = config::LoadUserConfig();
  if (!cfg) return cfg.error();
  api::Client client = clientFor(cfg->APIURL, cfg->Token, inv.err);
  auto recorded = client.SubmitDebrief(submissionId, answers);
  if (!recorded) return recorded.error();

  // A map lookup, exact: a "Status" key is some other entry, not the status.
  const auto status = recorded->find("status");
  const textfmt::JsonValue none;
  inv.out << "Debrief recorded for submission " << submissionId
          << " (status=" << textfmt::PlainForm(status != recorded->end() ? *status : none) << ")\n";
  return {};
}

}  // namespace tarvik::commands
