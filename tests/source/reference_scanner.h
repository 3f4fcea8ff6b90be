#pragma once
// The scanning rules written out step by step, in the plainest (and slowest)
// way: whole lines, a joined text, and a fresh lower-case copy of the rest of
// the text after every name. The fast scanner must find exactly what this finds.

#include "platform/textcompare.h"
#include "source/filerecord.h"
#include "source/scanner.h"

#include <string>
#include <string_view>
#include <vector>

namespace kelmora::testing {

inline std::vector<std::string> ReferenceLines(std::string_view bytes) {
  const auto nul = bytes.find('\0');
  const std::string_view text = bytes.substr(0, nul);
  std::vector<std::string> lines;
  size_t start = 0, i = 0;
  while (i < text.size()) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size())
    lines.emplace_back(text.substr(start));
  return lines;
}

inline std::string ReferenceStrip(const std::string& text) {
  // 1-based positions as in the description of the rule.
  auto at = [&](long long i) -> int {
    return i >= 1 && i <= (long long)text.size() ? (unsigned char)text[size_t(i - 1)] : -1;
  };
  long long d = 0, r = 1;
  std::string result;
  const long long n = (long long)text.size();
  for (long long i = 1; i <= n; ++i) {
    if (at(i) != ';')
      continue;
    if (at(i + 1) == '|') {
      if (d == 0 && r <= i - 1)
        result += text.substr(size_t(r - 1), size_t(i - r));
      ++d;
    } else if (at(i - 1) == '|') {
      --d;
      if (d == 0)
        r = i + 1;
    }
  }
  if (d <= 0 && r <= n)
    result += text.substr(size_t(r - 1));
  return result;
}

inline std::string ReferenceTrim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (unsigned char)s[a] <= 32)
    ++a;
  while (b > a && (unsigned char)s[b - 1] <= 32)
    --b;
  return s.substr(a, b - a);
}

// The name that the text before the "(" gives: its leading characters of
// code 32 or less passed over, cut at the first blank after them, trimmed.
inline std::string ReferenceName(const std::string& beforeParen) {
  size_t a = 0;
  while (a < beforeParen.size() && (unsigned char)beforeParen[a] <= 32)
    ++a;
  const size_t b = beforeParen.find_first_of(" \t\r\n", a);
  return ReferenceTrim(beforeParen.substr(a, b == std::string::npos ? std::string::npos : b - a));
}

inline TNameList ReferenceScan(std::string_view bytes, size_t nameLimit = kMaxNameLength) {
  std::string joined;
  for (std::string line : ReferenceLines(bytes)) {
    const auto semi = line.find(';');
    if (semi != std::string::npos && semi + 1 < line.size() && line[semi + 1] != '|' &&
        (semi == 0 || line[semi - 1] != '|'))
      line.resize(semi);
    joined += line + "\r\n";
  }
  std::string t = ReferenceStrip(joined);
  TNameList names;
  for (;;) {
    std::string lower = t;
    for (char& c : lower)
      c = AsciiToLower(c);
    const auto p = lower.find("(defun ");
    if (p == std::string::npos)
      break;
    t.erase(0, p + 7);
    const auto q = t.find('(');
    if (q == std::string::npos)
      break;
    const std::string name = ReferenceName(t.substr(0, q));
    if (name.size() <= nameLimit)
      names.push_back(name);
  }
  return names;
}

}  // namespace kelmora::testing
