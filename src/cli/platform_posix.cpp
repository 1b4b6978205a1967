/*
 * Reads the environment from environ and tests descriptors with fstat for the POSIX build.
 */
#include <sys/stat.h>

#include "cli/platform.h"

extern char** environ;

namespace tarvik::cli {

std::vector<std::string> processEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

bool isCharacterDevice(int fd) {
  struct stat st {};
  // A closed or negative descriptor gives false rather than an error.
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
}

}  // namespace tarvik::cli
