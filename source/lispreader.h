#pragma once
// The AutoLISP reader: a text's bytes as the language reads them, handed to
// a handler one token at a time. It knows nothing of forms; the checker reads
// them from the tokens.
//
// The rules:
//  - bytes 0x00-0x20 separate;
//  - ";|" opens a block comment that ends after the next "|;" (they do not
//    nest); any other ";" opens a comment that runs to the end of its line;
//  - '"' opens a string; "\" takes the next byte as it is; the string ends at
//    the next '"' not so taken; strings may span lines;
//  - "(" and ")" open and close lists; "'" quotes the datum after it;
//  - every other run of bytes, up to a separator or one of ( ) " ; ', is an
//    atom: a number when it reads as one (an optional sign, then digits with
//    an optional dot and more digits, or a dot and digits, then optionally
//    "e" or "E", an optional sign and digits), a symbol otherwise; so "1."
//    and "1+" are symbols;
//  - a line ends at LF, CR LF or a lone CR; lines count from 1.
// Safe on any thread.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace kelmora {

// The line ends among the bytes [from, to) of `s`, a text of `n` bytes: every
// LF, and every CR that no LF follows (a CR just before `to` looks at the byte
// at `to`, when there is one).
size_t CountLispLineEnds(const char* s, size_t from, size_t to, size_t n);

// Whether an atom reads as a number.
bool IsLispNumber(std::string_view atom);

// What the reader hands to its handler, in text order:
//   Open(line), Close(line), Quote(line)   the three characters;
//   Symbol(bytes, line)                    a symbol, its bytes as written;
//   Atom(line)                             a number or a string;
//   UnclosedString(line)                   after the Atom of a string that
//                                          runs to the end, the line it opens on;
//   UnclosedComment(line)                  a block comment that runs to the end.
// A handler that has Open(line, offset) and Close(line, offset) is told the
// byte offset of each parenthesis too. The text's first line is `firstLine`:
// a piece of a file is read with the lines of the file.
template <class THandler>
void ReadLisp(std::string_view text, THandler& handler, int firstLine = 1);

namespace lispreader_detail {

enum TByte : uint8_t { kAtom, kBlank, kLf, kCr, kOpen, kClose, kQuote, kString, kComment };

constexpr std::array<uint8_t, 256> MakeBytes() {
  std::array<uint8_t, 256> bytes{};
  for (int c = 0; c <= 32; ++c)
    bytes[size_t(c)] = kBlank;
  bytes['\n'] = kLf;
  bytes['\r'] = kCr;
  bytes['('] = kOpen;
  bytes[')'] = kClose;
  bytes['\''] = kQuote;
  bytes['"'] = kString;
  bytes[';'] = kComment;
  return bytes;
}
inline constexpr std::array<uint8_t, 256> kBytes = MakeBytes();

inline uint8_t Kind(char c) { return kBytes[static_cast<unsigned char>(c)]; }

// The bits set in `x`, without a call into the compiler's library where the
// target has no instruction for it.
inline int BitCount(uint64_t x) {
#ifdef __POPCNT__
  return std::popcount(x);
#else
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
  return int((x * 0x0101010101010101ull) >> 56);
#endif
}

template <class THandler>
inline void OpenAt(THandler& handler, int line, size_t at) {
  if constexpr (requires { handler.Open(line, at); })
    handler.Open(line, at);
  else
    handler.Open(line);
}

template <class THandler>
inline void CloseAt(THandler& handler, int line, size_t at) {
  if constexpr (requires { handler.Close(line, at); })
    handler.Close(line, at);
  else
    handler.Close(line);
}

// The '"' that closes a string whose text starts at `from`; `n` when none does.
inline size_t StringClose(const char* s, size_t from, size_t n) {
  for (size_t at = from; at < n;) {
    const auto* quote = static_cast<const char*>(std::memchr(s + at, '"', n - at));
    if (!quote)
      break;
    const size_t q = size_t(quote - s);
    size_t backslashes = 0;
    while (q - backslashes > from && s[q - backslashes - 1] == '\\')
      ++backslashes;
    if (backslashes % 2 == 0)
      return q;
    at = q + 1;
  }
  return n;
}

// Where the "|;" that closes a block comment begins, from `from` on; `n` when there is none.
inline size_t BlockCommentEnd(const char* s, size_t from, size_t n) {
  for (size_t at = from; at + 1 < n;) {
    const auto* bar = static_cast<const char*>(std::memchr(s + at, '|', n - 1 - at));
    if (!bar)
      break;
    const size_t b = size_t(bar - s);
    if (s[b + 1] == ';')
      return b;
    at = b + 1;
  }
  return n;
}

// Where the first `a` or `b` stands among the 16 bytes at `from`, or n when
// none does or fewer than 16 bytes are left. Most strings and comments are
// short: this look comes before a call of memchr.
inline size_t FindNear(const char* s, size_t from, size_t n, char a, char b) {
#if defined(__SSE2__) && defined(__x86_64__)
  if (from <= n && n - from >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + from));
    const unsigned mask = unsigned(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(a)), _mm_cmpeq_epi8(x, _mm_set1_epi8(b)))));
    if (mask)
      return from + size_t(std::countr_zero(mask));
  }
#else
  (void)s, (void)from, (void)a, (void)b;
#endif
  return n;
}

// The CR or LF that ends the line `from` stands in; `n` at the end of the text.
inline size_t LineEnd(const char* s, size_t from, size_t n) {
  if (const size_t near = FindNear(s, from, n, '\n', '\r'); near != n)
    return near;
  const auto* lf = static_cast<const char*>(std::memchr(s + from, '\n', n - from));
  const size_t end = lf ? size_t(lf - s) : n;
  const auto* cr = static_cast<const char*>(std::memchr(s + from, '\r', end - from));
  return cr ? size_t(cr - s) : end;
}

#if defined(__SSE2__) && defined(__x86_64__)
#define KELMORA_READER_SSE2 1

// What 64 bytes are, a bit per byte (bit k: the byte at k).
struct TBlock {
  uint64_t Delimiter;  // ends an atom: 0x00-0x20 and ( ) ' " ;
  uint64_t Special;    // ( ) ' " ;
  uint64_t LineEnd;    // LF, or CR without an LF after it
  uint64_t Break;      // CR or LF
};

// The 64 bytes at `p`; the byte after them must be readable.
inline TBlock Classify(const char* p) {
  TBlock block{0, 0, 0, 0};
  const __m128i space = _mm_set1_epi8(0x20), apostrophe = _mm_set1_epi8('\''), two = _mm_set1_epi8(2);
  const __m128i quote = _mm_set1_epi8('"'), semicolon = _mm_set1_epi8(';');
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  for (int j = 0; j < 4; ++j) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * j));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * j + 1));
    const __m128i blank = _mm_cmpeq_epi8(_mm_max_epu8(x, space), space);
    const __m128i fromApostrophe = _mm_sub_epi8(x, apostrophe);  // ' ( ) are 0, 1, 2
    const __m128i special =
        _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(fromApostrophe, two), fromApostrophe),
                     _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, semicolon)));
    const __m128i isLf = _mm_cmpeq_epi8(x, lf), isCr = _mm_cmpeq_epi8(x, cr);
    const __m128i lineEnd = _mm_or_si128(isLf, _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), isCr));
    const int shift = 16 * j;
    block.Delimiter |= uint64_t(uint16_t(_mm_movemask_epi8(_mm_or_si128(blank, special)))) << shift;
    block.Special |= uint64_t(uint16_t(_mm_movemask_epi8(special))) << shift;
    block.LineEnd |= uint64_t(uint16_t(_mm_movemask_epi8(lineEnd))) << shift;
    block.Break |= uint64_t(uint16_t(_mm_movemask_epi8(_mm_or_si128(isLf, isCr)))) << shift;
  }
  return block;
}
#endif

}  // namespace lispreader_detail

// The bytes are looked at 64 at a time: blanks and the bytes of atoms cost a
// bit each, and the reading stops only where a token begins.
template <class THandler>
void ReadLisp(std::string_view text, THandler& handler, int firstLine) {
  using namespace lispreader_detail;
  const char* const s = text.data();
  const size_t n = text.size();
  int line = firstLine;
  size_t i = 0;

  const auto atom = [&](size_t start, size_t end) {
    const std::string_view bytes(s + start, end - start);
    const char first = s[start];
    const bool mayBeNumber = (first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.';
    if (mayBeNumber && IsLispNumber(bytes))
      handler.Atom(line);
    else
      handler.Symbol(bytes, line);
  };
  // A string from its opening quote at `at`; where the reading goes on.
  const auto string = [&](size_t at) {
    const int start = line;
    const size_t close = StringClose(s, at + 1, n);
    line += int(CountLispLineEnds(s, at + 1, close, n));
    handler.Atom(start);
    if (close == n)
      handler.UnclosedString(start);
    return close == n ? n : close + 1;
  };
  // A comment from its ";" at `at`; where the reading goes on (a line
  // comment's line end is read as a blank).
  const auto comment = [&](size_t at) {
    if (at + 1 < n && s[at + 1] == '|') {
      const int start = line;
      const size_t close = BlockCommentEnd(s, at + 2, n);
      const size_t end = close == n ? n : close + 2;
      line += int(CountLispLineEnds(s, at + 2, end, n));
      if (close == n)
        handler.UnclosedComment(start);
      return end;
    }
    return LineEnd(s, at, n);
  };

#ifdef KELMORA_READER_SSE2
  // Each block begins where a token may begin: after a delimiter, a string or a comment.
  while (n - i > 64) {
    const TBlock block = Classify(s + i);
    uint64_t events = block.Special | (~block.Delimiter & ((block.Delimiter << 1) | 1));
    uint64_t lineEnds = block.LineEnd;
    size_t next = i + 64;
    while (events) {
      const unsigned k = unsigned(std::countr_zero(events));
      const uint64_t below = (uint64_t(1) << k) - 1;
      line += BitCount(lineEnds & below);
      lineEnds &= ~below;
      const size_t at = i + k;
      const char c = s[at];
      if (c == '(') {
        OpenAt(handler, line, at);
      } else if (c == ')') {
        CloseAt(handler, line, at);
      } else if (c == '\'') {
        handler.Quote(line);
      } else if (c == '"') {
        next = string(at);
        lineEnds = 0;
        break;
      } else if (c == ';') {
        const uint64_t breaks = block.Break & ~below;
        if (s[at + 1] != '|' && breaks) {
          events &= ~((breaks & (~breaks + 1)) - 1);  // the comment's bytes hold no token
          continue;
        }
        next = comment(at);
        lineEnds = 0;
        break;
      } else {
        const uint64_t ends = block.Delimiter & ~below;
        if (!ends) {
          size_t end = i + 64;
          while (end < n && Kind(s[end]) == kAtom)
            ++end;
          atom(at, end);
          next = end;
          lineEnds = 0;
          break;
        }
        atom(at, i + size_t(std::countr_zero(ends)));
      }
      events &= events - 1;
    }
    line += BitCount(lineEnds);
    i = next;
  }
#endif

  while (i < n) {
    switch (Kind(s[i])) {
      case kBlank:
        ++i;
        break;
      case kLf:
        ++line;
        ++i;
        break;
      case kCr:
        ++line;
        ++i;
        if (i < n && s[i] == '\n')
          ++i;
        break;
      case kOpen:
        OpenAt(handler, line, i);
        ++i;
        break;
      case kClose:
        CloseAt(handler, line, i);
        ++i;
        break;
      case kQuote:
        handler.Quote(line);
        ++i;
        break;
      case kString:
        i = string(i);
        break;
      case kComment:
        i = comment(i);
        break;
      default: {
        const size_t start = i;
        while (i < n && Kind(s[i]) == kAtom)
          ++i;
        atom(start, i);
      }
    }
  }
}

}  // namespace kelmora
