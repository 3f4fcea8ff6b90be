#pragma once
// The three text comparisons of the program, kept apart on purpose:
//  - CompareTextCI: locale-aware, ignores letter case. Sorting the file list,
//    looking up and matching function names, quick search.
//  - CompareStrCS: locale-aware, case-sensitive. Sorting the tree.
//  - Ascii*: plain ASCII case mapping (only A-Z and a-z change). Finding
//    "(defun " and the "C:" test of the counter.
// Both locale-aware rules decode the 8-bit text as Windows-1251 and compare
// with the collation of the user's default locale. Safe on any thread.

#include <QCollatorSortKey>
#include <QString>
#include <string>
#include <string>
#include <string_view>
#include <variant>

namespace kelmora {

int CompareTextCI(std::string_view a, std::string_view b);
int CompareStrCS(std::string_view a, std::string_view b);

// A key whose order equals that of the comparison it was made for; cheaper
// when one text takes part in many comparisons.
class TSortKey {
 public:
  int compare(const TSortKey& other) const;
  // The key as bytes: the plain key when the collation is plain (see
  // CollationIsPlain), the system's own sort key on Windows.
  const std::string* Plain() const { return std::get_if<std::string>(&FKey); }

 private:
  friend TSortKey SortKeyCI(std::string_view);
  friend TSortKey SortKeyCS(std::string_view);
  explicit TSortKey(std::variant<std::string, QCollatorSortKey> key) : FKey(std::move(key)) {}
  std::variant<std::string, QCollatorSortKey> FKey;
};

// True in the C locale, where both locale-aware rules come down to comparing
// the characters' codes (case-folded for the insensitive rule). Qt's own keys
// ignore the case setting there, so the keys are then the texts themselves.
bool CollationIsPlain();

// The key of a text under the plain collation, case-folded or not.
std::string PlainSortKey(std::string_view text, bool folded);

TSortKey SortKeyCI(std::string_view text);
TSortKey SortKeyCS(std::string_view text);

// CompareStrCS when the collation is plain, without making keys: for sorting
// many short texts.
int ComparePlainCS(std::string_view a, std::string_view b);

// Equality under CompareTextCI, and a hash that agrees with it, when the
// collation is plain.
bool EqualPlainCI(std::string_view a, std::string_view b);
size_t HashPlainCI(std::string_view text);

// The text without its leading and trailing characters of code 32 or less.
constexpr std::string_view TrimControl(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32)
    text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
    text.remove_suffix(1);
  return text;
}

constexpr char AsciiToLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }
constexpr char AsciiToUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c; }
std::string AsciiUpperCase(std::string_view text);

}  // namespace kelmora
