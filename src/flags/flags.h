#pragma once
// Per-command flag parsing: reorderArgs moves flags ahead of positional words, and
// FlagSet parses them with the classic single-dash rules (-name, --name,
// -name=value), writing its messages and usage listing to the error stream it was
// given.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace tarvik::flags {

using Args = std::vector<std::string>;

/// Moves every flag word (with its value, unless it is boolean or holds "=") in
/// front of the positional words, keeping both groups in order. A "--" ends the
/// walk; what follows it is positional. Never fails.
Args reorderArgs(const Args& args, const std::set<std::string>& boolFlags);

enum class FlagKind { String, Int, Bool, StringSlice };

struct FlagInfo {
  std::string name;
  FlagKind kind;
  std::string help;
  std::string defaultText;  // the default as text, unquoted; empty when it is the zero value
};

class FlagSet {
 public:
  FlagSet(std::string name, std::ostream& err);

  void String(const std::string& name, std::string* target, const std::string& defaultValue,
              const std::string& help);
  void Int(const std::string& name, std::int64_t* target, std::int64_t defaultValue,
           const std::string& help);
  void Bool(const std::string& name, bool* target, bool defaultValue, const std::string& help);
  /// A repeatable text flag: each occurrence appends one value, commas and all.
  void StringSlice(const std::string& name, std::vector<std::string>* target,
                   const std::string& help);

  /// Parses args (already reordered). On failure the message and the usage
  /// listing go to the error stream and the error is returned; -h/--help gives the
  /// listing and "flag: help requested".
  base::Status Parse(const Args& args);
  /// The words left after parsing: the positionals, or after a failure the words
  /// the parser had not yet consumed.
  const Args& Positionals() const { return positionals_; }
  /// The names of the boolean flags, for reorderArgs.
  std::set<std::string> BoolFlagNames() const;
  /// The defined flags in ascending name order.
  std::vector<FlagInfo> Flags() const;
  const std::string& Name() const { return name_; }
  /// Writes "Usage of <name>:" and the listing.
  void PrintUsage() const;

 private:
  using Target = std::variant<std::string*, std::int64_t*, bool*, std::vector<std::string>*>;
  struct Flag {
    FlagInfo info;
    Target target;
  };

  void define(FlagInfo info, Target target);
  const Flag* find(std::string_view name) const;
  /// Parses the flag at args[next], advancing next past what it consumed; false
  /// when args[next] ends the flags.
  base::Result<bool> parseOne(const Args& args, std::size_t& next);
  base::Error fail(const std::string& message);

  std::string name_;
  std::ostream& err_;
  std::vector<Flag> flags_;  // in ascending name order
  Args positionals_;
};

/// reorderArgs with the set's boolean flags, then Parse.
base::Status ParseCommandLine(FlagSet& set, const Args& args);

}  // namespace tarvik::flags
