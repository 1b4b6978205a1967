/*
 * Reads one process environment variable, returning an empty string when it is unset.
 */
#include "base/env.h"

#include <cstdlib>

namespace tarvik::base {

std::string GetEnv(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace tarvik::base
