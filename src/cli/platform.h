#pragma once
// What only the operating system can tell the front end.

#include <string>
#include <vector>

namespace tarvik::cli {

/// The process environment as "name=value" entries, in the order the system gives.
std::vector<std::string> processEnvironment();

/// True when fd is open and refers to a character device (a terminal, a console
/// or the null device).
bool isCharacterDevice(int fd);

}  // namespace tarvik::cli
