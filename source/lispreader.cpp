#include "source/lispreader.h"

#include <algorithm>

#if defined(__SSE2__) && defined(__x86_64__)
#define KELMORA_SSE2 1
#include <emmintrin.h>
#endif

namespace kelmora {

size_t CountLispLineEnds(const char* s, size_t from, size_t to, size_t n) {
  size_t count = 0;
  // The last byte of the range is left to the plain loop, which knows
  // whether a byte follows it.
  const size_t fast = to < n ? to : (to > from ? to - 1 : from);
#if KELMORA_SSE2
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  // Sixteen bytes and the one after each at a time, so the block must end
  // before `fast`, whose byte exists.
  while (fast - from >= 16) {
    // Counted in bytes, at most 255 to a lane before they are added up.
    const size_t blocks = std::min<size_t>((fast - from) / 16, 255);
    __m128i counts = _mm_setzero_si128();
    for (size_t b = 0; b < blocks; ++b, from += 16) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + from));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + from + 1));
      const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(here, lf),
                                        _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(here, cr)));
      counts = _mm_sub_epi8(counts, ends);  // a match is all ones: -1
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    count += size_t(_mm_cvtsi128_si64(sums)) + size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  for (; from < to; ++from)
    count += s[from] == '\n' || (s[from] == '\r' && (from + 1 >= n || s[from + 1] != '\n'));
  return count;
}

bool IsLispNumber(std::string_view atom) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t i = 0;
  const size_t n = atom.size();
  if (i < n && (atom[i] == '+' || atom[i] == '-'))
    ++i;
  size_t digits = 0;
  while (i < n && digit(atom[i]))
    ++i, ++digits;
  if (i < n && atom[i] == '.') {
    // A dot must have digits after it: "1." is a symbol.
    ++i;
    size_t fraction = 0;
    while (i < n && digit(atom[i]))
      ++i, ++fraction;
    if (fraction == 0)
      return false;
    digits += fraction;
  }
  if (digits == 0)
    return false;
  if (i < n && (atom[i] == 'e' || atom[i] == 'E')) {
    ++i;
    if (i < n && (atom[i] == '+' || atom[i] == '-'))
      ++i;
    size_t exponent = 0;
    while (i < n && digit(atom[i]))
      ++i, ++exponent;
    if (exponent == 0)
      return false;
  }
  return i == n;
}

}  // namespace kelmora
