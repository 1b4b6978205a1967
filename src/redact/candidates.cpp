/*
 * Finds, for each redaction rule, the byte offsets where a match could begin, and the points where
 * text may be split. findCandidates makes one findTriggers pass, which also counts line feeds,
 * then addCandidate checks the bytes around each trigger and records where its rule's literal
 * begins. For ":" and "=" it walks back over white space to a key word instead.
 */
#include "redact/candidates.h"

#include <optional>

#include "redact/trigger_scan.h"

namespace tarvik::redact {
namespace {

// Three bytes in UTF-8, so matching it for k moves the position back three bytes instead of one.
constexpr std::string_view kKelvinSign = "\u212A";  // folds to k
constexpr std::string_view kLongS = "\u017F";       // folds to s

// The key words of the key-value rule with each optional joiner spelled out,
// grouped by their last letter.
constexpr std::string_view kKeyWordsEndingInY[] = {"apikey", "api_key", "api-key"};
constexpr std::string_view kKeyWordsEndingInT[] = {"secret"};
constexpr std::string_view kKeyWordsEndingInD[] = {"password", "passwd"};
constexpr std::string_view kKeyWordsEndingInN[] = {"accesstoken", "access_token", "access-token"};

bool isSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// substr stops at the text's end, so a literal running past it compares unequal; pos itself must
// not exceed the size.
bool startsWith(std::string_view text, std::size_t pos, std::string_view literal) {
  return text.substr(pos, literal.size()) == literal;
}

bool endsAt(std::string_view text, std::size_t end, std::string_view literal) {
  return end >= literal.size() && text.substr(end - literal.size(), literal.size()) == literal;
}

bool isOneOf(std::string_view text, std::size_t pos, std::string_view set) {
  return pos < text.size() && set.find(text[pos]) != std::string_view::npos;
}

// Or-ing 0x20 lowercases ASCII capitals and turns no other byte into a lowercase letter, so
// lowerWord must be all lowercase letters.
bool startsWithFolded(std::string_view text, std::size_t pos, std::string_view lowerWord) {
  if (text.size() - pos < lowerWord.size()) return false;
  for (std::size_t i = 0; i < lowerWord.size(); ++i) {
    if ((static_cast<unsigned char>(text[pos + i]) | 0x20) != lowerWord[i]) return false;
  }
  return true;
}

// Matches lowerWord backwards so that it ends at end, ignoring ASCII case and
// accepting the two non-ASCII spellings of k and s; returns where it starts.
std::optional<std::size_t> keyWordEndingAt(std::string_view text, std::size_t end,
                                           std::string_view lowerWord) {
  std::size_t pos = end;
  for (auto it = lowerWord.rbegin(); it != lowerWord.rend(); ++it) {
    const char want = *it;
    const bool isLetter = want >= 'a' && want <= 'z';
    const auto before = pos > 0 ? static_cast<unsigned char>(text[pos - 1]) : 0;
    // Non-letters such as "_" and "-" must match exactly. Example: for "ſecret" with end 8, the
    // letters t, e, r, c and e each step back one byte to 2; then s fails against 0xBF, and the
    // long s takes pos to 0.
    if (pos > 0 && (isLetter ? (before | 0x20) == want : before == want)) {
      --pos;
    } else if (want == 'k' && endsAt(text, pos, kKelvinSign)) {
      pos -= kKelvinSign.size();
    } else if (want == 's' && endsAt(text, pos, kLongS)) {
      pos -= kLongS.size();
    } else {
      return std::nullopt;
    }
  }
  return pos;
}

// The start of the key word of the key-value rule that ends, after optional white
// space, right before text[separator]; nullopt when there is none.
std::optional<std::size_t> keyWordStartBefore(std::string_view text, std::size_t separator) {
  std::size_t end = separator;
  while (end > 0 && isSpace(static_cast<unsigned char>(text[end - 1]))) --end;
  // Only white space before the separator leaves no room for a key word.
  if (end == 0) return std::nullopt;
  // No two words end alike (y, t, d after r or w, n), so at most one fits.
  const auto tryWords = [&](const auto& words) -> std::optional<std::size_t> {
    for (std::string_view word : words) {
      if (auto start = keyWordEndingAt(text, end, word)) return start;
    }
    return std::nullopt;
  };
  // No key word ends in k or s, so a match ends in a plain ASCII letter, and its lowercased last
  // byte picks the one group to try.
  switch (static_cast<unsigned char>(text[end - 1]) | 0x20) {
    case 'y':
      return tryWords(kKeyWordsEndingInY);
    case 't':
      return tryWords(kKeyWordsEndingInT);
    case 'd':
      return tryWords(kKeyWordsEndingInD);
    case 'n':
      return tryWords(kKeyWordsEndingInN);
    default:
      return std::nullopt;
  }
}

// The trigger may sit inside its rule's literal, so the start is shifted back: one byte for "sk"
// and "AKIA", two for "AIza". The tests are loose only where that adds candidates; for example, a
// GitHub start is "g", any byte, one of "pousr", then "_".
void addCandidate(std::string_view text, std::size_t i, Candidates& out) {
  switch (text[i]) {
    case 'k':
      if (i >= 1 && text[i - 1] == 's') out.starts[kApiKeyRule].push_back(i - 1);
      break;
    case 'g':
      if ((isOneOf(text, i + 2, "pousr") && isOneOf(text, i + 3, "_")) ||
          startsWith(text, i, "github_pat_")) {
        out.starts[kGithubTokenRule].push_back(i);
      }
      break;
    case 'z':
      if (i >= 2 && startsWith(text, i - 2, "AIza")) out.starts[kGoogleKeyRule].push_back(i - 2);
      break;
    case 'K':
      if (i >= 1 && startsWith(text, i - 1, "AKIA")) out.starts[kAwsKeyRule].push_back(i - 1);
      break;
    case 'x':
      if (startsWith(text, i, "xox") && isOneOf(text, i + 3, "baprs") &&
          isOneOf(text, i + 4, "-")) {
        out.starts[kSlackTokenRule].push_back(i);
      }
      break;
    case 'b':
    case 'B':
      // The length check comes before text[i + 6] is read.
      if (startsWithFolded(text, i, "bearer") && i + 6 < text.size() &&
          isSpace(static_cast<unsigned char>(text[i + 6]))) {
        out.starts[kBearerRule].push_back(i);
      }
      break;
    case ':':
    case '=':
      if (auto start = keyWordStartBefore(text, i)) out.starts[kKeyValueRule].push_back(*start);
      break;
    default:
      break;
  }
}

}  // namespace

// Both outputs are cleared first, so buffers reused across pieces carry nothing over.
std::size_t findCandidates(std::string_view text, std::vector<std::size_t>& triggers,
                           Candidates& out) {
  out.clear();
  triggers.clear();
  const std::size_t lineFeeds = findTriggers(text, triggers);
  for (const std::size_t i : triggers) addCandidate(text, i, out);
  return lineFeeds;
}

std::size_t nextCut(std::string_view text, std::size_t from) {
  const std::size_t n = text.size();
  const auto at = [&](std::size_t j) { return static_cast<unsigned char>(text[j]); };
  for (std::size_t cut = from; cut < n; ++cut) {
    // This reads the byte before cut, so from must be at least 1.
    const unsigned char before = at(cut - 1);
    if (before == ',' || before == ';') return cut;
    if (!isSpace(before) || isSpace(at(cut)) || at(cut) == ':' || at(cut) == '=') continue;
    // Example: in "key: abc" the cut before "a" is refused because the spaces follow ":"; in
    // "Bearer xyz" they follow "r", as they would after any word ending in r.
    std::size_t runStart = cut - 1;
    while (runStart > 0 && isSpace(at(runStart - 1))) --runStart;
    if (runStart == 0) return cut;
    const unsigned char beforeRun = at(runStart - 1);
    if (beforeRun != ':' && beforeRun != '=' && beforeRun != 'r' && beforeRun != 'R') return cut;
  }
  // With no safe cut, the rest of the text stays one piece.
  return n;
}

}  // namespace tarvik::redact
