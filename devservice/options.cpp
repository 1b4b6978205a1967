/*
 * Turns command-line words into an Options value, and chooses a missions directory when none is
 * given. ParseOptions walks the words once. It splits --name=value, or else takes the next word as
 * the value, checks the name against the known flags and passes numeric flags to parseCount. The
 * first problem ends parsing with an error that names the offending word. DefaultMissionsDir
 * prefers a directory relative to the executable and otherwise returns the given source path.
 */
#include "devservice/options.h"

#include <charconv>
#include <system_error>

namespace tarvik::devservice {
namespace {

// Accepts only a whole decimal number from 0 to max. "8080" passes. "80x" fails because ptr stops
// short of end, "-1" is negative, "+1" is rejected because from_chars takes no plus sign, and a
// twenty-digit number sets ec to result_out_of_range.
base::Result<std::int64_t> parseCount(const std::string& name, const std::string& value,
                                      std::int64_t max) {
  std::int64_t n = 0;
  const char* end = value.data() + value.size();
  const auto [ptr, ec] = std::from_chars(value.data(), end, n);
  if (value.empty() || ec != std::errc() || ptr != end || n < 0 || n > max) {
    return base::Error::New("invalid value \"" + value + "\" for --" + name);
  }
  return n;
}

}  // namespace

const char* const kUsage =
    "usage: tarvik-devservice [--port N] [--host 127.0.0.1] [--data DIR] [--missions DIR]\n"
    "                         [--auto-approve N]\n"
    "\n"
    "Stand-in training service for running tarvik on one machine.\n"
    "  --port N          port to listen on (default 8000; 0 picks a free port)\n"
    "  --host H          address to listen on (default 127.0.0.1)\n"
    "  --data DIR        where state, submissions and bundles are kept (default ./devservice-data)\n"
    "  --missions DIR    sample missions (default: the installed ones, else the sources')\n"
    "  --auto-approve N  approve device logins by themselves after N pending polls\n";

base::Result<Options> ParseOptions(const std::vector<std::string>& args) {
  Options options;
  // A repeated flag overwrites the earlier value, so the last one wins.
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      continue;
    }
    // Bare words and single-dash words other than -h stop parsing here.
    if (arg.rfind("--", 0) != 0) return base::Error::New("unexpected argument \"" + arg + "\"");
    std::string name = arg.substr(2);
    std::optional<std::string> value;
    // "--port=8080" becomes name "port" and value "8080". The name is cut back so the flag check
    // below sees only the name.
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (name != "port" && name != "host" && name != "data" && name != "missions" &&
        name != "auto-approve") {
      return base::Error::New("unknown flag --" + name);
    }
    // Without '=', the next word is taken as the value whatever it looks like, so "--data --port"
    // sets the data directory to "--port".
    if (!value) {
      if (i + 1 == args.size()) return base::Error::New("flag needs a value: --" + name);
      value = args[++i];
    }
    if (name == "port") {
      auto port = parseCount(name, *value, 65535);
      if (!port) return port.error();
      options.port = static_cast<int>(*port);
    } else if (name == "auto-approve") {
      auto count = parseCount(name, *value, 1000000);
      if (!count) return count.error();
      options.autoApprove = *count;
    } else if (value->empty()) {
      return base::Error::New("empty value for --" + name);
    } else if (name == "host") {
      options.host = *value;
    } else if (name == "data") {
      options.dataDir = *value;
    } else {
      options.missionsDir = *value;
    }
  }
  return options;
}

std::filesystem::path DefaultMissionsDir(const std::filesystem::path& executable,
                                         const std::filesystem::path& installedRelative,
                                         const std::filesystem::path& sourceMissions) {
  const std::filesystem::path installed =
      (executable.parent_path() / installedRelative).lexically_normal();
  std::error_code ec;
  // Passing ec turns a failed check into "not a directory" instead of an exception, so the
  // fallback is taken.
  if (std::filesystem::is_directory(installed, ec)) return installed;
  return sourceMissions;
}

}  // namespace tarvik::devservice
