#include "source/encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace kelmora {
namespace {

struct TCase {
  const char* What;
  std::string Bytes;
  TEncoding Expected;
};

// Every case also goes through the editor's text and back: the bytes must not change.
const TCase kCases[] = {
    {"empty", "", TEncoding::Ansi},
    {"ASCII only", "(defun a ()\r\n  1)\r\n", TEncoding::Ansi},
    {"Windows-1251 Cyrillic", "; \xcf\xf0\xe8\xe2\xe5\xf2\r\n(defun \xf2\xe5\xf1\xf2 ()", TEncoding::Ansi},
    {"UTF-8 Cyrillic", "; \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\r\n", TEncoding::Utf8},
    {"UTF-8 Chinese", "(defun c:\xe4\xb8\xad ()\r\n", TEncoding::Utf8},
    {"UTF-8 four-byte character", "; \xf0\x9f\x98\x80\r\n", TEncoding::Utf8},
    {"the byte-order mark alone", "\xEF\xBB\xBF", TEncoding::Utf8Bom},
    {"the byte-order mark and ASCII", "\xEF\xBB\xBF(defun a ()\r\n", TEncoding::Utf8Bom},
    {"the byte-order mark, then a byte no UTF-8 holds", "\xEF\xBB\xBF\xff", TEncoding::Ansi},
    {"half a byte-order mark", "\xEF\xBB", TEncoding::Ansi},
    {"a sequence cut by the end", "; \xd0\x9f\xd1", TEncoding::Ansi},
    {"an overlong form", "; \xc0\xaf", TEncoding::Ansi},
    {"a surrogate", "; \xed\xa0\x80", TEncoding::Ansi},
    {"above U+10FFFF", "; \xf4\x90\x80\x80", TEncoding::Ansi},
    {"NUL bytes in UTF-8", std::string("\xd0\x9f\0x\0", 5), TEncoding::Utf8},
    {"the editor's own line separator", "a\xe2\x80\xa8" "b \xd0\x9f", TEncoding::Ansi},
    {"the editor's own block separator", "a\xe2\x80\xa9" "b \xd0\x9f", TEncoding::Ansi},
    {"the editor's own frame marks", "a\xef\xb7\x90" "b\xef\xb7\x91 \xd0\x9f", TEncoding::Ansi},
    {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF(defun a ()", TEncoding::Utf8Bom},
    {"a byte-order mark inside UTF-8", "; \xd0\x9f\xEF\xBB\xBF\r\n", TEncoding::Utf8},
    {"a non-breaking space in UTF-8", "; \xc2\xa0\xd0\x9f", TEncoding::Utf8},
    {"a character the code page lacks among UTF-8", "\xc2\x98 \xd0\x9f", TEncoding::Utf8},
};

TEST(Encoding, DetectsAndEveryTextComesBackByteForByte) {
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(DetectEncoding(c.Bytes), c.Expected);
    // Fed a byte at a time, the detector decides the same.
    TEncodingDetector detector;
    for (const char b : c.Bytes)
      detector.Feed(std::string_view(&b, 1));
    EXPECT_EQ(detector.Result(), c.Expected);
    bool lossless = true;
    EXPECT_EQ(TextToLines(LinesToText(c.Bytes, c.Expected), c.Expected, &lossless), c.Bytes);
    EXPECT_TRUE(lossless);
  }
}

TEST(Encoding, EveryByteValueIsText) {
  std::string all;
  for (int b = 0; b < 256; ++b)
    if (b != '\r' && b != '\n')
      all += char(b);
  ASSERT_EQ(DetectEncoding(all), TEncoding::Ansi);
  EXPECT_EQ(TextToLines(LinesToText(all, TEncoding::Ansi), TEncoding::Ansi), all);
}

TEST(Encoding, TheEditorShowsCharactersNotBytes) {
  EXPECT_EQ(LinesToText("\xEF\xBB\xBF\xd0\xaf\r\nx", TEncoding::Utf8Bom), QStringLiteral("Я\nx"))
      << "the byte-order mark is not shown";
  EXPECT_EQ(LinesToText("\xdf\r\nx", TEncoding::Ansi), QStringLiteral("Я\nx"));
  EXPECT_EQ(TextToLines(QStringLiteral("Я\n中"), TEncoding::Utf8), "\xd0\xaf\r\n\xe4\xb8\xad");
  EXPECT_EQ(TextToLines(QStringLiteral("Я\n中"), TEncoding::Utf8Bom), "\xEF\xBB\xBF\xd0\xaf\r\n\xe4\xb8\xad");
  bool lossless = true;
  EXPECT_EQ(TextToLines(QStringLiteral("Я\n中"), TEncoding::Ansi, &lossless), "\xdf\r\n?");
  EXPECT_FALSE(lossless) << "a character the code page lacks is never written silently";
}

TEST(Encoding, NamesAreOneTextWhateverTheFilesEncoding) {
  const std::string fromAnsi = NameFromFile("\xf2\xe5\xf1\xf2", TEncoding::Ansi);
  const std::string fromUtf8 = NameFromFile("\xd1\x82\xd0\xb5\xd1\x81\xd1\x82", TEncoding::Utf8);
  EXPECT_EQ(fromAnsi, fromUtf8);
  EXPECT_EQ(NameToQString(fromAnsi), QStringLiteral("тест"));
  EXPECT_EQ(NameToFile(fromAnsi, TEncoding::Ansi), "\xf2\xe5\xf1\xf2");
  EXPECT_EQ(NameToFile(fromAnsi, TEncoding::Utf8), "\xd1\x82\xd0\xb5\xd1\x81\xd1\x82");
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, char(b));
    EXPECT_EQ(NameToFile(NameFromFile(byte, TEncoding::Ansi), TEncoding::Ansi), byte) << b;
  }
}

TEST(Encoding, ReopeningAsUtf8NeedsValidText) {
  EXPECT_TRUE(CanDecode("\xff", TEncoding::Ansi));
  EXPECT_FALSE(CanDecode("\xff", TEncoding::Utf8));
  EXPECT_TRUE(CanDecode("ascii", TEncoding::Utf8));
  EXPECT_FALSE(CanDecode("ascii", TEncoding::Utf8Bom));
  EXPECT_TRUE(CanDecode("\xEF\xBB\xBF\xd0\xaf", TEncoding::Utf8Bom));
}

}  // namespace
}  // namespace kelmora
