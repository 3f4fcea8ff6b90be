#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <set>

namespace kelmora {
namespace {

TEST(CodePage, EveryByteHasItsOwnCharacterAndComesBack) {
  std::string all;
  for (int b = 0; b < 256; ++b)
    all += char(b);
  const QString text = AnsiToQString(all);
  std::set<char16_t> seen;
  for (QChar ch : text)
    seen.insert(ch.unicode());
  EXPECT_EQ(seen.size(), 256u);
  bool lossless = true;
  EXPECT_EQ(QStringToAnsi(text, &lossless), all);
  EXPECT_TRUE(lossless);
}

TEST(CodePage, DecodesCyrillicAsWindows1251) {
  EXPECT_EQ(AnsiToQString("\xcf\xf3\xf2\xfc \xa8\xb8"), QStringLiteral("Путь Ёё"));
  EXPECT_EQ(QStringToAnsi(QStringLiteral("Подождите...")), "\xcf\xee\xe4\xee\xe6\xe4\xe8\xf2\xe5...");
}

TEST(CodePage, CharactersWithoutAByteBecomeQuestionMarks) {
  bool lossless = true;
  EXPECT_EQ(QStringToAnsi(QStringLiteral("a\u4e2db"), &lossless), "a?b");
  EXPECT_FALSE(lossless);
}

}  // namespace
}  // namespace kelmora
