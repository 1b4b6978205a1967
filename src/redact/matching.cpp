#include "redact/matching.h"

#include <algorithm>
#include <optional>

#include "textfmt/utf8.h"

namespace tarvik::redact {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr int kShortestValue = 8;  // characters; the {8,} of the key-value pattern

bool isSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// RE2's \b: the bytes on either side differ in being ASCII word characters.
bool isWordBoundary(std::string_view text, std::size_t pos) {
  const bool before = pos > 0 && isWordByte(static_cast<unsigned char>(text[pos - 1]));
  const bool after = pos < text.size() && isWordByte(static_cast<unsigned char>(text[pos]));
  return before != after;
}

bool isQuote(unsigned char c) { return c == '"' || c == '\''; }

bool endsValue(unsigned char c) { return isSpace(c) || isQuote(c) || c == ',' || c == ';'; }

std::optional<Match> matchAt(const redactionRule& rule, std::string_view text, std::size_t start) {
  Match m;
  const re2::StringPiece context(text.data(), text.size());
  if (!rule.pattern->Match(context, start, text.size(), RE2::ANCHOR_START, m.groups,
                           1 + rule.groupsNeeded)) {
    return std::nullopt;
  }
  m.start = start;
  m.end = start + m.groups[0].size();
  return m;
}

// Where the value of a key-value candidate would begin: after the separator, the
// white space after it and an optional quote. The key word and the white space
// before the separator hold no ":" or "=", so the first one is the separator.
std::size_t valueStartAfter(std::string_view text, std::size_t start) {
  std::size_t pos = start;
  while (pos < text.size() && text[pos] != ':' && text[pos] != '=') ++pos;
  if (pos < text.size()) ++pos;
  while (pos < text.size() && isSpace(static_cast<unsigned char>(text[pos]))) ++pos;
  if (pos < text.size() && isQuote(static_cast<unsigned char>(text[pos]))) ++pos;
  return pos;
}

// A maximal run of value characters, and where its last invalid byte lies. Values
// of later candidates often lie inside an earlier one's run and end where it ends,
// so a run is examined once and the examination stays linear.
struct ValueRun {
  std::size_t start = 0;
  std::size_t end = 0;
  std::optional<std::size_t> lastInvalid;

  bool holds(std::size_t pos) const { return pos >= start && pos <= end && end > 0; }
  bool validFrom(std::size_t pos) const { return !lastInvalid || *lastInvalid < pos; }
};

ValueRun examineRun(std::string_view text, std::size_t start) {
  ValueRun run{start, start, std::nullopt};
  while (run.end < text.size() && !endsValue(static_cast<unsigned char>(text[run.end]))) {
    if ((text[run.end] & 0x80) == 0) {
      ++run.end;
      continue;
    }
    const auto d = textfmt::DecodeRune(text, run.end);
    if (!d.valid) run.lastInvalid = run.end;
    run.end += d.width;
  }
  return run;
}

// text[start, end) with each invalid byte as U+FFFD, after one byte of context
// (copied as it is: \b only asks whether a byte is a word character).
void mapWindow(std::string_view text, std::size_t start, std::size_t end, KeyValueScratch& s) {
  s.window.clear();
  s.replacementCharacters.clear();
  if (start > 0) s.window += text[start - 1];
  for (std::size_t i = start; i < end;) {
    const auto d = textfmt::DecodeRune(text, i);
    if (d.valid) {
      s.window.append(text.substr(i, d.width));
    } else {
      s.replacementCharacters.push_back(s.window.size());
      s.window.append(kReplacementCharacter);
    }
    i += d.width;
  }
}

// The end of the first count characters of text from start, or of text.
std::size_t afterCharacters(std::string_view text, std::size_t start, int count) {
  std::size_t pos = start;
  for (int i = 0; i < count && pos < text.size(); ++i) pos += textfmt::DecodeRune(text, pos).width;
  return pos;
}

// The match at a candidate whose value holds invalid bytes, found on a mapped
// copy of just that candidate's text. A copy cut after the first eight value
// characters decides cheaply whether there is a match at all (the pattern has
// nothing after the value that could fail); only then is the whole run mapped.
std::optional<Match> matchOverReplacementCharacters(const redactionRule& rule,
                                                    std::string_view text, std::size_t start,
                                                    std::size_t valueStart, const ValueRun& run,
                                                    KeyValueScratch& s) {
  const std::size_t context = start > 0 ? 1 : 0;
  mapWindow(text, start, afterCharacters(text, valueStart, kShortestValue), s);
  if (!matchAt(rule, s.window, context)) return std::nullopt;

  // The value takes the whole run; a quote after it may belong to the match too.
  mapWindow(text, start, std::min(run.end + 1, text.size()), s);
  std::optional<Match> m = matchAt(rule, s.window, context);
  if (!m) return std::nullopt;
  const auto before = std::lower_bound(s.replacementCharacters.begin(),
                                       s.replacementCharacters.end(), m->end) -
                      s.replacementCharacters.begin();
  const std::size_t mappedLength = m->end - context;
  m->start = start;
  m->end = start + mappedLength -
           static_cast<std::size_t>(before) * (kReplacementCharacter.size() - 1);
  // The key word and the separator come before any invalid byte, so they stand at
  // the same offsets in text.
  for (int g = 1; g <= rule.groupsNeeded; ++g) {
    const auto offset = static_cast<std::size_t>(m->groups[g].data() - s.window.data()) - context;
    m->groups[g] = re2::StringPiece(text.data() + start + offset, m->groups[g].size());
  }
  m->groups[0] = re2::StringPiece(text.data() + m->start, m->end - m->start);
  return m;
}

}  // namespace

bool couldMatchBearer(std::string_view text, std::size_t start) {
  constexpr std::size_t kWord = 6;         // "bearer"
  constexpr std::size_t kCredential = 16;  // the {16,} of the bearer pattern
  std::size_t pos = start + kWord;
  while (pos < text.size() && isSpace(static_cast<unsigned char>(text[pos]))) ++pos;
  const std::size_t credentialStart = pos;
  while (pos < text.size() && pos - credentialStart < kCredential) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (!isWordByte(c) && c != '.' && c != '-' && c < 0x80) break;
    ++pos;
  }
  return pos - credentialStart >= kCredential;
}

void matchAtCandidates(const redactionRule& rule, std::string_view text,
                       const std::vector<std::size_t>& starts, std::vector<Match>& matches,
                       bool (*couldMatch)(std::string_view text, std::size_t start)) {
  matches.clear();
  std::size_t resume = 0;
  for (const std::size_t start : starts) {
    if (start < resume) continue;
    if (couldMatch != nullptr && !couldMatch(text, start)) continue;
    if (auto m = matchAt(rule, text, start)) {
      matches.push_back(*m);
      resume = m->end;
    }
  }
}

void matchKeyValueAtCandidates(const redactionRule& rule, std::string_view text,
                               const std::vector<std::size_t>& starts, KeyValueScratch& scratch,
                               std::vector<Match>& matches) {
  matches.clear();
  std::size_t resume = 0;
  ValueRun run;
  for (const std::size_t start : starts) {
    if (start < resume) continue;
    // Most candidates fail one of two cheap tests, which spare running the
    // pattern: \b before the key word, and a value of at least eight bytes
    // (eight characters need them, an invalid byte being one character).
    if (!isWordBoundary(text, start)) continue;
    const std::size_t valueStart = valueStartAfter(text, start);
    if (!run.holds(valueStart)) run = examineRun(text, valueStart);
    if (run.end - valueStart < kShortestValue) continue;
    // Where the value is valid UTF-8, RE2 sees the text as the rule does.
    std::optional<Match> m =
        run.validFrom(valueStart)
            ? matchAt(rule, text, start)
            : matchOverReplacementCharacters(rule, text, start, valueStart, run, scratch);
    if (m) {
      matches.push_back(*m);
      resume = m->end;
    }
  }
}

}  // namespace tarvik::redact
