// The fast redaction must give exactly what the plain reference gives. These tests
// generate texts dense with secrets, near misses, odd spellings, invalid bytes and
// cut characters, and compare the two on each.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "redact/internal.h"
#include "redact/trigger_scan.h"

namespace tarvik::redact {
namespace {

class TextGenerator {
 public:
  explicit TextGenerator(unsigned seed) : random_(seed) {}

  std::string text(int fragments) {
    std::string out;
    for (int i = 0; i < fragments; ++i) out += fragment();
    return out;
  }

 private:
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  bool chance(int percent) { return below(100) < percent; }

  template <class T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(static_cast<int>(N))];
  }

  std::string run(std::string_view alphabet, int minLength, int maxLength) {
    std::string out;
    const int length = minLength + below(maxLength - minLength + 1);
    for (int i = 0; i < length; ++i) out += alphabet[below(static_cast<int>(alphabet.size()))];
    return out;
  }

  std::string space() {
    static const char* const kSpaces[] = {"", "", " ", "  ", "\t", "\n", "\r\n", " \n ", "\f", "\v"};
    return pick(kSpaces);
  }

  // Letters, digits, punctuation and non-ASCII text, some of it invalid UTF-8.
  std::string filler() {
    static const char* const kPieces[] = {
        "the ", "and ", "fix ", "key ", "token ", "pass", "word", "sk", "gh", "xo", "AI", "AK",
        "be", "Bear", "er", ",", ";", ":", "=", "\"", "'", "-", "_", ".", "[", "]", "\n", " ",
        "\t", "\r", "{", "}", "\u00e9", "\u65e5\u672c", "\U0001F389", "\xff", "\xc0", "\xe2\x82",
        "\xed\xa0\x80", "\xef\xbf\xbd", "\u017F", "\u212A", "\u0130", "\x01", "0x1f", "AKIA",
        "xox", "sk-", "ghp_", "github_", "AIza", "Bearer ", "secret", "api", "access"};
    return pick(kPieces);
  }

  std::string keyWord() {
    static const char* const kWords[] = {
        "api_key", "API-KEY", "apikey", "Api_Key", "api_\u212Aey", "secret", "SECRET",
        "\u017Fecret", "password", "PassWord", "pa\u017F\u017Fword", "passwd", "PASSWD",
        "access_token", "AccessToken", "acce\u017Fs-to\u212Aen", "access-token", "MY_SECRET",
        "xpassword", "secrets", "token"};
    return pick(kWords);
  }

  std::string value() {
    static const char* const kAlphabets[] = {
        "abcdefgh12345678", "ab,;cd", "A-Z_.~/+=:", "\xff\xfe", "x\xef\xbf\xbdy", "\"'", "\u00e9\u212A"};
    std::string out;
    const int parts = 1 + below(4);
    for (int i = 0; i < parts; ++i) out += run(pick(kAlphabets), 1, 6);
    return out;
  }

  std::string secret() {
    const std::string word = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    switch (below(9)) {
      case 0:
        return pick({"sk-", "sk-ant-", "sk-proj-", "sk-ant-proj-"}) + run(word + "_-", 8, 18);
      case 1:
        return pick({"ghp_", "gho_", "ghu_", "ghs_", "ghr_", "ghx_", "github_pat_"}) +
               run(word + (chance(30) ? "_" : ""), 16, 24);
      case 2:
        return "AIza" + run(word + "_-", 26, 34);
      case 3:
        return "AKIA" + run(upper + (chance(20) ? "a" : ""), 14, 18);
      case 4:
        return std::string("xox") + pick({"b", "a", "p", "r", "s", "c"}) + "-" +
               run(word + "-", 8, 13);
      case 5:
        return std::string(pick({"Bearer", "bearer", "BEARER", "Bearer:"})) + space() +
               run(word + "._-" + (chance(20) ? "\u017F" : ""), 12, 20);
      default:
        return keyWord() + space() + pick({":", "=", " ", "==", ":="}) + space() +
               pick({"", "", "\"", "'"}) + value() + pick({"", "", "\"", "'"});
    }
  }

  std::string fragment() {
    std::string out;
    if (chance(20)) out += run("abc_1", 1, 2);  // glued to a word before it
    out += chance(40) ? secret() : filler();
    if (chance(50)) out += space();
    return out;
  }

  template <std::size_t N>
  std::string pick(const char* const (&items)[N]) {
    return items[below(static_cast<int>(N))];
  }
  std::string pick(std::initializer_list<const char*> items) {
    return *(items.begin() + below(static_cast<int>(items.size())));
  }

  std::mt19937 random_;
};

void expectSameAsReference(const std::string& text, std::size_t pieceTarget) {
  const RedactionResult want = RedactTextReference(text);
  const RedactionResult got = redactInPieces(text, pieceTarget);
  ASSERT_EQ(got.redacted, want.redacted) << "piece target " << pieceTarget;
  EXPECT_EQ(got.summary.OriginalBytes, want.summary.OriginalBytes);
  EXPECT_EQ(got.summary.RedactedBytes, want.summary.RedactedBytes);
  EXPECT_EQ(got.summary.LineCount, want.summary.LineCount);
  EXPECT_EQ(got.summary.TotalReplaced, want.summary.TotalReplaced);
  EXPECT_EQ(got.summary.CountsByRule, want.summary.CountsByRule);
  EXPECT_EQ(got.summary.PreviewText, want.summary.PreviewText);
}

TEST(RedactText, MatchesTheReferenceOnGeneratedTexts) {
  for (unsigned seed = 1; seed <= 1500; ++seed) {
    TextGenerator generator(seed);
    const std::string text = generator.text(1 + static_cast<int>(seed % 40));
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    for (const std::size_t pieceTarget : {std::size_t{1}, std::size_t{5}, std::size_t{64}, kPieceTarget}) {
      expectSameAsReference(text, pieceTarget);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(RedactText, MatchesTheReferenceAcrossManyPieces) {
  TextGenerator generator(20260101);
  for (int round = 0; round < 3; ++round) {
    const std::string text = generator.text(12000);
    ASSERT_GT(text.size(), 4 * kPieceTarget);
    expectSameAsReference(text, kPieceTarget);
  }
}

// Text that arrives in parts, as a file read block by block, gives what the whole
// text gives, wherever the parts end relative to the cuts between pieces.
TEST(Redactor, PartsOfAnySizeGiveWhatTheWholeTextGives) {
  std::mt19937 random(99);
  const auto below = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  std::vector<std::string> texts;
  for (unsigned seed = 1; seed <= 300; ++seed) texts.push_back(TextGenerator(seed).text(40));
  // A long stretch without any cut, then ordinary text.
  texts.push_back(std::string(3000, 'a') + "password=" + std::string(2000, 'b') +
                  " then; api_key: 0123456789abcdef, done");
  for (const std::string& text : texts) {
    for (const std::size_t pieceTarget : {std::size_t{1}, std::size_t{5}, std::size_t{64}}) {
      const RedactionResult want = redactInPieces(text, pieceTarget);
      Redactor redactor(pieceTarget);
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t size = below(8) == 0 ? below(600) : below(12);
        redactor.Add(std::string_view(text).substr(at, size));
        at += size;
      }
      const RedactionResult got = redactor.Finish();
      ASSERT_EQ(got.redacted, want.redacted) << "piece target " << pieceTarget << ": " << text;
      EXPECT_EQ(got.summary.OriginalBytes, want.summary.OriginalBytes);
      EXPECT_EQ(got.summary.LineCount, want.summary.LineCount);
      EXPECT_EQ(got.summary.CountsByRule, want.summary.CountsByRule);
      EXPECT_EQ(got.summary.PreviewText, want.summary.PreviewText);
    }
  }
}

TEST(FindTriggers, EveryVersionAgreesWithTheByteAtATimeOne) {
  std::mt19937 random(7);
  const auto below = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  // The bytes of the triggers and their neighbours, and in each round a few random
  // bytes, which share nibbles with those and so test the vector versions' tables.
  const std::string triggerBytes = "kgzxbBeEhioIAK-:=tTyYdDnN^~sSrRwWaA \t\n\x01\xff" "bc";
  for (int round = 0; round < 2000; ++round) {
    std::string alphabet = triggerBytes;
    for (int i = 0; i < 8; ++i) alphabet += static_cast<char>(below(256));
    std::string text;
    const std::size_t length = below(round < 1800 ? 200 : 9000);
    for (std::size_t i = 0; i < length; ++i) text += alphabet[below(alphabet.size())];
    std::vector<std::size_t> want;
    const std::size_t wantLineFeeds = findTriggersPortable(text, want);
    for (const TriggerScan scan : triggerScanVersions()) {
      std::vector<std::size_t> got;
      ASSERT_EQ(scan(text, got), wantLineFeeds) << text;
      ASSERT_EQ(got, want) << text;
    }
  }
}

}  // namespace
}  // namespace tarvik::redact
