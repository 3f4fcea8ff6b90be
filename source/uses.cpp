#include "source/uses.h"
#include "source/encoding.h"
#include "source/lispreader.h"
#include "source/sourcetext.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/textcompare.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <thread>

#if defined(__SSE2__) && defined(__x86_64__)
#define KELMORA_SSE2 1
#include <emmintrin.h>
#endif

namespace kelmora {
namespace {

// Characters that end a symbol.
constexpr std::array<bool, 256> MakeSymbolEnds() {
  std::array<bool, 256> ends{};
  for (int c = 0; c <= 32; ++c)
    ends[size_t(c)] = true;
  for (const char c : {'(', ')', '\'', '"', ';'})
    ends[size_t(static_cast<unsigned char>(c))] = true;
  return ends;
}
constexpr std::array<bool, 256> kSymbolEnds = MakeSymbolEnds();

bool EndsSymbol(char c) { return kSymbolEnds[static_cast<unsigned char>(c)]; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// `text` equals `lower` (all ASCII letters already lower case) ignoring ASCII case.
bool EqualsLower(const char* text, std::string_view lower) {
  for (size_t i = 0; i < lower.size(); ++i)
    if (LowerAscii(text[i]) != lower[i])
      return false;
  return true;
}

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// The first `c` at or after `from`, or n.
size_t FindByte(const char* s, size_t from, size_t n, char c) {
  if (from >= n)
    return n;
  if (const size_t near = lispreader_detail::FindNear(s, from, n, c, c); near != n)
    return near;
  const auto* at = static_cast<const char*>(std::memchr(s + from, c, n - from));
  return at ? size_t(at - s) : n;
}

// Where the line that `from` stands in ends: at its CR or LF, or at the end.
size_t LineEnd(std::string_view text, size_t from) { return lispreader_detail::LineEnd(text.data(), from, text.size()); }

// Just past the '"' that closes a string whose text starts at `from`; the
// end of the text when the string is never closed.
size_t StringEnd(std::string_view text, size_t from) {
  const size_t close = lispreader_detail::StringClose(text.data(), from, text.size());
  return close == text.size() ? close : close + 1;
}

struct THit {
  size_t At;
  bool Definition;
};

// Two places in a name to sift a text by: those of its two rarest characters
// in AutoLISP code (the same place twice for a name of one character).
struct TSieve {
  size_t First = 0, Second = 0;
  char FirstChar = 0, SecondChar = 0;  // in lower case
};

// How common a character is in AutoLISP code: the lower, the rarer.
int Commonness(char c) {
  // From the most common on; what is not here is rarer than all of these.
  static constexpr std::string_view kCommon = " e\n()ta\"sr-oiln;cdpu\r\tm1g0f2vh.b3y:x54wk*6'_987jqz";
  const size_t at = kCommon.find(c);
  return at == std::string_view::npos ? 0 : int(kCommon.size() - at);
}

TSieve SieveOf(std::string_view lower) {
  TSieve sieve;
  for (size_t i = 1; i < lower.size(); ++i) {
    if (Commonness(lower[i]) < Commonness(lower[sieve.First])) {
      sieve.Second = sieve.First;
      sieve.First = i;
    } else if (sieve.Second == sieve.First || Commonness(lower[i]) < Commonness(lower[sieve.Second])) {
      sieve.Second = i;
    }
  }
  sieve.FirstChar = lower[sieve.First];
  sieve.SecondChar = lower[sieve.Second];
  return sieve;
}

// Whether a name may begin at `at`: its characters at the sieve's places
// match with the bit 0x20 of each byte ignored, which ASCII case ignored
// implies. A filter only: what it lets through must be checked.
bool MayBegin(const char* at, const TSieve& sieve) {
  return ((at[sieve.First] | 0x20) == (sieve.FirstChar | 0x20)) &
         ((at[sieve.Second] | 0x20) == (sieve.SecondChar | 0x20));
}

// Bits of the 16 places from `at` on (bit i: place at + i) where a name may
// begin (see MayBegin). The text must hold 16 readable bytes at each of the
// sieve's places from `at`.
uint32_t CandidateBits16(const char* at, const TSieve& sieve) {
#if KELMORA_SSE2
  const __m128i bit = _mm_set1_epi8(0x20);
  const __m128i firsts = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + sieve.First)), bit);
  const __m128i seconds = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + sieve.Second)), bit);
  const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(firsts, _mm_set1_epi8(char(sieve.FirstChar | 0x20))),
                                     _mm_cmpeq_epi8(seconds, _mm_set1_epi8(char(sieve.SecondChar | 0x20))));
  return uint32_t(_mm_movemask_epi8(both));
#else
  uint32_t bits = 0;
  for (size_t i = 0; i < 16; ++i)
    bits |= uint32_t(MayBegin(at + i, sieve)) << i;
  return bits;
#endif
}

// A place in a text that may be a use: where it starts, and its length.
struct TCandidate {
  size_t At = std::string_view::npos;  // npos: there is none
  size_t Length = 0;
  bool Checked = true;  // false: not yet compared with the name, as it lay past the code asked for
};

// Finds, one after the other, the places where `lower` stands in a text with
// ASCII case ignored. Sixteen places at a time are sifted by the name's two
// rarest characters, so that a text without the name costs little more than
// a read.
class TAsciiCandidates {
 public:
  TAsciiCandidates(std::string_view text, std::string_view lower)
      : FText(text), FLower(lower), FSieve(SieveOf(lower)) {}

  // The first place at or after `from`.
  TCandidate Next(size_t from, size_t /*codeEnd*/) const { return {Find(from), FLower.size()}; }

 private:
  size_t Find(size_t from) const {
    const size_t length = FLower.size(), n = FText.size();
    if (length > n)
      return std::string_view::npos;
    const char* const s = FText.data();
    const size_t lastStart = n - length;  // where the name may begin last
    for (; from <= lastStart; from += 16) {
      uint32_t bits = 0;
      if (lastStart - from >= 15) {  // 16 places, all within the text
        bits = CandidateBits16(s + from, FSieve);
      } else {
        for (size_t i = 0; i <= lastStart - from; ++i)
          bits |= uint32_t(MayBegin(s + from + i, FSieve)) << i;
      }
      for (; bits; bits &= bits - 1) {
        const size_t at = from + size_t(std::countr_zero(bits));
        if (EqualsLower(s + at, FLower))
          return at;
      }
    }
    return std::string_view::npos;
  }

  std::string_view FText, FLower;
  TSieve FSieve;
};

// First byte of 0x80 or more in [p, end), or end.
const char* FindHighByte(const char* p, const char* end) {
#if KELMORA_SSE2
  while (end - p >= 16) {
    if (const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))))
      return p + std::countr_zero(unsigned(mask));
    p += 16;
  }
#endif
  while (p < end && static_cast<unsigned char>(*p) < 0x80)
    ++p;
  return p;
}

// Finds, one after the other, the symbols of a text that equal a name outside
// ASCII under CompareTextCI, each read in the text's encoding. Only symbols
// that hold a byte of 0x80 or more are compared, unless some text of ASCII
// characters alone may equal the name.
class TCaseBlindCandidates {
 public:
  TCaseBlindCandidates(std::string_view text, std::string_view name, TEncoding encoding)
      : FText(text), FName(name), FEncoding(encoding), FAsciiToo(MayEqualAsciiTextCI(name)) {}

  // The first symbol that starts at or after `from` and equals the name; or
  // the first that starts at or after `codeEnd`, unchecked: a symbol in a
  // comment or a string is never compared (comments in Cyrillic are common).
  TCandidate Next(size_t from, size_t codeEnd) const {
    const char* const s = FText.data();
    const size_t n = FText.size();
    while (from < n) {
      size_t at = FAsciiToo ? from : size_t(FindHighByte(s + from, s + n) - s);
      if (FAsciiToo) {
        while (at < n && EndsSymbol(s[at]))
          ++at;
      }
      if (at >= n)
        break;
      size_t start = at, end = at;
      while (start > 0 && !EndsSymbol(s[start - 1]))
        --start;
      while (end < n && !EndsSymbol(s[end]))
        ++end;
      // A symbol that began before `from` has been looked at already.
      if (start >= codeEnd)
        return {start, end - start, false};
      if (start >= from && Equals(FText.substr(start, end - start)))
        return {start, end - start};
      from = end;
    }
    return {};
  }

 private:
  bool Equals(std::string_view symbol) const {
    if (!IsUtf8(FEncoding) && !IsAscii(symbol))
      return SameTextCI(NameFromFile(symbol, FEncoding), FName);
    return SameTextCI(symbol, FName);
  }

  std::string_view FText, FName;
  TEncoding FEncoding;
  bool FAsciiToo;
};

// The next place of one character at or after a position, kept from call to
// call; the end of the text when there is none. Positions asked for only grow.
class TNextByte {
 public:
  TNextByte(std::string_view text, char c) : FText(text), FChar(c) {}
  size_t From(size_t from) {
    if (!FLooked || FAt < from) {
      FLooked = true;
      FAt = FindByte(FText.data(), from, FText.size(), FChar);
    }
    return FAt;
  }

 private:
  std::string_view FText;
  char FChar;
  size_t FAt = 0;
  bool FLooked = false;
};

// The places where the name stands as a symbol in `text`, read as AutoLISP
// reads it, among the places `candidates` finds. Only those places are looked
// at closely; between them the reading jumps from one string or comment to the
// next.
template <class TCandidates>
std::vector<THit> FindSymbols(std::string_view text, const TCandidates& candidates) {
  std::vector<THit> hits;
  const char* const s = text.data();
  const size_t n = text.size();
  TNextByte quote(text, '"'), semicolon(text, ';');
  // The latest comments, [start, end): a definition may have one between
  // "(defun" and its name.
  constexpr size_t kComments = 16;
  std::array<std::pair<size_t, size_t>, kComments> comments{};
  size_t commentCount = 0;
  // Where the token before `p` ends, blanks and comments passed over. A
  // comment is passed over whole from its end, one blank at a time, so that
  // the blanks a line comment ends with are never taken for code.
  const auto tokenEnd = [&](size_t p) {
    for (;;) {
      bool jumped = false;
      for (size_t k = 0; k < std::min(commentCount, kComments) && !jumped; ++k) {
        const auto& comment = comments[(commentCount - 1 - k) % kComments];
        if (comment.second == p && comment.first < p) {
          p = comment.first;
          jumped = true;
        }
      }
      if (jumped)
        continue;
      if (p == 0 || static_cast<unsigned char>(s[p - 1]) > 32)
        return p;
      --p;
    }
  };
  const auto isDefinition = [&](size_t at) {
    const size_t defun = tokenEnd(at);
    if (defun < 5 || !EqualsLower(s + defun - 5, "defun") || (defun > 5 && !EndsSymbol(s[defun - 6])))
      return false;
    const size_t open = tokenEnd(defun - 5);
    return open > 0 && s[open - 1] == '(';
  };

  size_t code = 0;  // the text from here on is code, up to the next '"' or ';'
  TCandidate candidate{0, 0, false};
  for (;;) {
    const size_t change = std::min(quote.From(code), semicolon.From(code));
    if (candidate.At < code)
      candidate = candidates.Next(code, change);
    else if (!candidate.Checked)
      candidate = candidates.Next(candidate.At, change);
    for (; candidate.At != std::string_view::npos && candidate.At < change;
         candidate = candidates.Next(candidate.At + 1, change)) {
      const size_t at = candidate.At, end = at + candidate.Length;
      if ((at == 0 || EndsSymbol(s[at - 1])) && (end == n || EndsSymbol(s[end])))
        hits.push_back({at, isDefinition(at)});
    }
    if (candidate.At == std::string_view::npos || change >= n)
      break;
    if (s[change] == '"') {
      code = StringEnd(text, change + 1);
    } else {
      if (change + 1 < n && s[change + 1] == '|') {
        const size_t close = text.find("|;", change + 2);
        code = close == std::string_view::npos ? n : close + 2;
      } else {
        code = LineEnd(text, change);
      }
      comments[commentCount++ % kComments] = {change, code};
    }
  }
  return hits;
}

}  // namespace

std::vector<TUse> FindUses(std::string_view text, std::string_view name, TEncoding encoding, bool lineTexts) {
  std::vector<TUse> uses;
  if (name.empty() || std::any_of(name.begin(), name.end(), EndsSymbol))
    return uses;
  std::vector<THit> hits;
  if (IsAscii(name)) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
    hits = FindSymbols(text, TAsciiCandidates(text, lower));
  } else {
    hits = FindSymbols(text, TCaseBlindCandidates(text, name, encoding));
  }
  uses.reserve(hits.size());
  // Lines counted once, up to each hit in turn. A hit is never a line end, so
  // the byte after each one counted exists.
  const char* const s = text.data();
  int line = 1;
  size_t counted = 0, lineStart = 0;
  for (const THit& hit : hits) {
    const int ends = int(CountLispLineEnds(s, counted, hit.At, text.size()));
    if (ends) {
      line += ends;
      size_t start = hit.At;
      while (start > counted && !IsLineEnd(s[start - 1]))
        --start;
      lineStart = start;
    }
    counted = hit.At;
    uses.push_back({line, hit.Definition,
                    lineTexts ? std::string(text.substr(lineStart, LineEnd(text, hit.At) - lineStart))
                              : std::string()});
  }
  return uses;
}

std::string SymbolAt(std::string_view line, size_t at) {
  at = std::min(at, line.size());
  size_t start = at, end = at;
  while (start > 0 && !EndsSymbol(line[start - 1]))
    --start;
  while (end < line.size() && !EndsSymbol(line[end]))
    ++end;
  return std::string(line.substr(start, end - start));
}

void SearchUsesEach(const std::vector<std::string>& paths, std::string_view name,
                    const std::function<void(TFileUses&&)>& each, const std::atomic<bool>* cancel,
                    bool lineTexts) {
  std::atomic<size_t> next{0};
  // An ASCII name is looked for by its bytes, the same in every encoding: no
  // file needs looking at first.
  const bool ascii = IsAscii(name);
  // ...unless a file may be in a page of two-byte characters.
  const bool doubleByte = std::any_of(CodePages().begin(), CodePages().end(), [](unsigned page) {
    return FindCodePage(page)->DoubleByte();
  }) || AnyChosenEncoding();
  auto work = [&] {
    TFileBuffer text;  // reused from file to file
    for (;;) {
      const size_t i = next.fetch_add(1);
      if (i >= paths.size() || (cancel && cancel->load()))
        return;
      TFileUses file;
      file.File = int(i);
      // Read letting other programs write the file meanwhile: a search must
      // never make a save fail.
      if (!ReadWholeFileInto(paths[i], text, kMaxEditorBytes, TReadSharing::ShareAll)) {
        if (errno == EFBIG)
          file.TooLarge = true;
        else
          file.Read = false;
      } else if (!EditorTakes(text.View())) {
        file.TooLarge = true;
      } else if (ascii && !doubleByte) {
        file.Uses = FindUses(text.View(), name, TEncoding::Ansi, lineTexts);
      } else {
        file.Encoding = FileEncoding(paths[i], text.View());
        if (IsDoubleByte(file.Encoding) && !IsAscii(text.View())) {
          // Read as characters: the second byte of a pair may look like a "\\" or a "|".
          const std::string utf8 = TextToUtf8(text.View(), file.Encoding);
          file.Encoding = TEncoding::Utf8;
          file.Uses = FindUses(utf8, name, file.Encoding, lineTexts);
        } else {
          file.Uses = FindUses(text.View(), name, file.Encoding, lineTexts);
        }
      }
      if (!file.Uses.empty() || !file.Read || file.TooLarge)
        each(std::move(file));
    }
  };
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  const size_t helpers = std::min<size_t>({hardware - 1, 7, paths.size() / 8});
  std::vector<std::thread> threads;
  for (size_t t = 0; t < helpers; ++t)
    threads.emplace_back(work);
  work();
  for (std::thread& thread : threads)
    thread.join();
}

std::vector<TFileUses> SearchUses(const std::vector<std::string>& paths, std::string_view name,
                                  const std::atomic<bool>* cancel, bool lineTexts) {
  std::vector<TFileUses> found(paths.size());
  std::vector<char> searched(paths.size(), 0);  // each slot written by one thread only
  SearchUsesEach(
      paths, name,
      [&](TFileUses&& file) {
        searched[size_t(file.File)] = 1;
        found[size_t(file.File)] = std::move(file);
      },
      cancel, lineTexts);
  std::vector<TFileUses> using_;
  for (size_t i = 0; i < found.size(); ++i)
    if (searched[i])
      using_.push_back(std::move(found[i]));
  return using_;
}

}  // namespace kelmora
