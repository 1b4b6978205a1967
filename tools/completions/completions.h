#pragma once
// Shell completion scripts for tarvik (bash, zsh, fish), written from the flag
// sets the subcommands parse with, so that what a shell offers and what the
// commands accept cannot drift apart.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tarvik::completions {

/// What a flag's value is completed with, besides its suggestions.
enum class ValueKind { Text, Directory, File };

struct FlagCompletion {
  std::string name;  // without the leading dashes
  std::string help;
  bool takesValue = true;  // false for a boolean flag
  bool repeatable = false;
  ValueKind valueKind = ValueKind::Text;
  std::vector<std::string> suggestions;
};

struct CommandCompletion {
  std::string name;
  std::string summary;
  std::vector<FlagCompletion> flags;  // in ascending name order
};

/// The values a help text spells out in its last parentheses: "(a|b|c)" and
/// "(1, 2, or 3)" list the accepted values, "(e.g. x)" gives one example. Any
/// other parenthesised remark ("(repeatable)") gives none.
std::vector<std::string> SuggestionsFromHelp(std::string_view help);

/// The eight subcommands in usage order, each with its flags as its flag set
/// defines them. Fails when a subcommand has no flag set, or when a value kind
/// or extra suggestion kept here names a flag that no subcommand defines.
base::Result<std::vector<CommandCompletion>> DescribeCommands();

/// The completion scripts: for bash (sourced, or loaded by bash-completion as
/// completions/tarvik), for zsh (_tarvik on the fpath, or sourced after
/// compinit) and for fish (vendor_completions.d/tarvik.fish).
std::string BashScript(const std::vector<CommandCompletion>& commands);
std::string ZshScript(const std::vector<CommandCompletion>& commands);
std::string FishScript(const std::vector<CommandCompletion>& commands);

}  // namespace tarvik::completions
