// reorderArgs and each command's flag parser on arbitrary argument lists: the
// reordering keeps every word but a terminating "--" (one taken as a flag's value
// stays), and parsing either succeeds or
// fails with a message that was also written, with the listing, to the error stream.
#include <cstdlib>
#include <sstream>

#include "flags/command_flags.h"
#include "fuzz_input.h"

namespace {
constexpr const char* kCommands[] = {"login", "start", "brief", "ask",
                                     "hint",  "submit", "debrief", "report"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvik;
  if (size == 0) return 0;
  const char* command = kCommands[data[0] % 8];
  const std::vector<std::string> args = fuzz::SplitAtNul(data + 1, size - 1);
  std::ostringstream err;
  auto flags = flags::NewCommandFlags(command, err);
  if (!flags) std::abort();

  const flags::Args reordered = flags::reorderArgs(args, flags->set.BoolFlagNames());
  std::size_t terminators = 0;
  for (const std::string& a : args) terminators += a == "--" ? 1 : 0;
  const bool dropped = reordered.size() + 1 == args.size();
  if (reordered.size() != args.size() && !(dropped && terminators > 0)) std::abort();

  auto parsed = flags->set.Parse(reordered);
  if (!parsed && err.str().find(parsed.error().Message()) == std::string::npos &&
      parsed.error().Message() != "flag: help requested") {
    std::abort();
  }
  if (parsed && !err.str().empty()) std::abort();
  return 0;
}
