#include "platform/textcompare.h"

#include "platform/codepage.h"

#include <QLocale>
#include <algorithm>
#include <vector>

namespace kelmora {
namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

bool CollationIsPlain() {
  thread_local const bool plain = QLocale().language() == QLocale::C;
  return plain;
}

namespace {

// For every byte, the rank of its character among the characters of all 256
// bytes, and the rank of its case-folded character among all folded ones. A
// string of ranks then orders as the characters do, byte by byte.
struct TPlainTables {
  unsigned char Rank[256];
  unsigned char FoldedRank[256];
  TPlainTables() {
    char16_t chars[256], folded[256];
    for (int b = 0; b < 256; ++b) {
      chars[b] = AnsiByteToChar(static_cast<unsigned char>(b));
      folded[b] = QChar(chars[b]).toCaseFolded().unicode();
    }
    Fill(chars, Rank);
    Fill(folded, FoldedRank);
  }
  static void Fill(const char16_t (&values)[256], unsigned char (&ranks)[256]) {
    std::vector<char16_t> sorted(std::begin(values), std::end(values));
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (int b = 0; b < 256; ++b)
      ranks[b] = static_cast<unsigned char>(
          std::lower_bound(sorted.begin(), sorted.end(), values[b]) - sorted.begin());
  }
};

const TPlainTables& PlainTables();


const TPlainTables& PlainTables() {
  static const TPlainTables tables;
  return tables;
}

}  // namespace

std::string PlainSortKey(std::string_view text, bool folded) {
  const TPlainTables& tables = PlainTables();
  const unsigned char* ranks = folded ? tables.FoldedRank : tables.Rank;
  std::string key(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i)
    key[i] = char(ranks[static_cast<unsigned char>(text[i])]);
  return key;
}

int ComparePlainCS(std::string_view a, std::string_view b) {
  const unsigned char* rank = PlainTables().Rank;
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == b[i])
      continue;
    return rank[static_cast<unsigned char>(a[i])] < rank[static_cast<unsigned char>(b[i])] ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool EqualPlainCI(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  const unsigned char* rank = PlainTables().FoldedRank;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && rank[static_cast<unsigned char>(a[i])] != rank[static_cast<unsigned char>(b[i])])
      return false;
  return true;
}

size_t HashPlainCI(std::string_view text) {
  const unsigned char* rank = PlainTables().FoldedRank;
  uint64_t hash = 1469598103934665603ULL;  // FNV-1a over the folded ranks
  for (const char c : text) {
    hash ^= rank[static_cast<unsigned char>(c)];
    hash *= 1099511628211ULL;
  }
  return size_t(hash);
}

int TSortKey::compare(const TSortKey& other) const {
  if (const auto* text = Plain())
    return Sign(text->compare(*other.Plain()));
  return Sign(std::get<QCollatorSortKey>(FKey).compare(std::get<QCollatorSortKey>(other.FKey)));
}

std::string AsciiUpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = AsciiToUpper(c);
  return out;
}

}  // namespace kelmora
