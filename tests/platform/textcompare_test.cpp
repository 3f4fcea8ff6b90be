#include "platform/textcompare.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <algorithm>
#include <vector>

namespace kelmora {
namespace {

TEST(TextCompare, CaseInsensitiveRuleIgnoresCaseOfLatinAndCyrillicLetters) {
  EXPECT_EQ(CompareTextCI("LastPath", "lastpATH"), 0);
  EXPECT_EQ(CompareTextCI("\xc8\xec\xff", "\xe8\xcc\xdf"), 0);  // "Имя" / "иМЯ" in 1251
  EXPECT_LT(CompareTextCI("abc", "ABD"), 0);
  EXPECT_GT(CompareTextCI("b", "A"), 0);
}

TEST(TextCompare, CaseSensitiveRuleTellsCasesApart) {
  EXPECT_NE(CompareStrCS("foo", "FOO"), 0);
  EXPECT_EQ(CompareStrCS("foo", "foo"), 0);
  EXPECT_EQ(CompareStrCS("foo", "FOO"), -CompareStrCS("FOO", "foo"));
}

TEST(TextCompare, SortKeysOrderAsTheirComparisons) {
  // Long texts too, whose keys are made in a larger buffer.
  const std::string texts[] = {"a", "A", "b", "B", "abc", "ABD", "c:foo", "C:BAR", "\xe0", "\xc0", "", "a-b",
                               std::string(400, 'a') + "b", std::string(400, 'A') + "b", std::string(400, 'a') + "c"};
  std::string packed = "x";
  for (const std::string& x : texts) {
    // Appended after other bytes, a key is the key made on its own.
    const size_t at = packed.size();
    AppendSortKeyCS(packed, x);
    EXPECT_EQ(packed.substr(at), SortKeyCS(x)) << x;
  }
  for (const std::string& x : texts)
    for (const std::string& y : texts) {
      EXPECT_EQ(SortKeyCI(x).compare(SortKeyCI(y)) < 0, CompareTextCI(x, y) < 0) << x << " " << y;
      EXPECT_EQ(SortKeyCI(x).compare(SortKeyCI(y)) == 0, CompareTextCI(x, y) == 0) << x << " " << y;
      EXPECT_EQ(SortKeyCS(x).compare(SortKeyCS(y)) < 0, CompareStrCS(x, y) < 0) << x << " " << y;
      EXPECT_EQ(SortKeyCS(x).compare(SortKeyCS(y)) == 0, CompareStrCS(x, y) == 0) << x << " " << y;
    }
}

// Names are grouped by the case-blind hash first and confirmed by comparing
// them: texts equal under the case-blind rule must have equal hashes, whether
// they are ASCII or not, spelt in full-width forms, with ignorable or
// combining characters, in UTF-8 or as stray bytes of the 8-bit code page.
TEST(TextCompare, TextsEqualWithoutCaseHaveEqualHashes) {
  const std::string texts[] = {
      "abc", "ABC", "aBc", "\xef\xbd\x81\xef\xbd\x82\xef\xbd\x83",  // full-width "abc"
      "a\xc2\xad" "bc",                                                // with a soft hyphen
      "\x01" "abc", "ab", "a-b", "a_b", "A-B", "a1", "A\xef\xbc\x91",   // full-width "1"
      "c:Line2", "C:LINE2", "util-function-12", "UTIL-FUNCTION-12", "",
      "\xd1\x91\xd0\xbb\xd0\xba\xd0\xb0", "\xd0\x81\xd0\x9b\xd0\x9a\xd0\x90",  // "ёлка" / "ЁЛКА"
      "\xb8\xeb\xea\xe0", "\xa8\xcb\xca\xc0",                                   // the same in 1251
      "\xd0\xb5\xd0\xbb\xd0\xba\xd0\xb0",                                        // "елка"
      "e\xcc\x81", "\xc3\xa9", "\xc3\x89", "e", "E",                             // é spelt two ways, É
      std::string(300, 'q') + "\xd0\xb5", std::string(300, 'Q') + "\xd0\x95"};  // keys too long for the stack
  int equalAcrossForms = 0;
  for (const std::string& x : texts)
    for (const std::string& y : texts)
      if (CompareTextCI(x, y) == 0) {
        EXPECT_EQ(SortKeyHashCI(x), SortKeyHashCI(y)) << x << " " << y;
        equalAcrossForms += x.size() != y.size();
      }
#if !defined(_WIN32)
  // ICU's case-blind rule also ignores width, ignorable characters and how
  // an accented letter is composed, so the table holds pairs of each kind.
  EXPECT_EQ(CompareTextCI("abc", "\xef\xbd\x81\xef\xbd\x82\xef\xbd\x83"), 0);
  EXPECT_EQ(CompareTextCI("abc", "a\xc2\xad" "bc"), 0);
  EXPECT_EQ(CompareTextCI("\xc3\xa9", "e\xcc\x81"), 0);
  EXPECT_GT(equalAcrossForms, 6);
#else
  EXPECT_GT(equalAcrossForms, 0);
#endif
  EXPECT_NE(SortKeyHashCI("util-function-12"), SortKeyHashCI("util-function-21"));
  EXPECT_NE(SortKeyHashCI(std::string(300, 'q') + "b"), SortKeyHashCI(std::string(300, 'q') + "c"));
}

// A locale without a language (C, POSIX) compares as the neutral root
// collation does, never by code points: "apple" comes before "Bar".
TEST(TextCompare, ALocaleWithoutALanguageStillComparesLinguistically) {
  if (QLocale().language() != QLocale::C)
    GTEST_SKIP() << "for a locale that names no language";
  std::vector<std::string> names = {"Bar", "apple", "Apple2", "\xc5\xea", "\xe0\xe1", "a-b", "ab"};
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return CompareStrCS(a, b) < 0; });
  EXPECT_EQ(names, (std::vector<std::string>{"a-b", "ab", "apple", "Apple2", "Bar", "\xe0\xe1", "\xc5\xea"}));
  EXPECT_LT(CompareTextCI("apple", "Bar"), 0);
  EXPECT_EQ(CompareTextCI("\xb8\xeb\xea\xe0", "\xa8\xcb\xca\xc0"), 0);  // "ёлка" / "ЁЛКА"
  EXPECT_LT(CompareUnicodeTextCI(QStringLiteral("геом"), QStringLiteral("Карта")), 0);
}

// A name that some ASCII text may equal must be compared with ASCII symbols
// too: a false "no" would lose uses (ICU takes full-width "foo" for "FOO",
// and passes over a soft hyphen).
TEST(TextCompare, TellsTheNamesThatNoAsciiTextEquals) {
  const struct {
    const char* Text;
    bool May;
  } cases[] = {
      {"foo", true},
      {"\xef\xbd\x86\xef\xbd\x8f\xef\xbd\x8f", true},  // full-width "foo"
      {"a\xc2\xad" "bc", true},                          // with a soft hyphen
      {"caf\xc3\xa9", true},                              // "café": not known
      {"привет", false},
      {"C:ОТЧЁТ", false},
      {"\xce\xb1", false},  // Greek alpha
      {"中", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MayEqualAsciiTextCI(c.Text), c.May) << c.Text;
}

TEST(TextCompare, AsciiMappingChangesOnlyAsciiLetters) {
  EXPECT_EQ(AsciiUpperCase("c:foo\xe0\xc0_1"), "C:FOO\xe0\xc0_1");
  EXPECT_EQ(AsciiToLower('D'), 'd');
  EXPECT_EQ(AsciiToLower('\xc4'), '\xc4');
}

}  // namespace
}  // namespace kelmora

