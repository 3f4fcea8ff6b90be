#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace kelmora {
namespace {

TEST(CodePage, EveryByteHasItsOwnCharacterAndComesBack) {
  std::string all;
  for (int b = 0; b < 256; ++b)
    all += char(b);
  const QString text = AnsiPage().Decode(all);
  std::set<char16_t> seen;
  for (QChar ch : text)
    seen.insert(ch.unicode());
  EXPECT_EQ(seen.size(), 256u);
  bool lossless = true;
  EXPECT_EQ(AnsiPage().Encode(text, &lossless), all);
  EXPECT_TRUE(lossless);
}

TEST(CodePage, DecodesCyrillicAsWindows1251) {
  EXPECT_EQ(AnsiPage().Decode("\xcf\xf3\xf2\xfc \xa8\xb8"), QStringLiteral("Путь Ёё"));
  EXPECT_EQ(AnsiPage().Encode(QStringLiteral("Подождите...")), "\xcf\xee\xe4\xee\xe6\xe4\xe8\xf2\xe5...");
}

TEST(CodePage, CharactersWithoutAByteBecomeQuestionMarks) {
  bool lossless = true;
  EXPECT_EQ(AnsiPage().Encode(QStringLiteral("a\u4e2db"), &lossless), "a?b");
  EXPECT_FALSE(lossless);
}

}  // namespace
}  // namespace kelmora

namespace kelmora {
namespace {

// Every page of the system decodes the text of its language, and any bytes,
// valid or not, come back as they were.
TEST(CodePages, DecodeTheirLanguageAndKeepEveryByte) {
  const struct {
    unsigned Page;
    std::string Bytes;
    std::u16string Text;
  } cases[] = {
      {936, "\xc1\xac\xbd\xd3\xcf\xdf\xb6\xce\xbb\xf2\xd4\xb2\xbb\xa1", u"连接线段或圆弧"},
      // Second bytes that are a "\": the text must still be read as characters.
      {950, "\xb3\x5c\xa5\x5c\xbb\x5c", u"許功蓋"},
      {932, "\x95\x5c\x8e\xa6", u"表示"},
      {949, "\xc7\xd1\xb1\xb9\xbe\xee", u"한국어"},
      {1252, "S\xe9lectionnez \xe0", u"Sélectionnez à"},
      {1251, "\xc2\xfb\xe1\xe5\xf0\xe8\xf2\xe5", u"Выберите"},
      {1250, "Za\xbf\xf3\xb3\xe6", u"Zażółć"},
      {1253, "\xc5\xeb\xeb\xe7\xed\xe9\xea\xdc", u"Ελληνικά"},
      {874, "\xc0\xd2\xc9\xd2\xe4\xb7\xc2", u"ภาษาไทย"},
      {1254, "T\xfcrk\xe7" "e", u"Türkçe"},
      {1257, "\xc0\xfeuolas", u"Ąžuolas"},
  };
  for (const auto& c : cases) {
    const TCodePage* page = FindCodePage(c.Page);
    ASSERT_NE(page, nullptr) << c.Page;
    EXPECT_EQ(page->Decode(c.Bytes), QString::fromStdU16String(c.Text)) << c.Page;
    bool lossless = true;
    EXPECT_EQ(page->Encode(QString::fromStdU16String(c.Text), &lossless), c.Bytes) << c.Page;
    EXPECT_TRUE(lossless);
  }
  // Random bytes, most of them no text of any page, through every page.
  std::mt19937 random(7);
  std::string bytes;
  for (int i = 0; i < 20000; ++i)
    bytes += char(random() % 3 == 0 ? random() % 0x80 : 0x80 + random() % 0x80);
  for (const unsigned number : {874u, 932u, 936u, 949u, 950u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u,
                                1257u, 1258u}) {
    const TCodePage* page = FindCodePage(number);
    ASSERT_NE(page, nullptr) << number;
    bool lossless = true;
    EXPECT_EQ(page->Encode(page->Decode(bytes), &lossless), bytes) << number;
    EXPECT_TRUE(lossless) << number;
    EXPECT_EQ(page->Name(), QStringLiteral("Windows-%1").arg(number));
  }
}

// A byte that starts no character of a double-byte page shows as a mark of
// its own; the text around it is read as it would be without it.
TEST(CodePages, ByteThatStartsNoCharacterIsAMark) {
  const TCodePage& gbk = *FindCodePage(936);
  const QString text = gbk.Decode("(\x81 \xc1\xac)\x81");
  EXPECT_EQ(text, QString::fromUcs4(U"(\U0010FE81 连)\U0010FE81"));
  EXPECT_EQ(gbk.Decode("(\xc1\xac)"), QString::fromUcs4(U"(连)"));
  EXPECT_EQ(gbk.Encode(text), "(\x81 \xc1\xac)\x81");
}

TEST(CodePages, TypedCharactersThePageLacksAreNotKept) {
  bool lossless = true;
  EXPECT_EQ(FindCodePage(1252)->Encode(QStringLiteral("a\u4e2d\U0001F600b"), &lossless), "a??b");
  EXPECT_FALSE(lossless);
  lossless = true;
  EXPECT_EQ(FindCodePage(936)->Encode(QStringLiteral("\u00e9\u4e2d"), &lossless), "\xa8\xa6\xd6\xd0");
  EXPECT_TRUE(lossless);
}

TEST(CodePages, UnknownOrWiderPagesAreRefused) {
  EXPECT_EQ(FindCodePage(54936), nullptr);  // GB18030: four bytes a character
  EXPECT_EQ(FindCodePage(65001), nullptr);
  EXPECT_EQ(FindCodePage(12345), nullptr);
  std::vector<unsigned> pages{1251};
  EXPECT_TRUE(ParseCodePages(" 1251, 1252,936 ", pages));
  EXPECT_EQ(pages, (std::vector<unsigned>{1251, 1252, 936}));
  for (const char* wrong : {"", "1251,", "1251,54936", "cyrillic", "1251;1252"}) {
    EXPECT_FALSE(ParseCodePages(wrong, pages)) << wrong;
    EXPECT_EQ(pages, (std::vector<unsigned>{1251, 1252, 936})) << wrong;
  }
}

TEST(CodePages, TheLocaleNamesTheSystemsPage) {
  const struct {
    const char* Locale;
    unsigned Page;
  } cases[] = {
      {"ru_RU.UTF-8", 1251}, {"uk_UA.UTF-8", 1251},    {"be_BY", 1251},          {"bg_BG.UTF-8", 1251},
      {"sr_RS", 1251},       {"sr_RS@latin", 1250},    {"fr_FR.UTF-8", 1252},    {"en_US.UTF-8", 1252},
      {"de_DE@euro", 1252},  {"pl_PL.UTF-8", 1250},    {"cs_CZ", 1250},          {"el_GR.UTF-8", 1253},
      {"tr_TR.UTF-8", 1254}, {"he_IL.UTF-8", 1255},    {"ar_EG.UTF-8", 1256},    {"fa_IR", 1256},
      {"lt_LT.UTF-8", 1257}, {"vi_VN", 1258},          {"th_TH.UTF-8", 874},     {"zh_CN.UTF-8", 936},
      {"zh_SG.GBK", 936},    {"zh_TW.UTF-8", 950},     {"zh_HK.Big5-HKSCS", 950}, {"ja_JP.UTF-8", 932},
      {"ko_KR.EUC-KR", 949}, {"C", 1251},              {"POSIX", 1251},          {"C.UTF-8", 1251},
      {"", 1251},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CodePageOfLocale(c.Locale), c.Page) << c.Locale;
}

}  // namespace
}  // namespace kelmora
