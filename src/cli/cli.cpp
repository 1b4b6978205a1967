/*
 * Dispatches one command line. Run gathers the environment and whether the input and output
 * handles are terminals. RunWithEnv matches the first argument against help, version and the
 * subcommand table, then hands the remaining arguments to the matching command. A command's error
 * is printed here and turned into exit status 1, while usage mistakes give 2.
 */
#include "cli/cli.h"

#include <string_view>

#include "cli/platform.h"
#include "commands/commands.h"
#include "textfmt/quote.h"

namespace tarvik::cli {
namespace {

// The dash after "CLI" is U+2014, spelled in bytes so the source encoding cannot change it.
constexpr std::string_view kUsageText =
    "TARVIK CLI \xE2\x80\x94 flight simulator for AI-native software engineering\n"
    "\n"
    "Usage:\n"
    "  tarvik login [--api-url URL] [--no-browser] [--dev-email EMAIL] [--token TOKEN]\n"
    "  tarvik start <mission> --stack <stack> [--level intermediate] [--skin enterprise] "
    "[--mode practice] [--dir DIR] [--devcontainer]\n"
    "  tarvik brief [--dir DIR]\n"
    "  tarvik ask \"<question>\" [--role ROLE] [--dir DIR]\n"
    "  tarvik hint [--level 1|2|3] [--dir DIR]\n"
    "  tarvik submit [--dir DIR] [--transcript PATH...] [--consent-transcripts] [--no-sim-log]\n"
    "  tarvik debrief <submission_id> --answer \"1=...\" --answer \"2=...\" --answer \"3=...\"\n"
    "  tarvik report <submission_id> [--json]";

// One table row: the word typed after tarvik and the function that runs it.
struct Subcommand {
  std::string_view name;
  base::Status (*run)(const commands::Invocation&);
};

constexpr Subcommand kSubcommands[] = {
    {"login", commands::cmdLogin},     {"start", commands::cmdStart},
    {"brief", commands::cmdBrief},     {"ask", commands::cmdAsk},
    {"hint", commands::cmdHint},       {"submit", commands::cmdSubmit},
    {"debrief", commands::cmdDebrief}, {"report", commands::cmdReport},
};

}  // namespace

void printUsage(std::ostream& w) { w << kUsageText << '\n'; }

base::Env BuildEnv(const std::vector<std::string>& entries) {
  base::Env env;
  for (const std::string& entry : entries) {
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    // Text after the first "=" is kept whole: "A=b=c" maps A to "b=c", and a later "A=d" replaces
    // it.
    env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return env;
}

int RunWithEnv(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream& err, const base::Env& env, bool stdinIsTTY, bool stdoutIsTTY) {
  if (args.empty()) {
    printUsage(err);
    return 2;
  }
  const std::string& first = args.front();
  if (first == "-h" || first == "help" || first == "--help") {
    printUsage(out);
    return 0;
  }
  if (first == "-v" || first == "version" || first == "--version") {
    out << "tarvik " << Version << '\n';
    return 0;
  }
  for (const Subcommand& sub : kSubcommands) {
    // Names must match exactly; no abbreviation is accepted.
    if (first != sub.name) continue;
    const commands::Invocation inv{
        {args.begin() + 1, args.end()}, in, out, err, env, stdinIsTTY, stdoutIsTTY};
    const base::Status status = sub.run(inv);
    if (status.ok()) return 0;
    err << "error: " << status.error().Message() << '\n';
    return 1;
  }
  err << "unknown subcommand " << textfmt::Quote(first) << "\n\n";
  printUsage(err);
  return 2;
}

int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, StreamHandles handles) {
  // The environment is read once here, so every command sees the same map.
  const base::Env env = BuildEnv(processEnvironment());
  return RunWithEnv(args, in, out, err, env, isCharacterDevice(handles.in),
                    isCharacterDevice(handles.out));
}

}  // namespace tarvik::cli
