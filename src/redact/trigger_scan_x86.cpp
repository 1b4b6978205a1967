// The trigger scan for x86-64: SSE2, which every such processor has, and AVX2,
// chosen at run time where the processor offers it. Both compute isTrigger for a
// block of positions at once from the two bytes on either side of each position,
// and count line feeds on the way.

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>

#include "redact/trigger_scan.h"

namespace tarvik::redact {
namespace {

// ---- SSE2, 16 positions at a time

__m128i splat(char c) { return _mm_set1_epi8(c); }
__m128i eq(__m128i a, char c) { return _mm_cmpeq_epi8(a, splat(c)); }
__m128i both(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
__m128i either(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
__m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

std::size_t sumBytes(__m128i counters) {
  const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
  return static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
         static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}

// Bytes with high nibble 4 to 7 and one of the given low nibbles.
__m128i hasLowNibble(__m128i bytes, char a, char b, char c) {
  const __m128i low = both(bytes, splat(0x0F));
  return both(eq(both(bytes, splat(static_cast<char>(0xC0))), 0x40),
              either(either(eq(low, a), eq(low, b)), eq(low, c)));
}

unsigned triggerMask(const char* p) {
  const __m128i prev2 = load(p - 2);
  const __m128i prev = load(p - 1);
  const __m128i cur = load(p);
  const __m128i next = load(p + 1);
  const __m128i lowerBit = splat(0x20);
  const __m128i curLower = either(cur, lowerBit);

  __m128i hit = both(both(eq(cur, 'k'), eq(next, '-')), eq(prev, 's'));
  hit = either(hit, both(eq(cur, 'g'), eq(either(next, splat(1)), 'i')));
  hit = either(hit, both(eq(cur, 'x'), eq(next, 'o')));
  hit = either(hit, both(eq(cur, 'z'), eq(prev, 'I')));
  hit = either(hit, both(eq(cur, 'K'), eq(prev, 'A')));
  hit = either(hit, both(both(eq(curLower, 'b'), eq(either(next, lowerBit), 'e')),
                         eq(either(load(p + 2), lowerBit), 'a')));
  const __m128i separator = either(eq(cur, ':'), eq(cur, '='));
  const auto upToBlank = [&](__m128i bytes) {
    return _mm_cmpeq_epi8(_mm_min_epu8(bytes, lowerBit), bytes);
  };
  const __m128i afterLetters =
      both(hasLowNibble(prev, 0x4, 0x9, 0xE), hasLowNibble(prev2, 0x2, 0x5, 0x7));
  const __m128i afterBlank =
      both(upToBlank(prev), either(upToBlank(prev2), hasLowNibble(prev2, 0x4, 0x9, 0xE)));
  hit = either(hit, both(separator, either(afterLetters, afterBlank)));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

// Masks are computed for a batch of blocks before any position is appended: an
// append may call the allocator, and a call costs the vector registers that hold
// the constants.
constexpr int kBatch = 8;
// Byte counters wrap after 255 blocks; they are summed before that (31 batches, then
// at most 7 single blocks after the last batch).
constexpr int kBatchesPerSum = 255 / kBatch;

template <class Mask>
void appendPositions(const Mask (&masks)[kBatch], std::size_t start, std::size_t blockSize,
                     std::vector<std::size_t>& positions) {
  for (int b = 0; b < kBatch; ++b) {
    for (Mask mask = masks[b]; mask != 0; mask &= mask - 1) {
      positions.push_back(start + b * blockSize + static_cast<std::size_t>(std::countr_zero(mask)));
    }
  }
}

// Scans whole blocks from text[2] while two bytes after them remain; returns the
// line feeds in them and leaves i where the blocks stopped.
std::size_t scanSse2(std::string_view text, std::size_t& i, std::vector<std::size_t>& positions) {
  constexpr std::size_t kBlock = 16;
  std::size_t lineFeeds = 0;
  __m128i counters = _mm_setzero_si128();
  int batches = 0;
  for (i = 2; i + kBatch * kBlock + 2 <= text.size(); i += kBatch * kBlock) {
    unsigned masks[kBatch];
    for (int b = 0; b < kBatch; ++b) {
      const char* p = text.data() + i + b * kBlock;
      counters = _mm_sub_epi8(counters, eq(load(p), '\n'));
      masks[b] = triggerMask(p);
    }
    if (++batches == kBatchesPerSum) {
      lineFeeds += sumBytes(counters);
      counters = _mm_setzero_si128();
      batches = 0;
    }
    appendPositions(masks, i, kBlock, positions);
  }
  // Fewer than a batch of blocks remain: they go one at a time.
  for (; i + kBlock + 2 <= text.size(); i += kBlock) {
    counters = _mm_sub_epi8(counters, eq(load(text.data() + i), '\n'));
    for (unsigned mask = triggerMask(text.data() + i); mask != 0; mask &= mask - 1) {
      positions.push_back(i + static_cast<std::size_t>(std::countr_zero(mask)));
    }
  }
  return lineFeeds + sumBytes(counters);
}

// ---- AVX2, 32 positions at a time

// Each position is classified five times, by its own byte and the two bytes on
// either side, with one bit per kind of trigger; a trigger is a position where
// some bit survives all five. A class is the bytes whose low nibble lies in one
// set and high nibble in another, so each classification is two table look-ups
// of a nibble (vpshufb), and-ed. White space before a separator forms no such
// class and is tested by comparison.
struct NibbleClasses {
  std::array<std::uint8_t, 16> low{};
  std::array<std::uint8_t, 16> high{};

  constexpr void add(std::uint8_t bit, std::initializer_list<int> lows,
                     std::initializer_list<int> highs) {
    for (const int n : lows) low[n] |= bit;
    for (const int n : highs) high[n] |= bit;
  }
  constexpr void addAny(std::uint8_t bits) {
    for (auto& entry : low) entry |= bits;
    for (auto& entry : high) entry |= bits;
  }
};

constexpr std::uint8_t kSk = 1, kGh = 2, kXo = 4, kIz = 8, kAk = 16, kBea = 32,
                       kSeparatorAfterLetters = 64, kSeparatorAfterBlank = 128;
constexpr std::uint8_t kAll = 255;

constexpr NibbleClasses kCurrent = [] {
  NibbleClasses c;
  c.add(kSk, {0xB}, {0x6});        // k
  c.add(kGh, {0x7}, {0x6});        // g
  c.add(kXo, {0x8}, {0x7});        // x
  c.add(kIz, {0xA}, {0x7});        // z
  c.add(kAk, {0xB}, {0x4});        // K
  c.add(kBea, {0x2}, {0x4, 0x6});  // B b
  c.add(kSeparatorAfterLetters | kSeparatorAfterBlank, {0xA, 0xD}, {0x3});  // : =
  return c;
}();

constexpr NibbleClasses kNext = [] {
  NibbleClasses c;
  c.add(kSk, {0xD}, {0x2});        // -
  c.add(kGh, {0x8, 0x9}, {0x6});   // h i
  c.add(kXo, {0xF}, {0x6});        // o
  c.add(kBea, {0x5}, {0x4, 0x6});  // E e
  c.addAny(kIz | kAk | kSeparatorAfterLetters | kSeparatorAfterBlank);
  return c;
}();

constexpr NibbleClasses kAfterNext = [] {
  NibbleClasses c;
  c.add(kBea, {0x1}, {0x4, 0x6});  // A a
  c.addAny(kAll & ~kBea);
  return c;
}();

constexpr NibbleClasses kPrevious = [] {
  NibbleClasses c;
  c.add(kSk, {0x3}, {0x7});  // s
  c.add(kIz, {0x9}, {0x4});  // I
  c.add(kAk, {0x1}, {0x4});  // A
  c.add(kSeparatorAfterLetters, {0x4, 0x9, 0xE}, {0x4, 0x5, 0x6, 0x7});
  c.addAny(kGh | kXo | kBea | kSeparatorAfterBlank);
  return c;
}();

// For the blank route this holds the letter-like bytes; bytes up to the blank are
// added by comparison.
constexpr NibbleClasses kBeforePrevious = [] {
  NibbleClasses c;
  c.add(kSeparatorAfterLetters, {0x2, 0x5, 0x7}, {0x4, 0x5, 0x6, 0x7});
  c.add(kSeparatorAfterBlank, {0x4, 0x9, 0xE}, {0x4, 0x5, 0x6, 0x7});
  c.addAny(kAll & ~(kSeparatorAfterLetters | kSeparatorAfterBlank));
  return c;
}();

#define TARVIK_AVX2 __attribute__((target("avx2")))

TARVIK_AVX2 __m256i load32(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

TARVIK_AVX2 __m256i table32(const std::array<std::uint8_t, 16>& table) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data())));
}

struct Classifier {
  __m256i low;
  __m256i high;
};

TARVIK_AVX2 Classifier classifier32(const NibbleClasses& classes) {
  return {table32(classes.low), table32(classes.high)};
}

TARVIK_AVX2 __m256i classify32(__m256i bytes, const Classifier& c) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i low = _mm256_shuffle_epi8(c.low, _mm256_and_si256(bytes, nibble));
  const __m256i high =
      _mm256_shuffle_epi8(c.high, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble));
  return _mm256_and_si256(low, high);
}

TARVIK_AVX2 std::size_t sumBytes32(__m256i counters) {
  const __m256i sums = _mm256_sad_epu8(counters, _mm256_setzero_si256());
  return static_cast<std::size_t>(_mm256_extract_epi64(sums, 0)) +
         static_cast<std::size_t>(_mm256_extract_epi64(sums, 1)) +
         static_cast<std::size_t>(_mm256_extract_epi64(sums, 2)) +
         static_cast<std::size_t>(_mm256_extract_epi64(sums, 3));
}

struct Avx2Constants {
  Classifier current, next, afterNext, previous, beforePrevious;
  __m256i blank, afterBlank, notAfterBlank, zero;
};

TARVIK_AVX2 Avx2Constants avx2Constants() {
  return {classifier32(kCurrent),
          classifier32(kNext),
          classifier32(kAfterNext),
          classifier32(kPrevious),
          classifier32(kBeforePrevious),
          _mm256_set1_epi8(' '),
          _mm256_set1_epi8(static_cast<char>(kSeparatorAfterBlank)),
          _mm256_set1_epi8(static_cast<char>(~kSeparatorAfterBlank)),
          _mm256_setzero_si256()};
}

TARVIK_AVX2 std::uint32_t triggerMask32(const char* p, const Avx2Constants& k) {
  const __m256i prev = load32(p - 1);
  const __m256i prev2 = load32(p - 2);
  __m256i hit = _mm256_and_si256(classify32(load32(p), k.current), classify32(load32(p + 1), k.next));
  hit = _mm256_and_si256(hit, classify32(load32(p + 2), k.afterNext));
  hit = _mm256_and_si256(hit, classify32(prev, k.previous));
  const __m256i prev2UpToBlank = _mm256_cmpeq_epi8(_mm256_min_epu8(prev2, k.blank), prev2);
  hit = _mm256_and_si256(hit, _mm256_or_si256(classify32(prev2, k.beforePrevious),
                                               _mm256_and_si256(prev2UpToBlank, k.afterBlank)));
  // The blank bit survives only where the byte before is up to the blank.
  const __m256i upToBlank = _mm256_cmpeq_epi8(_mm256_min_epu8(prev, k.blank), prev);
  hit = _mm256_and_si256(hit, _mm256_or_si256(upToBlank, k.notAfterBlank));
  return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hit, k.zero)));
}

TARVIK_AVX2 __m256i countLineFeeds32(__m256i counters, const char* p) {
  return _mm256_sub_epi8(counters, _mm256_cmpeq_epi8(load32(p), _mm256_set1_epi8('\n')));
}

TARVIK_AVX2 std::size_t scanAvx2(std::string_view text, std::size_t& i,
                                 std::vector<std::size_t>& positions) {
  constexpr std::size_t kBlock = 32;
  const Avx2Constants k = avx2Constants();
  std::size_t lineFeeds = 0;
  __m256i counters = k.zero;
  int batches = 0;
  for (i = 2; i + kBatch * kBlock + 2 <= text.size(); i += kBatch * kBlock) {
    std::uint32_t masks[kBatch];
    for (int b = 0; b < kBatch; ++b) {
      const char* p = text.data() + i + b * kBlock;
      counters = countLineFeeds32(counters, p);
      masks[b] = triggerMask32(p, k);
    }
    if (++batches == kBatchesPerSum) {
      lineFeeds += sumBytes32(counters);
      counters = k.zero;
      batches = 0;
    }
    appendPositions(masks, i, kBlock, positions);
  }
  // Fewer than a batch of blocks remain: they go one at a time.
  for (; i + kBlock + 2 <= text.size(); i += kBlock) {
    counters = countLineFeeds32(counters, text.data() + i);
    for (std::uint32_t mask = triggerMask32(text.data() + i, k); mask != 0; mask &= mask - 1) {
      positions.push_back(i + static_cast<std::size_t>(std::countr_zero(mask)));
    }
  }
  return lineFeeds + sumBytes32(counters);
}

#undef TARVIK_AVX2

bool hasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

using BlockScan = std::size_t (*)(std::string_view, std::size_t&, std::vector<std::size_t>&);

std::size_t scanWith(BlockScan scanBlocks, std::string_view text,
                     std::vector<std::size_t>& positions) {
  std::size_t lineFeeds = 0;
  std::size_t i = 0;
  if (text.size() >= 4) {
    // The blocks look two bytes back and ahead; the ends are left to the plain test.
    for (; i < 2; ++i) {
      lineFeeds += text[i] == '\n';
      if (isTrigger(text, i)) positions.push_back(i);
    }
    lineFeeds += scanBlocks(text, i, positions);
  }
  for (; i < text.size(); ++i) {
    lineFeeds += text[i] == '\n';
    if (isTrigger(text, i)) positions.push_back(i);
  }
  return lineFeeds;
}

std::size_t findTriggersSse2(std::string_view text, std::vector<std::size_t>& positions) {
  return scanWith(scanSse2, text, positions);
}

std::size_t findTriggersAvx2(std::string_view text, std::vector<std::size_t>& positions) {
  return scanWith(scanAvx2, text, positions);
}

}  // namespace

std::size_t findTriggers(std::string_view text, std::vector<std::size_t>& positions) {
  return hasAvx2() ? findTriggersAvx2(text, positions) : findTriggersSse2(text, positions);
}

std::vector<TriggerScan> triggerScanVersions() {
  std::vector<TriggerScan> versions = {findTriggersPortable, findTriggersSse2};
  if (hasAvx2()) versions.push_back(findTriggersAvx2);
  return versions;
}

}  // namespace tarvik::redact
