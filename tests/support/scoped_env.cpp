#include "support/scoped_env.h"

#include <stdlib.h>

namespace tarvik::testing {

ScopedEnv::~ScopedEnv() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

void ScopedEnv::remember(const std::string& name) {
  if (saved_.count(name) != 0) return;
  const char* value = ::getenv(name.c_str());
  saved_[name] = value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

void ScopedEnv::Set(const std::string& name, const std::string& value) {
  remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::Unset(const std::string& name) {
  remember(name);
  ::unsetenv(name.c_str());
}

}  // namespace tarvik::testing
