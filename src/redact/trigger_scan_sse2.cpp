#include <emmintrin.h>

#include <bit>

#include "redact/trigger_scan.h"

namespace tarvik::redact {
namespace {

__m128i splat(char c) { return _mm_set1_epi8(c); }
__m128i eq(__m128i a, char c) { return _mm_cmpeq_epi8(a, splat(c)); }
__m128i both(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
__m128i either(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
__m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// One bit per byte of the sixteen starting at p: isTrigger, computed for all of them
// at once from the bytes before, at and after each position.
unsigned triggerMask(const char* p) {
  const __m128i prev = load(p - 1);
  const __m128i cur = load(p);
  const __m128i next = load(p + 1);
  const __m128i lowerBit = splat(0x20);
  const __m128i prevLower = either(prev, lowerBit);
  const __m128i curLower = either(cur, lowerBit);
  const __m128i nextLower = either(next, lowerBit);

  __m128i hit = both(eq(cur, 'k'), eq(next, '-'));
  hit = either(hit, both(eq(cur, 'g'), eq(either(next, splat(1)), 'i')));
  hit = either(hit, both(eq(cur, 'z'), eq(prev, 'I')));
  hit = either(hit, both(eq(cur, 'K'), eq(prev, 'A')));
  hit = either(hit, both(eq(cur, 'x'), eq(next, 'o')));
  hit = either(hit, both(eq(curLower, 'b'), eq(nextLower, 'e')));
  const __m128i separator = either(eq(cur, ':'), eq(cur, '='));
  const __m128i keyWordEnd =
      either(either(either(eq(prevLower, 'y'), eq(prevLower, 't')),
                    either(eq(prevLower, 'd'), eq(prevLower, 'n'))),
             _mm_cmpeq_epi8(_mm_min_epu8(prev, lowerBit), prev));
  hit = either(hit, both(separator, keyWordEnd));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

}  // namespace

void findTriggers(std::string_view text, std::vector<std::size_t>& positions) {
  constexpr std::size_t kBlock = 16;
  const std::size_t n = text.size();
  std::size_t i = 0;
  if (n >= kBlock + 2) {
    // The first byte has no byte before it and the last none after it, so both
    // ends are left to the plain test.
    if (isTrigger(text, 0)) positions.push_back(0);
    for (i = 1; i + kBlock + 1 <= n; i += kBlock) {
      for (unsigned mask = triggerMask(text.data() + i); mask != 0; mask &= mask - 1) {
        positions.push_back(i + static_cast<std::size_t>(std::countr_zero(mask)));
      }
    }
  }
  for (; i < n; ++i) {
    if (isTrigger(text, i)) positions.push_back(i);
  }
}

}  // namespace tarvik::redact
