#include "source/uses.h"
#include "source/encoding.h"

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

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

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

// Finds, one after the other, the places where `lower` stands in a text with
// ASCII case ignored. Looks for the name's rarest character in both cases
// with memchr, so that a text without the name costs little more than a read.
class TCandidates {
 public:
  TCandidates(std::string_view text, std::string_view lower) : FText(text), FLower(lower) {
    for (size_t i = 1; i < lower.size(); ++i)
      if (Commonness(lower[i]) < Commonness(lower[FPick]))
        FPick = i;
    FSmall = lower[FPick];
    FBig = UpperAscii(FSmall);
  }

  // The first place at or after `from`; npos when there is none.
  size_t Next(size_t from) {
    if (FLower.size() > FText.size() || from > FText.size() - FLower.size())
      return std::string_view::npos;
    const size_t last = FText.size() - FLower.size() + FPick;  // where the picked character may stand last
    for (size_t at = from + FPick;;) {
      if (!FLooked || FAtSmall < at)
        FAtSmall = Find(at, last, FSmall);
      if (!FLooked || FAtBig < at)
        FAtBig = FBig == FSmall ? std::string_view::npos : Find(at, last, FBig);
      FLooked = true;
      const size_t found = std::min(FAtSmall, FAtBig);
      if (found == std::string_view::npos)
        return found;
      if (EqualsLower(FText.data() + found - FPick, FLower))
        return found - FPick;
      at = found + 1;
    }
  }

 private:
  size_t Find(size_t from, size_t last, char c) const {
    if (from > last)
      return std::string_view::npos;
    const auto* at = static_cast<const char*>(std::memchr(FText.data() + from, c, last - from + 1));
    return at ? size_t(at - FText.data()) : std::string_view::npos;
  }

  std::string_view FText, FLower;
  size_t FPick = 0;
  char FSmall, FBig;
  // The next place of each case of the character, once looked for; npos: none.
  size_t FAtSmall = 0, FAtBig = 0;
  bool FLooked = false;
};

// The next place of one character at or after a position, kept from call to
// call; the end of the text when there is none. Positions asked for only grow.
class TNextByte {
 public:
  TNextByte(std::string_view text, char c) : FText(text), FChar(c) {}
  size_t From(size_t from) {
    if (!FLooked || FAt < from) {
      FLooked = true;
      const auto* at = from < FText.size()
                           ? static_cast<const char*>(std::memchr(FText.data() + from, FChar, FText.size() - from))
                           : nullptr;
      FAt = at ? size_t(at - FText.data()) : FText.size();
    }
    return FAt;
  }

 private:
  std::string_view FText;
  char FChar;
  size_t FAt = 0;
  bool FLooked = false;
};

// The places where the symbol `lower` stands in `text`, read as AutoLISP reads
// it. Only the places where the name's characters stand are looked at closely;
// between them the reading jumps from one string or comment to the next.
std::vector<THit> FindSymbols(std::string_view text, std::string_view lower) {
  std::vector<THit> hits;
  const char* const s = text.data();
  const size_t n = text.size();
  TCandidates candidates(text, lower);
  TNextByte quote(text, '"'), semicolon(text, ';');
  // The latest comments, [start, end): a definition may have one between
  // "(defun" and its name.
  constexpr size_t kComments = 16;
  std::array<std::pair<size_t, size_t>, kComments> comments{};
  size_t commentCount = 0;
  // Where the token before `p` ends, blanks and comments passed over.
  const auto tokenEnd = [&](size_t p) {
    for (;;) {
      while (p > 0 && static_cast<unsigned char>(s[p - 1]) <= 32)
        --p;
      bool jumped = false;
      for (size_t k = 0; k < std::min(commentCount, kComments) && !jumped; ++k) {
        const auto& comment = comments[(commentCount - 1 - k) % kComments];
        if (comment.second == p && comment.first < p) {
          p = comment.first;
          jumped = true;
        }
      }
      if (!jumped)
        return p;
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
  size_t at = candidates.Next(0);
  while (at != std::string_view::npos) {
    const size_t change = std::min(quote.From(code), semicolon.From(code));
    for (; at != std::string_view::npos && at < change; at = candidates.Next(at + 1)) {
      const size_t end = at + lower.size();
      if ((at == 0 || EndsSymbol(s[at - 1])) && (end == n || EndsSymbol(s[end])))
        hits.push_back({at, isDefinition(at)});
    }
    if (at == std::string_view::npos || change >= n)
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
    if (at < code)
      at = candidates.Next(code);
  }
  return hits;
}

}  // namespace

std::vector<TUse> FindUses(std::string_view text, std::string_view name, bool lineTexts) {
  std::vector<TUse> uses;
  if (name.empty() || std::any_of(name.begin(), name.end(), EndsSymbol))
    return uses;
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
  const std::vector<THit> hits = FindSymbols(text, lower);
  uses.reserve(hits.size());
  // Lines counted once, up to each hit in turn: every LF, and every CR that no
  // LF follows. The count has no branches, so that the compiler can count many
  // characters at a time.
  const char* const s = text.data();
  int line = 1;
  size_t counted = 0, lineStart = 0;
  for (const THit& hit : hits) {
    // A hit is never a line end, so the character after each one counted exists.
    int ends = 0;
    for (size_t i = counted; i < hit.At; ++i)
      ends += (s[i] == '\n') | ((s[i] == '\r') & (s[i + 1] != '\n'));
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

std::vector<TFileUses> SearchUses(const std::vector<std::string>& paths, std::string_view name,
                                  const std::atomic<bool>* cancel, bool lineTexts) {
  std::vector<TFileUses> found(paths.size());
  std::atomic<size_t> next{0};
  // An ASCII name has the same bytes in every encoding: no file needs looking at first.
  const bool ascii = IsAscii(name);
  auto work = [&] {
    TFileBuffer text;  // reused from file to file
    for (;;) {
      const size_t i = next.fetch_add(1);
      if (i >= paths.size() || (cancel && cancel->load()))
        return;
      found[i].File = int(i);
      if (!ReadWholeFileInto(paths[i], text)) {
        found[i].Read = false;
      } else if (ascii) {
        found[i].Uses = FindUses(text.View(), name, lineTexts);
      } else {
        // The name as this file's encoding writes it; none when it cannot.
        bool lossless = true;
        const std::string wanted = NameToFile(name, DetectEncoding(text.View()), &lossless);
        if (lossless)
          found[i].Uses = FindUses(text.View(), wanted, lineTexts);
      }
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
