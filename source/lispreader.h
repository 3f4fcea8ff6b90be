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
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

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
template <class THandler>
void ReadLisp(std::string_view text, THandler& handler);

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

// The CR or LF that ends the line `from` stands in; `n` at the end of the text.
inline size_t LineEnd(const char* s, size_t from, size_t n) {
  const auto* lf = static_cast<const char*>(std::memchr(s + from, '\n', n - from));
  const size_t end = lf ? size_t(lf - s) : n;
  const auto* cr = static_cast<const char*>(std::memchr(s + from, '\r', end - from));
  return cr ? size_t(cr - s) : end;
}

}  // namespace lispreader_detail

template <class THandler>
void ReadLisp(std::string_view text, THandler& handler) {
  using namespace lispreader_detail;
  const char* const s = text.data();
  const size_t n = text.size();
  int line = 1;
  size_t i = 0;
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
        handler.Open(line);
        ++i;
        break;
      case kClose:
        handler.Close(line);
        ++i;
        break;
      case kQuote:
        handler.Quote(line);
        ++i;
        break;
      case kString: {
        const int start = line;
        const size_t close = StringClose(s, i + 1, n);
        line += int(CountLispLineEnds(s, i + 1, close, n));
        handler.Atom(start);
        if (close == n)
          handler.UnclosedString(start);
        i = close == n ? n : close + 1;
        break;
      }
      case kComment:
        if (i + 1 < n && s[i + 1] == '|') {
          const int start = line;
          const size_t close = BlockCommentEnd(s, i + 2, n);
          const size_t end = close == n ? n : close + 2;
          line += int(CountLispLineEnds(s, i + 2, end, n));
          if (close == n)
            handler.UnclosedComment(start);
          i = end;
        } else {
          i = LineEnd(s, i, n);
        }
        break;
      default: {
        const size_t start = i;
        while (i < n && Kind(s[i]) == kAtom)
          ++i;
        const std::string_view atom(s + start, i - start);
        if (IsLispNumber(atom))
          handler.Atom(line);
        else
          handler.Symbol(atom, line);
      }
    }
  }
}

}  // namespace kelmora
