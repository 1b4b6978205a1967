/*
 * Declares each subcommand's flags on a FlagSet and binds them to the fields of the matching
 * options struct. NewCommandFlags builds one CommandFlags and calls the one Define function for
 * the subcommand name, leaving the other option structs untouched. The FlagSet then writes parsed
 * values straight into the bound fields, which start at the defaults given here.
 */
#include "flags/command_flags.h"

namespace tarvik::flags {

void DefineLoginFlags(FlagSet& set, LoginOptions& options) {
  set.String("api-url", &options.apiUrl, "", "TARVIK API base URL");
  set.String("dev-email", &options.devEmail, "", "Zero-cloud dev login email");
  // The usage text shows this non-empty string default quoted, as (default "Local Developer").
  set.String("dev-name", &options.devName, "Local Developer", "Zero-cloud dev login display name");
  set.String("token", &options.token, "", "Pre-issued Bearer token");
  set.Bool("no-browser", &options.noBrowser, false,
           "Print the approval URL instead of opening the browser");
}

void DefineStartFlags(FlagSet& set, StartOptions& options) {
  set.String("stack", &options.stack, "", "Target stack (e.g. java-spring)");
  set.String("level", &options.level, "intermediate",
             "Mission level (beginner|intermediate|advanced)");
  set.String("skin", &options.skin, "enterprise", "Narrative skin (enterprise|story)");
  set.String("mode", &options.mode, "practice", "Session mode (practice|benchmark)");
  set.String("dir", &options.dir, "",
             "Target directory to initialize (defaults to ./<mission>-<stack>)");
  set.Bool("devcontainer", &options.devcontainer, false,
           "Generate optional .devcontainer/ configuration");
}

void DefineBriefFlags(FlagSet& set, BriefOptions& options) {
  set.String("dir", &options.dir, ".", "Mission directory");
}

void DefineAskFlags(FlagSet& set, AskOptions& options) {
  set.String("role", &options.role, "", "Optional stakeholder role slot (e.g. product_owner)");
  set.String("dir", &options.dir, ".", "Mission directory");
}

void DefineHintFlags(FlagSet& set, HintOptions& options) {
  // Zero stands for no level given, and FlagSet shows no default in usage for a zero int.
  set.Int("level", &options.level, 0, "Optional hint level (1, 2, or 3)");
  set.String("dir", &options.dir, ".", "Mission directory");
}

void DefineSubmitFlags(FlagSet& set, SubmitOptions& options) {
  set.String("dir", &options.dir, ".", "Mission directory");
  // StringSlice does not reset its target, so the list is cleared here first. Each --transcript
  // then appends one path, and the default shown in usage stays empty.
  options.transcripts.clear();
  set.StringSlice("transcript", &options.transcripts,
                  "Path to coding-agent transcript (repeatable)");
  set.Bool("consent-transcripts", &options.consentTranscripts, false,
           "Explicitly consent to uploading redacted transcripts after preview");
  set.Bool("no-sim-log", &options.noSimLog, false, "Do not upload .tarvik/sim-activity.jsonl");
}

void DefineDebriefFlags(FlagSet& set, DebriefOptions& options) {
  // Cleared for the same reason as the transcript list: StringSlice only appends and takes the
  // current contents as its shown default.
  options.answers.clear();
  set.StringSlice("answer", &options.answers,
                  "Debrief answer in the form '<number>=<text>' (repeatable)");
}

void DefineReportFlags(FlagSet& set, ReportOptions& options) {
  set.Bool("json", &options.json, false, "Print the raw report JSON");
}

std::unique_ptr<CommandFlags> NewCommandFlags(std::string_view subcommand, std::ostream& err) {
  // Built on the heap and returned by pointer, because the flag set keeps pointers into this same
  // object's option fields. The set is named after the subcommand, so usage begins "Usage of
  // submit:".
  auto flags = std::make_unique<CommandFlags>(std::string(subcommand), err);
  if (subcommand == "login") {
    DefineLoginFlags(flags->set, flags->login);
  } else if (subcommand == "start") {
    DefineStartFlags(flags->set, flags->start);
  } else if (subcommand == "brief") {
    DefineBriefFlags(flags->set, flags->brief);
  } else if (subcommand == "ask") {
    DefineAskFlags(flags->set, flags->ask);
  } else if (subcommand == "hint") {
    DefineHintFlags(flags->set, flags->hint);
  } else if (subcommand == "submit") {
    DefineSubmitFlags(flags->set, flags->submit);
  } else if (subcommand == "debrief") {
    DefineDebriefFlags(flags->set, flags->debrief);
  } else if (subcommand == "report") {
    DefineReportFlags(flags->set, flags->report);
  } else {
    // An unknown name returns nullptr, and nothing has been bound at that point.
    return nullptr;
  }
  return flags;
}

}  // namespace tarvik::flags
