#pragma once
// Runs the built tarvik binary as a child process, the way a learner's shell would,
// and captures what it prints.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::testing {

struct TarvikRun {
  std::vector<std::string> args;  // after the program name
  /// Changes to the test's own environment: a value sets the variable, nullopt
  /// removes it.
  std::map<std::string, std::optional<std::string>> env;
  std::filesystem::path workingDir;  // empty: the test's current directory
  /// Standard input, given as a regular file (so it is not a terminal).
  std::string stdinText;
  /// Standard input from the null device instead, which counts as a terminal.
  bool stdinFromNullDevice = false;
  /// Standard input and output on a pseudo-terminal, as in an interactive shell:
  /// stdinText is typed into it (without echo), and out holds what the program
  /// wrote to the terminal. Standard error stays a pipe.
  bool terminal = false;
  /// File modes bind the program even when the tests run as root: it then starts
  /// without the capabilities that override them (through util-linux's setpriv),
  /// so a read-only folder is read-only for it as for a learner.
  bool honourFileModes = false;
};

struct TarvikResult {
  int status = -1;  // the exit status; 128 + N for a run ended by signal N
  std::string out;
  std::string err;
};

/// Runs the binary to its end. A failure to start it fails the current test.
TarvikResult RunTarvik(const TarvikRun& run);

}  // namespace tarvik::testing
