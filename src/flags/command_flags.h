#pragma once
// The flags of the eight subcommands: names, kinds, defaults and help texts, in one
// place so that the commands and the shell completions agree. Each flag set is
// named after its subcommand.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "flags/flags.h"

namespace tarvik::flags {

struct LoginOptions {
  std::string apiUrl;
  std::string devEmail;
  std::string devName;
  std::string token;
  bool noBrowser = false;
};

struct StartOptions {
  std::string stack;
  std::string level;
  std::string skin;
  std::string mode;
  std::string dir;
  bool devcontainer = false;
};

struct BriefOptions {
  std::string dir;
};

struct AskOptions {
  std::string role;
  std::string dir;
};

struct HintOptions {
  std::int64_t level = 0;
  std::string dir;
};

struct SubmitOptions {
  std::string dir;
  std::vector<std::string> transcripts;
  bool consentTranscripts = false;
  bool noSimLog = false;
};

struct DebriefOptions {
  std::vector<std::string> answers;
};

struct ReportOptions {
  bool json = false;
};

/// Each defines its command's flags on set, bound to the fields of options, and
/// sets those fields to their defaults.
void DefineLoginFlags(FlagSet& set, LoginOptions& options);
void DefineStartFlags(FlagSet& set, StartOptions& options);
void DefineBriefFlags(FlagSet& set, BriefOptions& options);
void DefineAskFlags(FlagSet& set, AskOptions& options);
void DefineHintFlags(FlagSet& set, HintOptions& options);
void DefineSubmitFlags(FlagSet& set, SubmitOptions& options);
void DefineDebriefFlags(FlagSet& set, DebriefOptions& options);
void DefineReportFlags(FlagSet& set, ReportOptions& options);

/// A subcommand's flag set together with the options it writes into. Only the
/// options of that subcommand are bound; the others stay at their defaults.
struct CommandFlags {
  CommandFlags(std::string name, std::ostream& err) : set(std::move(name), err) {}
  CommandFlags(const CommandFlags&) = delete;
  CommandFlags& operator=(const CommandFlags&) = delete;

  LoginOptions login;
  StartOptions start;
  BriefOptions brief;
  AskOptions ask;
  HintOptions hint;
  SubmitOptions submit;
  DebriefOptions debrief;
  ReportOptions report;
  FlagSet set;
};

/// The flag set of the named subcommand, writing its messages to err; nullptr for
/// a name that is not one of the eight subcommands.
std::unique_ptr<CommandFlags> NewCommandFlags(std::string_view subcommand, std::ostream& err);

}  // namespace tarvik::flags
