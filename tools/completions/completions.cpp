/*
 * Turns the flag sets of tarvik's subcommands into completion data and renders that data as bash,
 * zsh and fish scripts. DescribeCommands walks a fixed subcommand table and asks
 * flags::NewCommandFlags for each flag set. It turns every flag into a FlagCompletion, adding a
 * value kind from a small table keyed by flag name and suggestions parsed from the help text plus
 * extra values. BashScript, ZshScript and FishScript each take that vector, keep its command and
 * flag order, and share the quoting helpers above them. DescribeCommands must run first, since the
 * writers only format what it returns.
 */
#include "completions/completions.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "flags/command_flags.h"
#include "textfmt/text.h"

namespace tarvik::completions {
namespace {

// The name is passed to flags::NewCommandFlags and becomes the completed word; the summary is only
// shown as a description in zsh and fish, since bash lists names alone.
struct Subcommand {
  std::string_view name;
  std::string_view summary;
};

// In the order of the usage text.
constexpr Subcommand kSubcommands[] = {
    {"login", "Log in to the training service"},
    {"start", "Start a mission and build its workspace"},
    {"brief", "Fetch the mission briefing again"},
    {"ask", "Ask a stakeholder of the mission a question"},
    {"hint", "Ask for a hint"},
    {"submit", "Hand in the work for grading"},
    {"debrief", "Answer the debrief questions"},
    {"report", "Show the graded report of a submission"},
};

// Flags whose values name paths. The help texts say so only in prose.
const std::map<std::string, ValueKind>& valueKinds() {
  // Keyed by flag name alone, so a flag of that name gets the kind in whichever subcommand defines
  // it; DescribeCommands fails when no subcommand defines a listed name.
  static const std::map<std::string, ValueKind> kinds = {
      {"dir", ValueKind::Directory},
      {"transcript", ValueKind::File},
  };
  return kinds;
}

// Values offered beyond those the help text names: the help of --stack gives one
// example, and the stand-in service serves python as well.
const std::map<std::string, std::vector<std::string>>& extraSuggestions() {
  // These values are appended after the ones parsed from the help, skipping any already there, and
  // each name is checked against the defined flags like the value kinds.
  static const std::map<std::string, std::vector<std::string>> extras = {
      {"stack", {"python"}},
  };
  return extras;
}

// The pieces of text between separators, each trimmed.
std::vector<std::string> splitTrimmed(std::string_view text, char separator) {
  // Text without the separator, empty text included, gives one piece, so the result is never
  // empty; "a | b|" gives "a", "b" and "".
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    // When end is npos the count end - start is huge, and substr clamps it to the rest of the
    // text.
    pieces.emplace_back(textfmt::TrimSpace(text.substr(start, end - start)));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains from is never
  // rescanned and the loop ends.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

bool hasBlank(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// Text inside single quotes in zsh or bash.
std::string singleQuoted(std::string_view text) {
  // Each quote closes the quoted run, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// The help text inside the brackets of an _arguments option.
std::string zshDescription(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    // A bracket would end the description early and a colon would start the next field of the
    // option spec, so both get a backslash.
    if (c == '[' || c == ']' || c == '\\' || c == ':') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// One value of an _arguments "(a b c)" list.
std::string zshValue(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    // In a parenthesised value list blanks separate values and parentheses end the list, so these
    // are escaped as well.
    if (c == ' ' || c == '(' || c == ')' || c == '\\' || c == ':') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// Builds one _arguments spec: a leading "*" lets a StringSlice flag repeat, "=" after the name
// lets the value be joined with "=" or given as the next word, then come the bracketed help and,
// for value flags, a ":message:action" part. A text flag stack with suggestions a and b gives
// --stack=[help]:stack:(a b).
std::string zshOption(const FlagCompletion& flag) {
  std::string option = flag.repeatable ? "*--" : "--";
  option += flag.name;
  if (flag.takesValue) option += "=";
  option += "[" + zshDescription(flag.help) + "]";
  if (!flag.takesValue) return option;
  switch (flag.valueKind) {
    case ValueKind::Directory:
      return option + ":directory:_files -/";
    case ValueKind::File:
      return option + ":file:_files";
    case ValueKind::Text:
      break;
  }
  // An action of a single space makes _arguments show the message without offering any values.
  if (flag.suggestions.empty()) return option + ":" + flag.name + ": ";
  std::vector<std::string> values;
  for (const std::string& value : flag.suggestions) values.push_back(zshValue(value));
  return option + ":" + flag.name + ":(" + textfmt::Join(values, " ") + ")";
}

// Text inside single quotes in fish.
std::string fishQuoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    // Inside fish single quotes only backslash and quote are special, so each gets a backslash.
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

// A word list for compgen -W, quoted once for the script.
std::string bashWords(const std::vector<std::string>& words) {
  // compgen -W splits the joined string on blanks again, so each word must be free of them.
  return singleQuoted(textfmt::Join(words, " "));
}

}  // namespace

std::vector<std::string> SuggestionsFromHelp(std::string_view help) {
  // The last "(" is used, so earlier parentheses in the help are ignored, together with the first
  // ")" after it.
  const std::size_t open = help.rfind('(');
  if (open == std::string_view::npos) return {};
  const std::size_t close = help.find(')', open);
  if (close == std::string_view::npos) return {};
  const std::string_view inside = textfmt::TrimSpace(help.substr(open + 1, close - open - 1));

  std::vector<std::string> values;
  constexpr std::string_view kExample = "e.g. ";
  // The forms are tried in this order, so "(e.g. a|b)" yields the single value "a|b".
  if (inside.substr(0, kExample.size()) == kExample) {
    values.emplace_back(textfmt::TrimSpace(inside.substr(kExample.size())));
  } else if (inside.find('|') != std::string_view::npos) {
    values = splitTrimmed(inside, '|');
  } else if (inside.find(" or ") != std::string_view::npos) {
    std::string listed(inside);
    // ", or " must go before " or ": the other order turns "1, 2, or 3" into "1, 2,,3", whose
    // empty piece rejects the list; this order gives "1, 2,3" and the values 1, 2 and 3.
    replaceAll(listed, ", or ", ",");
    replaceAll(listed, " or ", ",");
    values = splitTrimmed(listed, ',');
  }
  // A remark in prose, not a list of values.
  for (const std::string& value : values) {
    // "(one or more names)" splits into "one" and "more names", and the blank in the second
    // rejects the whole list; text matching none of the three forms leaves values empty and
    // returns nothing.
    if (value.empty() || hasBlank(value)) return {};
  }
  return values;
}

base::Result<std::vector<CommandCompletion>> DescribeCommands() {
  std::vector<CommandCompletion> commands;
  // Names of every flag of every subcommand, used after the loop to check that each key in the
  // value-kind and extra tables names a real flag.
  std::set<std::string> defined;
  std::ostringstream discarded;  // the flag sets print nothing unless they parse
  for (const Subcommand& subcommand : kSubcommands) {
    auto flagSet = flags::NewCommandFlags(subcommand.name, discarded);
    // One missing flag set fails the whole description instead of skipping that subcommand.
    if (!flagSet) {
      return base::Error::New("no flag set for subcommand \"" + std::string(subcommand.name) +
                              "\"");
    }
    CommandCompletion command{std::string(subcommand.name), std::string(subcommand.summary), {}};
    for (const flags::FlagInfo& info : flagSet->set.Flags()) {
      defined.insert(info.name);
      FlagCompletion flag;
      flag.name = info.name;
      flag.help = info.help;
      // Only Bool flags take no value and only StringSlice flags repeat; every other kind counts
      // as a single-valued flag.
      flag.takesValue = info.kind != flags::FlagKind::Bool;
      flag.repeatable = info.kind == flags::FlagKind::StringSlice;
      if (flag.takesValue) {
        if (auto kind = valueKinds().find(info.name); kind != valueKinds().end()) {
          flag.valueKind = kind->second;
        }
        flag.suggestions = SuggestionsFromHelp(info.help);
        if (auto extra = extraSuggestions().find(info.name); extra != extraSuggestions().end()) {
          for (const std::string& value : extra->second) {
            if (std::find(flag.suggestions.begin(), flag.suggestions.end(), value) ==
                flag.suggestions.end()) {
              flag.suggestions.push_back(value);
            }
          }
        }
      }
      command.flags.push_back(std::move(flag));
    }
    commands.push_back(std::move(command));
  }
  // Checked after all subcommands, so a name counts if any of them defines it; the first unknown
  // name is the error returned.
  for (const auto& [name, kind] : valueKinds()) {
    if (defined.count(name) == 0) {
      return base::Error::New("value kind given for unknown flag --" + name);
    }
  }
  for (const auto& [name, values] : extraSuggestions()) {
    if (defined.count(name) == 0) {
      return base::Error::New("suggestions given for unknown flag --" + name);
    }
  }
  return commands;
}

// Sorts value flags into four groups by a "command:flag" key, which the generated _tarvik_values
// matches against "$1:$2", and writes each command's flag list as an arm of _tarvik_flags.
std::string BashScript(const std::vector<CommandCompletion>& commands) {
  std::vector<std::string> names;
  std::ostringstream flagCases;
  std::vector<std::string> directories;
  std::vector<std::string> files;
  std::vector<std::string> plainValues;
  std::ostringstream suggestionCases;
  for (const CommandCompletion& command : commands) {
    names.push_back(command.name);
    std::vector<std::string> flagWords;
    for (const FlagCompletion& flag : command.flags) {
      flagWords.push_back("--" + flag.name);
      if (!flag.takesValue) continue;
      // The key ties a flag to its subcommand, because flags of the same name in different
      // subcommands may carry different suggestions.
      const std::string key = command.name + ":" + flag.name;
      if (flag.valueKind == ValueKind::Directory) {
        directories.push_back(key);
      } else if (flag.valueKind == ValueKind::File) {
        files.push_back(key);
      } else if (!flag.suggestions.empty()) {
        // Each suggestion list gets its own arm that only sets words; the compgen -W after esac
        // then filters them by the typed prefix.
        suggestionCases << "    " << key << ") words=" << bashWords(flag.suggestions) << " ;;\n";
      } else {
        plainValues.push_back(key);
      }
    }
    flagCases << "    " << command.name << ") echo " << bashWords(flagWords) << " ;;\n";
  }

  std::ostringstream out;
  out << "# bash completion for tarvik                               -*- shell-script -*-\n"
         "# Generated by tarvik-completions from the flags the commands define; change\n"
         "# those, not this file.\n"
         "\n"
         "# The flags of subcommand $1.\n"
         "_tarvik_flags() {\n"
         "  case $1 in\n"
      << flagCases.str()
      << "  esac\n"
         "}\n"
         "\n"
         "# Puts the values for flag $2 of subcommand $1 that start with $3 in\n"
         "# COMPREPLY. Returns 0 for listed values, 2 for paths and 1 for a flag that\n"
         "# takes no value.\n"
         "_tarvik_values() {\n"
         "  local words=\"\"\n"
         "  case $1:$2 in\n"
      << suggestionCases.str();
  // All directory flags share one arm whose pattern joins their keys with "|", written only when
  // there is a key; returning 2 makes _tarvik set the filenames option.
  if (!directories.empty()) {
    out << "    " << textfmt::Join(directories, "|")
        << ") mapfile -t COMPREPLY < <(compgen -d -- \"$3\"); return 2 ;;\n";
  }
  if (!files.empty()) {
    out << "    " << textfmt::Join(files, "|")
        << ") mapfile -t COMPREPLY < <(compgen -f -- \"$3\"); return 2 ;;\n";
  }
  // A value flag with neither a kind nor suggestions gets an empty arm, so words stays empty,
  // compgen offers nothing and 0 is returned, and no flag names are offered where a value belongs.
  if (!plainValues.empty()) out << "    " << textfmt::Join(plainValues, "|") << ") ;;\n";
  // Any other key, a boolean flag or a name the subcommand lacks, returns 1, and _tarvik then
  // offers flag names if the word starts with a dash.
  out << "    *) return 1 ;;\n"
         "  esac\n"
         "  mapfile -t COMPREPLY < <(compgen -W \"$words\" -- \"$3\")\n"
         "  return 0\n"
         "}\n"
         "\n"
         "_tarvik() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=\"\" flag=\"\" prefix=\"\" joined=0 i status\n"
         "  COMPREPLY=()\n"
         "  if ((COMP_CWORD <= 1)); then\n"
         "    mapfile -t COMPREPLY < <(compgen -W "
      << bashWords(names)
      << " -- \"$cur\")\n"
         "    return 0\n"
         "  fi\n"
         "  local command=${COMP_WORDS[1]}\n"
         "  # After \"--\" every word is positional.\n"
         "  for ((i = 2; i < COMP_CWORD; i++)); do\n"
         "    [[ ${COMP_WORDS[i]} == -- ]] && return 0\n"
         "  done\n"
         "  ((COMP_CWORD > 2)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
         "  # A value after \"=\": bash splits --flag=value into three words when \"=\"\n"
         "  # breaks words, and leaves it whole otherwise.\n"
         "  if [[ $cur == = && $prev == -* ]]; then\n"
         "    flag=$prev cur=\"\" joined=1\n"
         "  elif [[ $prev == = ]] && ((COMP_CWORD > 3)); then\n"
         "    flag=${COMP_WORDS[COMP_CWORD - 2]} joined=1\n"
         "  elif [[ $cur == -*=* ]]; then\n"
         "    flag=${cur%%=*} prefix=${cur%%=*}= cur=${cur#*=} joined=1\n"
         "  elif [[ $prev == -?* ]]; then\n"
         "    flag=$prev\n"
         "  fi\n"
         "  if [[ $flag == -?* ]]; then\n"
         "    flag=${flag#-}\n"
         "    _tarvik_values \"$command\" \"${flag#-}\" \"$cur\"\n"
         "    status=$?\n"
         "    if ((status != 1)); then\n"
         "      if [[ -n $prefix ]]; then\n"
         "        COMPREPLY=(\"${COMPREPLY[@]/#/$prefix}\")\n"
         "      elif ((status == 2)); then\n"
         "        compopt -o filenames 2>/dev/null\n"
         "      fi\n"
         "      return 0\n"
         "    fi\n"
         "    # A flag that takes no value: nothing fits after \"=\", else a new word starts.\n"
         "    ((joined)) && return 0\n"
         "  fi\n"
         "  if [[ $cur == -* ]]; then\n"
         "    mapfile -t COMPREPLY < <(compgen -W \"$(_tarvik_flags \"$command\")\" -- \"$cur\")\n"
         "  fi\n"
         "  return 0\n"
         "}\n"
         "\n"
         "complete -F _tarvik tarvik\n";
  return out.str();
}

// Lists each subcommand as "name:summary" for _describe at the second word. For later words it
// shifts the subcommand off words, so each per-command _arguments call treats it as the command
// name and completes only its flags.
std::string ZshScript(const std::vector<CommandCompletion>& commands) {
  std::ostringstream out;
  out << "#compdef tarvik\n"
         "# zsh completion for tarvik. Generated by tarvik-completions from the flags\n"
         "# the commands define; change those, not this file.\n"
         "\n"
         "_tarvik() {\n"
         "  local -a commands\n"
         "  commands=(\n";
  for (const CommandCompletion& command : commands) {
    // The whole name:summary pair is one single-quoted word, so blanks and quotes in the summary
    // survive.
    out << "    " << singleQuoted(command.name + ":" + command.summary) << "\n";
  }
  out << "  )\n"
         "  if ((CURRENT == 2)); then\n"
         "    _describe -t commands 'tarvik command' commands\n"
         "    return\n"
         "  fi\n"
         "  local command=$words[2]\n"
         "  shift words\n"
         "  ((CURRENT--))\n"
         "  case $command in\n";
  for (const CommandCompletion& command : commands) {
    out << "    (" << command.name << ")\n"
        << "      _arguments -S";
    for (const FlagCompletion& flag : command.flags) {
      // Single quotes keep the backslashes from zshOption literal, so _arguments reads them.
      out << " \\\n        " << singleQuoted(zshOption(flag));
    }
    out << " \\\n        '*: :'\n"
           "      ;;\n";
  }
  out << "  esac\n"
         "}\n"
         "\n"
         "# Autoloaded from the fpath, the file is the body of _tarvik; sourced, it\n"
         "# registers the function itself.\n"
         "if [[ $zsh_eval_context[-1] == loadautofunc ]]; then\n"
         "  _tarvik \"$@\"\n"
         "else\n"
         "  compdef _tarvik tarvik\n"
         "fi\n";
  return out.str();
}

// Writes two helper functions that test the words typed so far, then one complete line per
// subcommand and one per flag. Each flag line is guarded by __tarvik_using_command, so it is
// offered only after its subcommand. "complete -c tarvik -f" turns off file completion except
// where a flag brings it back.
std::string FishScript(const std::vector<CommandCompletion>& commands) {
  std::ostringstream out;
  out << "# fish completion for tarvik. Generated by tarvik-completions from the flags\n"
         "# the commands define; change those, not this file.\n"
         "\n"
         "# True while the subcommand is still to be typed.\n"
         "function __tarvik_needs_command\n"
         "    test (count (commandline -opc)) -eq 1\n"
         "end\n"
         "\n"
         "# True when the subcommand is $argv[1].\n"
         "function __tarvik_using_command\n"
         "    set -l words (commandline -opc)\n"
         "    test (count $words) -ge 2; and test $words[2] = $argv[1]\n"
         "end\n"
         "\n"
         "complete -c tarvik -f\n";
  for (const CommandCompletion& command : commands) {
    out << "complete -c tarvik -n __tarvik_needs_command -a " << command.name << " -d "
        << fishQuoted(command.summary) << "\n";
  }
  for (const CommandCompletion& command : commands) {
    out << "\n";
    // Quoted as a single argument because the condition holds a space.
    const std::string condition = fishQuoted("__tarvik_using_command " + command.name);
    for (const FlagCompletion& flag : command.flags) {
      out << "complete -c tarvik -n " << condition << " -l " << flag.name;
      if (flag.takesValue) {
        switch (flag.valueKind) {
          case ValueKind::Directory:
            // -x requires a value and rules out files; the directory candidates come from the fish
            // helper, run at completion time.
            out << " -x -a '(__fish_complete_directories)'";
            break;
          case ValueKind::File:
            // -r requires a value and -F brings file completion back for this flag despite the -f
            // above.
            out << " -r -F";
            break;
          case ValueKind::Text:
            out << " -x";
            if (!flag.suggestions.empty()) {
              // Fish splits this argument on blanks into separate candidates.
              out << " -a " << fishQuoted(textfmt::Join(flag.suggestions, " "));
            }
            break;
        }
      }
      out << " -d " << fishQuoted(flag.help) << "\n";
    }
  }
  return out.str();
}

}  // namespace tarvik::completions
