#pragma once
// The eight subcommands. Each parses its own flags, does its work and returns an
// error or none; only the front end prints an error.

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/error.h"

namespace tarvik::commands {

/// What the front end hands a command.
struct Invocation {
  std::vector<std::string> args;  // after the subcommand name
  std::istream& in;
  std::ostream& out;
  /// Standard error: flag-parser messages and the slow-request notice go here.
  std::ostream& err;
  const base::Env& env;
  bool stdinIsTTY = false;
  bool stdoutIsTTY = false;
};

base::Status cmdLogin(const Invocation& inv);
base::Status cmdStart(const Invocation& inv);
base::Status cmdBrief(const Invocation& inv);
base::Status cmdAsk(const Invocation& inv);
base::Status cmdHint(const Invocation& inv);
base::Status cmdSubmit(const Invocation& inv);
base::Status cmdDebrief(const Invocation& inv);
base::Status cmdReport(const Invocation& inv);

}  // namespace tarvik::commands
