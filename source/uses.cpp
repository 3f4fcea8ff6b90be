#include "source/uses.h"

#include "platform/files.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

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
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// `text` equals `lower` (all ASCII letters already lower case) ignoring ASCII case.
bool EqualsLower(const char* text, std::string_view lower) {
  for (size_t i = 0; i < lower.size(); ++i)
    if (LowerAscii(text[i]) != lower[i])
      return false;
  return true;
}

// How common a character is in AutoLISP text; the rarest character of a name
// is the one looked for first.
int Commonness(char c) {
  static constexpr std::string_view kLetters = "etaoinsrlcdhupmgfybvwkxjqz";  // most common first
  const char lower = LowerAscii(c);
  if (const size_t at = kLetters.find(lower); at != std::string_view::npos)
    return 100 - int(at);
  if (c >= '0' && c <= '9')
    return 60;
  return c == '-' || c == '*' || c == ':' || c == '_' ? 40 : 20;
}

// True when `lower` stands anywhere in `text`, ASCII case ignored. Looks for
// its rarest character in both cases with memchr, so that a text without the
// name costs little more than a read of it.
bool ContainsLower(std::string_view text, std::string_view lower) {
  if (lower.size() > text.size())
    return false;
  size_t pick = 0;
  for (size_t i = 1; i < lower.size(); ++i)
    if (Commonness(lower[i]) < Commonness(lower[pick]))
      pick = i;
  // Where the picked character may stand: from `pick` to the last start plus `pick`.
  const char* const first = text.data() + pick;
  const char* const last = text.data() + (text.size() - lower.size()) + pick;
  const char small = lower[pick], big = UpperAscii(lower[pick]);
  const auto next = [&](const char* from, char c) -> const char* {
    if (from > last)
      return nullptr;
    return static_cast<const char*>(std::memchr(from, c, size_t(last - from) + 1));
  };
  const char* atSmall = next(first, small);
  const char* atBig = big == small ? nullptr : next(first, big);
  while (atSmall || atBig) {
    const char* at = !atSmall ? atBig : !atBig ? atSmall : std::min(atSmall, atBig);
    if (EqualsLower(at - pick, lower))
      return true;
    if (at == atSmall)
      atSmall = next(at + 1, small);
    else
      atBig = next(at + 1, big);
  }
  return false;
}

// Where the line that `from` stands in ends: at its CR or LF, or at the end.
size_t LineEnd(std::string_view text, size_t from) {
  const char* const s = text.data();
  const auto* lf = static_cast<const char*>(std::memchr(s + from, '\n', text.size() - from));
  const size_t end = lf ? size_t(lf - s) : text.size();
  const auto* cr = static_cast<const char*>(std::memchr(s + from, '\r', end - from));
  return cr ? size_t(cr - s) : end;
}

// Just past the '"' that closes a string whose text starts at `from`: the
// first '"' after an even run of backslashes (each "\\" escapes the next
// character). The end of the text when the string is never closed.
size_t StringEnd(std::string_view text, size_t from) {
  const char* const s = text.data();
  for (size_t at = from; at < text.size();) {
    const auto* quote = static_cast<const char*>(std::memchr(s + at, '"', text.size() - at));
    if (!quote)
      break;
    const size_t q = size_t(quote - s);
    size_t backslashes = 0;
    while (q - backslashes > from && s[q - backslashes - 1] == '\\')
      ++backslashes;
    if (backslashes % 2 == 0)
      return q + 1;
    at = q + 1;
  }
  return text.size();
}

struct THit {
  size_t At;
  bool Definition;
};

// The places where the symbol `lower` stands in `text`, read as AutoLISP reads it.
std::vector<THit> FindSymbols(std::string_view text, std::string_view lower) {
  std::vector<THit> hits;
  const char* const s = text.data();
  const size_t n = text.size();
  // What the last tokens were: "(" and then "(defun".
  enum { kNothing, kOpen, kOpenDefun } after = kNothing;
  size_t i = 0;
  while (i < n) {
    const char c = s[i];
    if (static_cast<unsigned char>(c) <= 32) {
      ++i;
      continue;
    }
    switch (c) {
      case '(':
        after = kOpen;
        ++i;
        continue;
      case ')':
      case '\'':
        after = kNothing;
        ++i;
        continue;
      case '"':
        after = kNothing;
        i = StringEnd(text, i + 1);
        continue;
      case ';':
        if (i + 1 < n && s[i + 1] == '|') {
          const size_t close = text.find("|;", i + 2);
          i = close == std::string_view::npos ? n : close + 2;
        } else {
          i = LineEnd(text, i);
        }
        continue;
      default:
        break;
    }
    const size_t start = i;
    while (i < n && !EndsSymbol(s[i]))
      ++i;
    const size_t length = i - start;
    if (length == lower.size() && EqualsLower(s + start, lower))
      hits.push_back({start, after == kOpenDefun});
    after = after == kOpen && length == 5 && EqualsLower(s + start, "defun") ? kOpenDefun : kNothing;
  }
  return hits;
}

}  // namespace

std::vector<TUse> FindUses(std::string_view text, std::string_view name) {
  std::vector<TUse> uses;
  if (name.empty() || std::any_of(name.begin(), name.end(), EndsSymbol))
    return uses;
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
  if (!ContainsLower(text, lower))
    return uses;
  const std::vector<THit> hits = FindSymbols(text, lower);
  uses.reserve(hits.size());
  // Lines counted once, up to each hit in turn: every LF, and every CR that no
  // LF follows.
  const char* const s = text.data();
  int line = 1;
  size_t counted = 0, lineStart = 0;
  for (const THit& hit : hits) {
    for (size_t at = counted; at < hit.At;) {
      const auto* lf = static_cast<const char*>(std::memchr(s + at, '\n', hit.At - at));
      if (!lf)
        break;
      ++line;
      at = lineStart = size_t(lf - s) + 1;
    }
    for (size_t at = counted; at < hit.At;) {
      const auto* cr = static_cast<const char*>(std::memchr(s + at, '\r', hit.At - at));
      if (!cr)
        break;
      at = size_t(cr - s) + 1;
      if (at >= text.size() || s[at] != '\n') {
        ++line;
        lineStart = std::max(lineStart, at);
      }
    }
    counted = hit.At;
    uses.push_back({line, hit.Definition, std::string(text.substr(lineStart, LineEnd(text, hit.At) - lineStart))});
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

std::vector<TFileUses> SearchUses(const std::vector<std::string>& paths, std::string_view name,
                                  const std::atomic<bool>* cancel) {
  std::vector<TFileUses> found(paths.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    std::string text;  // reused from file to file
    for (;;) {
      const size_t i = next.fetch_add(1);
      if (i >= paths.size() || (cancel && cancel->load()))
        return;
      found[i].File = int(i);
      if (!ReadWholeFileInto(paths[i], text))
        found[i].Read = false;
      else
        found[i].Uses = FindUses(text, name);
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
  std::vector<TFileUses> using_;
  for (TFileUses& file : found)
    if (!file.Uses.empty() || !file.Read)
      using_.push_back(std::move(file));
  return using_;
}

}  // namespace kelmora
