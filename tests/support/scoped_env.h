#pragma once
// Sets or unsets process environment variables for one test and restores the
// earlier values at scope end.

#include <map>
#include <optional>
#include <string>

namespace tarvik::testing {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void Set(const std::string& name, const std::string& value);
  void Unset(const std::string& name);

 private:
  void remember(const std::string& name);
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace tarvik::testing
