#include "source/sourcetext.h"

#include "platform/codepage.h"
#include "source/scanner.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kelmora {
namespace {

using testing::ReadBytes;
using testing::kSep;
using testing::TempDir;

TEST(LoadSourceText, TurnsLoneCrAndLfIntoCrLf) {
  TempDir dir;
  const std::string path = dir.Write("a.lsp", std::string("a\rb\nc\r\nd\n\re\0f\r", 15));
  EXPECT_EQ(LoadSourceText(path), std::string("a\r\nb\r\nc\r\nd\r\n\r\ne\0f\r\n", 20));
}

TEST(LoadSourceText, MissingFileFails) {
  TempDir dir;
  EXPECT_THROW(LoadSourceText(dir.Path() + kSep + "none.lsp"), EFOpenError);
}

#ifndef _WIN32
// Windows files have no permission bits to keep.
TEST(SaveSourceText, WritesExactlyTheBytesAndKeepsPermissions) {
  TempDir dir;
  const std::string path = dir.Write("a.lsp", "old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const std::string bytes("(defun a ()\r\n\0\xff\r\nend", 20);
  SaveSourceText(path, bytes);
  EXPECT_EQ(ReadBytes(path), bytes);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}
#endif

TEST(SaveSourceText, RefusesAReadOnlyFileAndKeepsIt) {
  TempDir dir;
  const std::string path = dir.Write("a.lsp", "old");
  testing::MakeReadOnly(path);
  EXPECT_THROW(SaveSourceText(path, "new"), EFCreateError);
  EXPECT_EQ(ReadBytes(path), "old");
}

TEST(SaveSourceText, RefusesAFileWhoseFolderIsGone) {
  TempDir dir;
  EXPECT_THROW(SaveSourceText(dir.Path() + kSep + "gone/a.lsp", "new"), EFCreateError);
}

TEST(EditorText, EveryByteValueSurvivesTheWayIntoTheEditorAndBack) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (b != '\r' && b != '\n')
      bytes += char(b);
    if (b % 16 == 0)
      bytes += "\r\n";
  }
  const QString text = AnsiLinesToText(bytes);
  EXPECT_EQ(text.count(QChar(u'\n')), 16);
  bool lossless = true;
  EXPECT_EQ(TextToAnsiLines(text, &lossless), bytes);
  EXPECT_TRUE(lossless);
  QString blocks = text;
  blocks.replace(QChar(u'\n'), QChar(0x2029));
  EXPECT_EQ(TextToAnsiLines(blocks), bytes) << "block separators are line breaks too";
}

}  // namespace
}  // namespace kelmora
