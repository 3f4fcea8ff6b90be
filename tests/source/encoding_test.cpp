#include "source/encoding.h"

#include "platform/codepage.h"
#include "support/tempdir.h"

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

namespace kelmora {
namespace {

using testing::kSep;
using testing::TempDir;

// A library in several code pages, the first the default; put back afterwards.
class SeveralPages : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SetCodePages({1251, 1252, 936})); }
  void TearDown() override {
    SetAnsiCodePage(1251);
    LoadChosenEncodings({});
  }
};

// Each text is a line as real files hold them; the page whose text it is wins.
TEST_F(SeveralPages, EachFileTakesThePageItsWordsFitBest) {
  const struct {
    const char* What;
    std::string Bytes;
    unsigned Page;  // 0: UTF-8
  } cases[] = {
      {"a Russian prompt", "(getstring \"\\n\xc2\xfb\xe1\xe5\xf0\xe8\xf2\xe5 \xee\xe1\xfa\xe5\xea\xf2: \")", 1251},
      {"Russian in capitals", "(princ \"\xc2\xcd\xc8\xcc\xc0\xcd\xc8\xc5!\")", 1251},
      {"a Russian comment with a Latin word",
       ";; \xd7\xe5\xf0\xf2\xe8\xf2 \xeb\xe8\xed\xe8\xfe AutoCAD \xef\xee \xf2\xee\xf7\xea\xe0\xec\r\n", 1251},
      {"a French prompt", "(getpoint \"\\nS\xe9lectionnez le point de d\xe9part: \")", 1252},
      {"a French comment", "; Cr\xe9\xe9 par l'\xe9quipe, mis \xe0 jour le 3 ao\xfbt\r\n", 1252},
      {"a lone French word", "; voil\xe0\r\n", 1252},
      {"a GBK comment", ";\xc1\xac\xbd\xd3\xcf\xdf\xb6\xce\xbb\xf2\xd4\xb2\xbb\xa1\r\n", 936},
      {"GBK among Latin words", "(princ \"\\n\xd1\xa1\xd4\xf1 LINE \xb6\xd4\xcf\xf3\")", 936},
      {"GBK with a second byte that is a \"\\\"", "; \xc4\xe3\xba\xc3\x81\x5c\r\n", 936},
      {"UTF-8 Chinese", "; \xe8\xbf\x9e\xe6\x8e\xa5\r\n", 0},
      {"UTF-8 French", "; S\xc3\xa9lectionnez\r\n", 0},
      {"no letters at all: the first page", "; 90\xb0\r\n", 1251},
  };
  for (const auto& c : cases) {
    const TEncoding expected = c.Page ? CodePageEncoding(c.Page) : TEncoding::Utf8;
    EXPECT_EQ(DetectEncoding(c.Bytes), expected) << c.What;
    // The same, given in pieces cut anywhere.
    for (size_t cut = 1; cut < c.Bytes.size(); cut += 3) {
      TEncodingDetector detector;
      detector.Feed(c.Bytes.substr(0, cut));
      detector.Feed(c.Bytes.substr(cut));
      EXPECT_EQ(detector.Result(), expected) << c.What << ", cut at " << cut;
    }
    EXPECT_EQ(LinesToText(c.Bytes, expected).size() > 0, true);
    EXPECT_EQ(TextToLines(LinesToText(c.Bytes, expected), expected), c.Bytes) << c.What;
  }
}

TEST_F(SeveralPages, NamesAreReadInTheirFilesPage) {
  const std::string gbk = "\xd6\xd0\xce\xc4";  // 中文
  EXPECT_EQ(NameFromFile(gbk, CodePageEncoding(936)), "中文");
  EXPECT_EQ(NameToFile("中文", CodePageEncoding(936)), gbk);
  EXPECT_EQ(NameFromFile("\xe9t\xe9", CodePageEncoding(1252)), "été");
  EXPECT_EQ(NameFromFile("\xe9t\xe9", TEncoding::Ansi), "йtй");
  EXPECT_EQ(EncodingName(CodePageEncoding(936)), QStringLiteral("Windows-936"));
  EXPECT_EQ(EncodingLabel(CodePageEncoding(936)), "windows-936");
  EXPECT_EQ(EncodingLabel(TEncoding::Ansi), "windows-1251");
  EXPECT_EQ(CodePageEncoding(1251), TEncoding::Ansi) << "the default page has one value";
}

// A page picked for a file wins over what its bytes suggest, is kept in the
// list beside the settings, and reads back from it.
TEST_F(SeveralPages, APagePickedForAFileWinsAndIsKept) {
  TempDir dir;
  const std::string list = dir.Path() + kSep + "encodings.txt";
  LoadChosenEncodings(list);
  const std::string russian = "; \xc2\xfb\xe1\xe5\xf0\xe8\xf2\xe5\r\n";
  const std::string path = dir.Path() + kSep + "a.lsp";
  EXPECT_EQ(FileEncoding(path, russian), TEncoding::Ansi);
  ChooseFileEncoding(path, CodePageEncoding(1252));
  EXPECT_EQ(FileEncoding(path, russian), CodePageEncoding(1252));
  EXPECT_EQ(FileEncoding(path + "x", russian), TEncoding::Ansi) << "other files go on as before";
  // UTF-8 picked for a file whose bytes are no UTF-8 is not taken.
  ChooseFileEncoding(path, TEncoding::Utf8);
  EXPECT_EQ(FileEncoding(path, russian), TEncoding::Ansi);
  EXPECT_EQ(FileEncoding(path, "\xEF\xBB\xBF(a)"), TEncoding::Utf8Bom);
  ChooseFileEncoding(path, CodePageEncoding(936));
  LoadChosenEncodings({});
  EXPECT_EQ(ChosenEncoding(path), std::nullopt);
  LoadChosenEncodings(list);
  EXPECT_EQ(ChosenEncoding(path), CodePageEncoding(936));
  ChooseFileEncoding(path, std::nullopt);
  LoadChosenEncodings(list);
  EXPECT_EQ(ChosenEncoding(path), std::nullopt);
}

}  // namespace
}  // namespace kelmora
