#pragma once
// The front end: turns the process's arguments, environment and standard streams
// into one subcommand run and its exit status. It is the only place that prints a
// command's error.

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/version.h"

namespace tarvik::cli {

using base::Version;

/// The operating-system file descriptors behind the input and output streams, or
/// -1 for a stream of another kind (an in-memory buffer); only a real descriptor
/// can be a terminal.
struct StreamHandles {
  int in = -1;
  int out = -1;
};

/// Builds Env from the process environment and the terminal flags from handles,
/// then returns RunWithEnv's status.
int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, StreamHandles handles);

/// Dispatches on the first argument: usage (2 when there is none, 0 when asked
/// for), version (0), one of the eight subcommands (0, or 1 after printing
/// "error: <message>" to err), or "unknown subcommand" with the usage (2).
int RunWithEnv(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream& err, const base::Env& env, bool stdinIsTTY, bool stdoutIsTTY);

/// Writes the usage text and a newline.
void printUsage(std::ostream& w);

/// The environment map of "name=value" entries: each is split at its first "=",
/// entries without one are skipped and a later entry replaces an earlier one.
base::Env BuildEnv(const std::vector<std::string>& entries);

}  // namespace tarvik::cli
