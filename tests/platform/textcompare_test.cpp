#include "platform/textcompare.h"

#include <gtest/gtest.h>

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
  const char* texts[] = {"a", "A", "b", "B", "abc", "ABD", "c:foo", "C:BAR", "\xe0", "\xc0", "", "a-b"};
  for (const char* x : texts)
    for (const char* y : texts) {
      EXPECT_EQ(SortKeyCI(x).compare(SortKeyCI(y)) < 0, CompareTextCI(x, y) < 0) << x << " " << y;
      EXPECT_EQ(SortKeyCI(x).compare(SortKeyCI(y)) == 0, CompareTextCI(x, y) == 0) << x << " " << y;
      EXPECT_EQ(SortKeyCS(x).compare(SortKeyCS(y)) < 0, CompareStrCS(x, y) < 0) << x << " " << y;
    }
}

TEST(TextCompare, AsciiMappingChangesOnlyAsciiLetters) {
  EXPECT_EQ(AsciiUpperCase("c:foo\xe0\xc0_1"), "C:FOO\xe0\xc0_1");
  EXPECT_EQ(AsciiToLower('D'), 'd');
  EXPECT_EQ(AsciiToLower('\xc4'), '\xc4');
}

}  // namespace
}  // namespace kelmora

namespace kelmora {
namespace {

TEST(TextCompare, PlainComparisonsAgreeWithTheRules) {
  if (!CollationIsPlain())
    GTEST_SKIP() << "only the C locale has a plain collation";
  std::vector<std::string> texts = {"", "a", "A", "ab", "aB", "b", "\x82", "\xc0", "\xe0",
                                    "\xa8", "\xb8", "\x98z", "a\x80", "C:FOO", "c:foo"};
  for (const auto& x : texts)
    for (const auto& y : texts) {
      EXPECT_EQ(ComparePlainCS(x, y), CompareStrCS(x, y)) << x << " / " << y;
      EXPECT_EQ(EqualPlainCI(x, y), CompareTextCI(x, y) == 0) << x << " / " << y;
      if (EqualPlainCI(x, y)) {
        EXPECT_EQ(HashPlainCI(x), HashPlainCI(y)) << x << " / " << y;
      }
    }
}

}  // namespace
}  // namespace kelmora
