#pragma once
// The process environment as a map, and lookups of single variables.

#include <map>
#include <string>

namespace tarvik::base {

/// Environment variable name to value, built once per run. Names match exactly.
using Env = std::map<std::string, std::string>;

/// The value of a process environment variable; the empty text when unset.
/// An empty value counts as unset everywhere, so callers test for empty.
std::string GetEnv(const char* name);

}  // namespace tarvik::base
