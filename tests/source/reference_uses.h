#pragma once
// A plain reading of a text byte by byte, as AutoLISP reads it, to check the
// fast search for uses against: the same rules as source/uses.h, written the
// simplest way.

#include "platform/textcompare.h"
#include "source/encoding.h"

#include <string>
#include <string_view>
#include <vector>

namespace kelmora::testing {

struct TReferenceUse {
  int Line;
  bool Definition;
  friend bool operator==(const TReferenceUse&, const TReferenceUse&) = default;
};

// `name` is in UTF-8, `text` in `encoding`.
inline std::vector<TReferenceUse> ReferenceUses(std::string_view text, std::string_view name, TEncoding encoding) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  auto ends = [](char c) {
    return static_cast<unsigned char>(c) <= 32 || c == '(' || c == ')' || c == '\'' || c == '"' || c == ';';
  };
  auto sameAscii = [&](std::string_view a, std::string_view b) {
    if (a.size() != b.size())
      return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (lower(a[i]) != lower(b[i]))
        return false;
    return true;
  };
  // An ASCII name by its ASCII letters without case, any other as the tree compares names.
  auto same = [&](std::string_view symbol, std::string_view wanted) {
    if (IsAscii(wanted))
      return sameAscii(symbol, wanted);
    return CompareTextCI(NameFromFile(symbol, encoding), wanted) == 0;
  };
  std::vector<TReferenceUse> uses;
  for (const char c : name)
    if (ends(c))
      return uses;
  if (name.empty())
    return uses;
  int line = 1;
  const size_t n = text.size();
  // Moves over one byte, counting the line ends: LF, and CR without an LF after it.
  auto step = [&](size_t& i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= n || text[i + 1] != '\n')))
      ++line;
    ++i;
  };
  enum { kNothing, kOpen, kOpenDefun } after = kNothing;
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) <= 32) {
      step(i);
    } else if (c == '(') {
      after = kOpen;
      step(i);
    } else if (c == ')' || c == '\'') {
      after = kNothing;
      step(i);
    } else if (c == '"') {
      after = kNothing;
      step(i);
      while (i < n && text[i] != '"') {
        if (text[i] == '\\' && i + 1 < n)
          step(i);
        step(i);
      }
      if (i < n)
        step(i);
    } else if (c == ';' && i + 1 < n && text[i + 1] == '|') {
      step(i);
      step(i);
      while (i < n && !(text[i] == '|' && i + 1 < n && text[i + 1] == ';'))
        step(i);
      if (i < n) {
        step(i);
        step(i);
      }
    } else if (c == ';') {
      while (i < n && text[i] != '\n' && text[i] != '\r')
        step(i);
    } else {
      const size_t start = i;
      while (i < n && !ends(text[i]))
        step(i);
      const std::string_view symbol = text.substr(start, i - start);
      if (same(symbol, name))
        uses.push_back({line, after == kOpenDefun});
      after = after == kOpen && sameAscii(symbol, "defun") ? kOpenDefun : kNothing;
    }
  }
  return uses;
}

}  // namespace kelmora::testing
