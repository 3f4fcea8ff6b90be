#pragma once
// The three text comparisons of the program, kept apart on purpose:
//  - CompareTextCI: locale-aware, ignores letter case. Sorting the file list,
//    looking up and matching function names, quick search.
//  - CompareStrCS: locale-aware, case-sensitive. Sorting the tree.
//  - Ascii*: plain ASCII case mapping (only A-Z and a-z change). Finding
//    "(defun " and the "C:" test of the counter.
// Both locale-aware rules decode the text as UTF-8 (the form the program keeps
// names and paths in; a stray byte counts as its Windows-1251 character) and compare
// with the collation of the user's default locale; a locale that names no
// language (C, POSIX) compares as the neutral root collation does, as Windows,
// which has no locale without linguistic rules, never compares by code points.
// Safe on any thread.

#include <QString>
#include <string>
#include <string_view>

namespace kelmora {

int CompareTextCI(std::string_view a, std::string_view b);
int CompareStrCS(std::string_view a, std::string_view b);
// The case-insensitive rule for texts already decoded (file names as shown).
int CompareUnicodeTextCI(const QString& a, const QString& b);

// A collation key: bytes whose plain order (std::string::compare, byte by byte
// as unsigned) is the order of the rule it was made for, and which are equal
// exactly when the texts are equal under that rule. Making a key costs about
// what one comparison does; comparing keys costs next to nothing, so a text
// that takes part in many comparisons, or is looked up by hash, is keyed once.
using TSortKey = std::string;
TSortKey SortKeyCI(std::string_view text);
TSortKey SortKeyCS(std::string_view text);
// Appends the text's SortKeyCS to `keys`, where many keys may stand one after
// another: one allocation for all of them instead of one each.
void AppendSortKeyCS(std::string& keys, std::string_view text);

// Whether paths in one folder sort under CompareTextCI as their names there
// do: true where the rule compares each level from the start and joins no
// character with the path delimiter into one collation element, so that the
// folder both begin with decides nothing. False where that is not known.
bool FolderKeepsOrderCI();

// Names kept by hash rather than by key: texts equal under CompareTextCI have
// the same SortKeyHashCI; equal hashes are confirmed with SameTextCI, which
// compares the bytes first (names are nearly always spelt alike).
size_t SortKeyHashCI(std::string_view text);
bool SameTextCI(std::string_view a, std::string_view b);

// False only when no text of ASCII characters alone equals `text` (UTF-8)
// under CompareTextCI: it holds a letter of a script other than Latin (a
// Cyrillic name, say), which no ASCII character matches however case is
// ignored. True for ASCII text, and whenever that is not known (an accented
// Latin letter, a full-width letter, a character the rule ignores).
bool MayEqualAsciiTextCI(std::string_view text);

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
