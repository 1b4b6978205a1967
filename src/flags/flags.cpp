/*
 * Parses a subcommand's command-line words into bound variables. FlagSet keeps its flags sorted by
 * name, each with a typed pointer to its target. Parse reads leading flag words one at a time
 * through parseOne and stops at the first non-flag word, at "--" or at an error; the remaining
 * words become positionals. ParseCommandLine first runs reorderArgs, so flags written after
 * positionals are still seen. Integers accept a sign, base prefixes and underscores between
 * digits.
 */
#include "flags/flags.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <optional>
#include <utility>

#include "textfmt/quote.h"
#include "textfmt/text.h"

namespace tarvik::flags {
namespace {

// Syntax and Range choose between the "parse error" and "value out of range" messages.
enum class NumberProblem { None, Syntax, Range };

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Underscores may stand only between digits, or between a base prefix and a digit.
bool underscoresAllowed(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! anything else
  std::size_t i = 0;
  bool hex = false;
  // A base prefix counts as a digit, so "0x_ff" is allowed, while "_1" and "1__2" are not.
  if (s.size() >= 2 && s[0] == '0' &&
      (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    const char c = lower(s[i]);
    if ((c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f')) {
      saw = '0';
    } else if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
    } else {
      // Outside hex, a letter right after an underscore is rejected, so "1_a" fails.
      if (saw == '_') return false;
      saw = '!';
    }
  }
  // A trailing underscore, as in "12_", fails.
  return saw != '_';
}

// The magnitude of an unsigned number with an optional base prefix. An overflow is
// reported as soon as it happens, before later digits are looked at.
NumberProblem parseMagnitude(std::string_view s, std::uint64_t& out) {
  if (s.empty()) return NumberProblem::Syntax;
  const std::string_view whole = s;
  unsigned base = 10;
  // A leading 0 on its own means octal, so "010" is 8 and "0" is octal zero.
  if (s[0] == '0') {
    // The size check means a bare "0x" is read as octal digits "x", which then fails as a syntax
    // error.
    if (s.size() >= 3 && lower(s[1]) == 'b') {
      base = 2;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'o') {
      base = 8;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'x') {
      base = 16;
      s.remove_prefix(2);
    } else {
      base = 8;
      s.remove_prefix(1);
    }
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // cutoff is the smallest n that would overflow when multiplied by base; for base 10 it is kMax /
  // 10 + 1.
  const std::uint64_t cutoff = kMax / base + 1;
  bool underscores = false;
  std::uint64_t n = 0;
  for (const char raw : s) {
    const char c = lower(raw);
    unsigned digit = 0;
    // Underscores are skipped while digits accumulate and are checked afterwards against the whole
    // text.
    if (c == '_') {
      underscores = true;
      continue;
    }
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'z') {
      // Every letter gets a value of 10 or more, so a digit too large for the base, such as "9" in
      // "09" or "g" in hex, is a syntax error.
      digit = static_cast<unsigned>(c - 'a') + 10;
    } else {
      return NumberProblem::Syntax;
    }
    if (digit >= base) return NumberProblem::Syntax;
    if (n >= cutoff) return NumberProblem::Range;
    n *= base;
    const std::uint64_t next = n + digit;
    // Adding the digit can still wrap after the multiply; unsigned wraparound shows as next < n.
    if (next < n) return NumberProblem::Range;
    n = next;
  }
  // Range errors found in the loop are returned first, before a misplaced underscore is noticed
  // here.
  if (underscores && !underscoresAllowed(whole)) return NumberProblem::Syntax;
  out = n;
  return NumberProblem::None;
}

NumberProblem parseInteger(std::string_view s, std::int64_t& out) {
  if (s.empty()) return NumberProblem::Syntax;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  std::uint64_t magnitude = 0;
  if (const NumberProblem p = parseMagnitude(s, magnitude); p != NumberProblem::None) return p;
  // kLimit is 2^63. The largest positive int64 is one less, while a negative value can reach
  // exactly -2^63.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  if (!negative && magnitude >= kLimit) return NumberProblem::Range;
  if (negative && magnitude > kLimit) return NumberProblem::Range;
  // Negating in unsigned arithmetic before the cast avoids overflowing int64 for
  // -9223372036854775808.
  out = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return NumberProblem::None;
}

// Only these six spellings are accepted for each value, so "yes" or "on" fail.
std::optional<bool> parseBool(std::string_view s) {
  for (const char* yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (s == yes) return true;
  }
  for (const char* no : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (s == no) return false;
  }
  return std::nullopt;
}

std::string kindWord(FlagKind kind) {
  switch (kind) {
    case FlagKind::String:
      return "string";
    case FlagKind::Int:
      return "int";
    case FlagKind::StringSlice:
      // Slice flags are shown as "value" in usage. Bool gets no word because PrintUsage never asks
      // for one.
      return "value";
    case FlagKind::Bool:
      break;
  }
  return "";
}

}  // namespace

// Moves flag words, plus the word after each flag that takes a value and has no '=', in front of
// the positionals. For example, ["x", "--dir", "d", "y"] becomes ["--dir", "d", "x", "y"]. Every
// word after "--" stays positional, and the "--" itself is dropped.
Args reorderArgs(const Args& args, const std::set<std::string>& boolFlags) {
  Args flagWords;
  Args positionals;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      positionals.insert(positionals.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                         args.end());
      break;
    }
    // An empty word, a lone "-" and any word without a leading hyphen are positionals.
    if (arg.empty() || arg[0] != '-' || arg == "-") {
      positionals.push_back(arg);
      continue;
    }
    flagWords.push_back(arg);
    const std::size_t start = arg.find_first_not_of('-');
    const std::string name = start == std::string::npos ? "" : arg.substr(start);
    // A bool flag or an inline "name=value" takes no following word. An unknown name is treated
    // like a flag with a value and takes one.
    if (name.find('=') != std::string::npos || boolFlags.count(name) != 0) continue;
    // At the end of the list there is no word to take; Parse then reports the missing argument.
    if (i + 1 < args.size()) flagWords.push_back(args[++i]);
  }
  flagWords.insert(flagWords.end(), positionals.begin(), positionals.end());
  return flagWords;
}

FlagSet::FlagSet(std::string name, std::ostream& err) : name_(std::move(name)), err_(err) {}

void FlagSet::define(FlagInfo info, Target target) {
  assert(find(info.name) == nullptr && "flag defined twice");
  // Inserting in name order keeps flags_ sorted, so the usage text and Flags() list flags
  // alphabetically.
  const auto at =
      std::lower_bound(flags_.begin(), flags_.end(), info.name,
                       [](const Flag& f, const std::string& n) { return f.info.name < n; });
  flags_.insert(at, Flag{std::move(info), target});
}

void FlagSet::String(const std::string& name, std::string* target, const std::string& defaultValue,
                     const std::string& help) {
  *target = defaultValue;
  define({name, FlagKind::String, help, defaultValue}, target);
}

void FlagSet::Int(const std::string& name, std::int64_t* target, std::int64_t defaultValue,
                  const std::string& help) {
  *target = defaultValue;
  // A zero default is stored as empty text, so usage prints no "(default 0)".
  define({name, FlagKind::Int, help, defaultValue == 0 ? "" : std::to_string(defaultValue)},
         target);
}

void FlagSet::Bool(const std::string& name, bool* target, bool defaultValue,
                   const std::string& help) {
  *target = defaultValue;
  // Only a true default is shown in usage; a false one leaves the text empty.
  define({name, FlagKind::Bool, help, defaultValue ? "true" : ""}, target);
}

void FlagSet::StringSlice(const std::string& name, std::vector<std::string>* target,
                          const std::string& help) {
  // The target is not reset; its current contents, joined with commas, become the default shown in
  // usage.
  define({name, FlagKind::StringSlice, help, textfmt::Join(*target, ",")}, target);
}

const FlagSet::Flag* FlagSet::find(std::string_view name) const {
  for (const Flag& f : flags_) {
    if (f.info.name == name) return &f;
  }
  return nullptr;
}

// reorderArgs needs these names to know which flags take no value word.
std::set<std::string> FlagSet::BoolFlagNames() const {
  std::set<std::string> names;
  for (const Flag& f : flags_) {
    if (f.info.kind == FlagKind::Bool) names.insert(f.info.name);
  }
  return names;
}

std::vector<FlagInfo> FlagSet::Flags() const {
  std::vector<FlagInfo> infos;
  infos.reserve(flags_.size());
  for (const Flag& f : flags_) infos.push_back(f.info);
  return infos;
}

void FlagSet::PrintUsage() const {
  std::string text = "Usage of " + name_ + ":\n";
  for (const Flag& f : flags_) {
    text += "  -" + f.info.name;
    // Bool flags are printed bare, as "-json"; the others add a kind word, as in "-dir string".
    if (f.info.kind != FlagKind::Bool) text += " " + kindWord(f.info.kind);
    text += "\n    \t" + f.info.help;
    if (!f.info.defaultText.empty()) {
      // Only string defaults are quoted, as in (default "."); int and slice defaults are printed
      // as they are.
      const bool quoted = f.info.kind == FlagKind::String;
      text +=
          " (default " + (quoted ? textfmt::Quote(f.info.defaultText) : f.info.defaultText) + ")";
    }
    text += "\n";
  }
  err_ << text;
}

// Prints the message and the usage text to err, then returns the same message as the error.
base::Error FlagSet::fail(const std::string& message) {
  err_ << message << '\n';
  PrintUsage();
  return base::Error::New(message);
}

base::Status FlagSet::Parse(const Args& args) {
  std::size_t next = 0;
  base::Status status;
  for (;;) {
    auto more = parseOne(args, next);
    if (!more) {
      status = more.error();
      break;
    }
    // false from parseOne means the flags ended without an error.
    if (!*more) break;
  }
  // Whatever next points at when parsing stops, including after an error, becomes the positionals.
  positionals_.assign(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
  return status;
}

base::Result<bool> FlagSet::parseOne(const Args& args, std::size_t& next) {
  if (next >= args.size()) return false;
  const std::string& word = args[next];
  // A lone "-" or any word not starting with '-' ends the flags and is kept for the positionals.
  if (word.size() < 2 || word[0] != '-') return false;
  std::size_t hyphens = 1;
  if (word[1] == '-') {
    hyphens = 2;
    if (word.size() == 2) {  // "--" ends the flags and is consumed
      ++next;
      return false;
    }
  }
  std::string name = word.substr(hyphens);
  // Three hyphens, as in "---x", or an empty name, as in "-=x", is a syntax error.
  if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + word);
  // The flag word is consumed before its value, so next already points at a possible value word.
  ++next;

  std::optional<std::string> value;
  if (const auto eq = name.find('='); eq != std::string::npos) {
    value = name.substr(eq + 1);
    name.resize(eq);
  }
  const Flag* flag = find(name);
  if (flag == nullptr) {
    // An undefined -help or -h prints usage and fails with a fixed error instead of the "provided
    // but not defined" message.
    if (name == "help" || name == "h") {
      PrintUsage();
      return base::Error::New("flag: help requested");
    }
    return fail("flag provided but not defined: -" + name);
  }

  if (auto* target = std::get_if<bool*>(&flag->target)) {
    // A bool flag never takes the next word: "-json false" sets it true and leaves "false" for the
    // positionals, and only "-json=false" clears it.
    if (!value) {
      **target = true;
      return true;
    }
    const std::optional<bool> parsed = parseBool(*value);
    if (!parsed) {
      return fail("invalid boolean value " + textfmt::Quote(*value) + " for -" + name +
                  ": parse error");
    }
    **target = *parsed;
    return true;
  }

  // A flag with a value takes the next word even if it starts with '-', so "--dir --json" sets dir
  // to "--json".
  if (!value && next < args.size()) value = args[next++];
  if (!value) return fail("flag needs an argument: -" + name);

  if (auto* target = std::get_if<std::string*>(&flag->target)) {
    **target = *value;
  } else if (auto* list = std::get_if<std::vector<std::string>*>(&flag->target)) {
    (*list)->push_back(*value);
  } else if (auto* number = std::get_if<std::int64_t*>(&flag->target)) {
    std::int64_t parsed = 0;
    const NumberProblem problem = parseInteger(*value, parsed);
    if (problem != NumberProblem::None) {
      const char* cause = problem == NumberProblem::Range ? "value out of range" : "parse error";
      return fail("invalid value " + textfmt::Quote(*value) + " for flag -" + name + ": " + cause);
    }
    **number = parsed;
  }
  return true;
}

base::Status ParseCommandLine(FlagSet& set, const Args& args) {
  // The bool names come from the same set, so reordering and parsing agree on which flags take a
  // value word.
  return set.Parse(reorderArgs(args, set.BoolFlagNames()));
}

}  // namespace tarvik::flags
