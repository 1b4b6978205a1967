// tarvik-completions: writes the shell completion scripts for tarvik into a
// directory, as tarvik.bash, _tarvik and tarvik.fish. Runs at build time.
#include <filesystem>
#include <iostream>
#include <string>

#include "base/files.h"
#include "completions/completions.h"

// Exits with 2 on a wrong argument count and with 1 on any other failure.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tarvik-completions OUTPUT-DIR\n";
    return 2;
  }
  auto commands = tarvik::completions::DescribeCommands();
  if (!commands) {
    std::cerr << "tarvik-completions: " << commands.error().Message() << '\n';
    return 1;
  }
  const std::filesystem::path dir = argv[1];
  const std::filesystem::perms mode = std::filesystem::perms(0644);
  // All three scripts are held in memory before the directory is made, so no file is touched
  // unless the descriptions succeeded.
  const std::pair<const char*, std::string> scripts[] = {
      {"tarvik.bash", tarvik::completions::BashScript(*commands)},
      {"_tarvik", tarvik::completions::ZshScript(*commands)},
      {"tarvik.fish", tarvik::completions::FishScript(*commands)},
  };
  // Creates the output directory with mode 0755 before writing anything into it.
  if (auto made = tarvik::base::CreateDirectories(dir, std::filesystem::perms(0755)); !made) {
    std::cerr << "tarvik-completions: " << made.error().Message() << '\n';
    return 1;
  }
  for (const auto& [name, text] : scripts) {
    // Stops at the first write that fails; scripts written before it stay in place with mode 0644.
    if (auto written = tarvik::base::WriteFileAtomic(dir / name, text, mode); !written) {
      std::cerr << "tarvik-completions: " << written.error().Message() << '\n';
      return 1;
    }
  }
  return 0;
}
