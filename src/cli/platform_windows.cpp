/*
 * Reads the environment from the C runtime's _environ and asks Windows for the file type behind a
 * C descriptor.
 */
#include <io.h>
#include <stdlib.h>
#include <windows.h>

#include "cli/platform.h"

namespace tarvik::cli {

std::vector<std::string> processEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = _environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

bool isCharacterDevice(int fd) {
  if (fd < 0) return false;
  const intptr_t handle = _get_osfhandle(fd);
  // _get_osfhandle returns -1 for a descriptor with no open handle.
  if (handle == -1) return false;
  return GetFileType(reinterpret_cast<HANDLE>(handle)) == FILE_TYPE_CHAR;
}

}  // namespace tarvik::cli
