#pragma once
// Child processes without a shell: an argument vector whose first word is looked
// up on the search path, an optional working directory, standard input from the
// null device and the environment inherited unchanged.

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace tarvik::base {

enum class CaptureMode {
  Combined,    // standard output and standard error into one buffer, in write order
  StdoutOnly,  // standard output; standard error is dropped
  Discard,     // all output to the null device
};

struct ProcessSpec {
  std::vector<std::string> argv;
  std::filesystem::path workingDir;  // empty: the current directory
  CaptureMode capture = CaptureMode::Combined;
};

/// Runs the program to its end and returns what it captured. A program that exits
/// non-zero gives the error "exit status N" with the detail ExitStatus{N} (the
/// output is lost with it, so callers that need it use RunProcessOutput); one that
/// cannot start gives the OS reason.
Result<std::string> RunProcess(const ProcessSpec& process);

/// Like RunProcess, but hands back the captured output also when the program fails.
struct ProcessOutcome {
  std::string output;
  Status status;
};
ProcessOutcome RunProcessOutput(const ProcessSpec& process);

/// Starts the program with all standard streams on the null device and returns at
/// once; its end is waited for in the background and never reported. Only a
/// failure to start is an error.
Status StartDetached(const std::vector<std::string>& argv);

}  // namespace tarvik::base
