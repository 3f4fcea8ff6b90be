#include "source/sourcetext.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "source/scanner.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>
#include <random>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#ifdef _WIN32
#include <QString>
#include <windows.h>
#endif

#include <csignal>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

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

// A file over the limit is refused without reading more than the limit: a
// sparse file of 64 GiB would otherwise take that much memory.
TEST(LoadSourceText, RefusesAFileOverTheLimitWithoutReadingIt) {
  TempDir dir;
  const std::string path = dir.Write("huge.lsp", "(defun huge ()");
  // A sparse 64 GiB file shows the size alone is looked at; where the file
  // system cannot hold one (some do not under Wine), just over the limit.
  std::error_code error;
  std::filesystem::resize_file(path, uintmax_t(64) << 30, error);
  if (error)
    std::filesystem::resize_file(path, (uintmax_t(32) << 20) + 1);
  EXPECT_THROW(LoadSourceText(path, size_t(32) << 20), ETextTooLarge);
  const std::string small = dir.Write("small.lsp", "(defun a ()\n");
  EXPECT_EQ(LoadSourceText(small, 13), "(defun a ()\r\n") << "the limit counts the file's own bytes";
  EXPECT_THROW(LoadSourceText(small, 11), ETextTooLarge);
}

// The editor's limits, counted on the text as the editor gets it: a lone CR
// or LF becomes CR LF, and a line counts to its LF.
TEST(EditorTakes, CountsTheTextAsTheEditorGetsIt) {
  const std::string line(kMaxEditorLine - 1, 'x');
  // Lines of 1 KiB as the editor gets them, 32 MiB in all.
  const auto text = [](std::string_view end) {
    std::string one(1024 - 2, 'x');
    one += end;
    std::string all;
    for (size_t size = 0; size < kMaxEditorBytes; size += 1024)
      all += one;
    return all;
  };
  // Lines of 63 bytes with CR LF, filled up to `size`: some pairs stand across
  // any block of bytes that a count may take at a time.
  const auto odd = [](size_t size) {
    std::string all;
    while (all.size() + 63 <= size)
      all += std::string(61, 'x') + "\r\n";
    all.append(size - all.size(), 'x');
    return all;
  };
  const struct {
    const char* What;
    std::string Bytes;
    bool Takes;
  } cases[] = {
      {"a small file", "(defun a ()\r\n", true},
      {"the longest line with CR LF", line + "\r\n(x)", true},
      {"the longest line with a lone LF", line + "\n(x)", true},
      {"the longest line with a lone CR", line + "\r(x)", true},
      {"the longest last line", line + "x", true},
      {"a line one byte longer", line + "x\r\n", false},
      {"a line one byte longer, ended by LF", line + "x\n", false},
      {"a last line one byte longer", line + "xx", false},
      {"a long line after short ones", "a\rb\nc\r\n" + line + "xx", false},
      {"CR LF up to the size", text("\r\n"), true},
      {"CR LF and one byte over", text("\r\n") + "x", false},
      {"lone LFs that make the text just fit", text("\n"), true},
      {"lone LFs and one more", text("\n") + "\n", false},
      {"lone CRs and one more", text("\r") + "\r", false},
      {"CR LF across blocks up to the size", odd(kMaxEditorBytes), true},
      {"CR LF across blocks and one byte over", odd(kMaxEditorBytes + 1), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EditorTakes(c.Bytes), c.Takes) << c.What;
}

// Texts of random lines, a few near the longest the editor takes, with every
// kind of line end: the answer is that of the editor's own text, made the
// plain way (each lone CR or LF turned into CR LF, each line counted to its LF).
TEST(EditorTakes, AgreesWithThePlainReadingOfRandomTexts) {
  const auto plain = [](std::string_view bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
        text += "\r\n";
        ++i;
      } else if (bytes[i] == '\r' || bytes[i] == '\n') {
        text += "\r\n";
      } else {
        text += bytes[i];
      }
    }
    if (text.size() > kMaxEditorBytes)
      return false;
    size_t start = 0;
    for (size_t lf = text.find('\n'); start < text.size(); lf = text.find('\n', start)) {
      const size_t end = lf == std::string::npos ? text.size() : lf + 1;
      if (end - start - (lf == std::string::npos ? 0 : 1) > kMaxEditorLine)
        return false;
      start = end;
    }
    return true;
  };
  std::mt19937 random(20261217);
  const char* const ends[] = {"\r\n", "\n", "\r", "\n\r", "\r\r\n"};
  for (int round = 0; round < 24; ++round) {
    std::string bytes;
    while (bytes.size() < kMaxEditorLine + (random() % 3) * (kMaxEditorLine / 2)) {
      const size_t length = random() % 8 == 0 ? kMaxEditorLine - 3 + random() % 6 : random() % 100;
      bytes.append(length, char('a' + random() % 26));
      bytes += ends[random() % 5];
    }
    if (random() % 2)
      bytes.append(random() % 40, 'z');
    EXPECT_EQ(EditorTakes(bytes), plain(bytes)) << "round " << round;
  }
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

// The change watcher and the count job read files while the user saves, as
// may a virus scanner or a backup: a moment's reading must not fail the save.
// (On Windows a reader keeps others from replacing the file, so the save waits.)
TEST(SaveSourceText, SavesAFileThatIsBeingReadAMoment) {
  TempDir dir;
  const std::string path = dir.Write("a.lsp", "old");
  auto reader = std::make_unique<TReadFile>(path);
  ASSERT_TRUE(reader->IsOpen());
  std::thread release([&reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    reader.reset();
  });
  EXPECT_NO_THROW(SaveSourceText(path, "new"));
  release.join();
  EXPECT_EQ(ReadBytes(path), "new");
}

TEST(SaveSourceText, RefusesAFileWhoseFolderIsGone) {
  TempDir dir;
  EXPECT_THROW(SaveSourceText(dir.Path() + kSep + "gone/a.lsp", "new"), EFCreateError);
}

#ifdef _WIN32
std::wstring Wide(const std::string& path) { return QString::fromStdString(path).toStdWString(); }

// A file that other names share stays one file: every name sees the new text.
TEST(SaveSourceText, KeepsHardLinksOnWindows) {
  TempDir dir;
  const std::string path = dir.Write("a.lsp", "old");
  const std::string other = dir.Path() + kSep + "b.lsp";
  ASSERT_TRUE(::CreateHardLinkW(Wide(other).c_str(), Wide(path).c_str(), nullptr));
  SaveSourceText(path, "new text");
  EXPECT_EQ(ReadBytes(path), "new text");
  EXPECT_EQ(ReadBytes(other), "new text");
  SaveSourceText(path, "x");
  EXPECT_EQ(ReadBytes(other), "x");
}

// The file keeps what it carries: its attributes and its creation time.
TEST(SaveSourceText, KeepsAttributesAndCreationTimeOnWindows) {
  TempDir dir;
  const std::string path = dir.Write("a.lsp", "old");
  ASSERT_TRUE(::SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  FILETIME created{};
  {
    const HANDLE file = ::CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    created.dwHighDateTime = 0x01D00000;  // some day in 2014
    ASSERT_TRUE(::SetFileTime(file, &created, nullptr, nullptr));
    ::CloseHandle(file);
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data));
  // Wine on a Linux file system keeps no creation time of its own.
  const bool keepsCreationTime = data.ftCreationTime.dwHighDateTime == created.dwHighDateTime;
  SaveSourceText(path, "new");
  EXPECT_EQ(ReadBytes(path), "new");
  EXPECT_TRUE(::GetFileAttributesW(Wide(path).c_str()) & FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data));
  if (keepsCreationTime) {
    EXPECT_EQ(data.ftCreationTime.dwHighDateTime, created.dwHighDateTime);
    EXPECT_EQ(data.ftCreationTime.dwLowDateTime, created.dwLowDateTime);
  }
  EXPECT_FALSE(std::filesystem::exists(Wide(path + ".kelmora-save"))) << "nothing is left beside it";
}
#endif

#ifndef _WIN32
// Links, owners, folder permissions and file-size limits: the POSIX save.
ino_t Inode(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A file that other names share, or that a link points to, stays the same
// file: every name sees the new text.
TEST(SaveSourceText, KeepsHardLinksAndSymbolicLinks) {
  TempDir dir;
  const std::string path = dir.Write("a.lsp", "old");
  const std::string hard = dir.Path() + "/hard.lsp";
  const std::string soft = dir.Path() + "/soft.lsp";
  ASSERT_EQ(::link(path.c_str(), hard.c_str()), 0);
  ASSERT_EQ(::symlink("a.lsp", soft.c_str()), 0);
  const ino_t inode = Inode(path);

  SaveSourceText(hard, "(defun longer-than-before ()");
  EXPECT_EQ(ReadBytes(path), "(defun longer-than-before ()");
  SaveSourceText(soft, "(defun b ()");
  EXPECT_EQ(ReadBytes(path), "(defun b ()") << "shorter: the old tail is cut";
  EXPECT_EQ(ReadBytes(hard), "(defun b ()");
  EXPECT_EQ(Inode(path), inode);
  struct stat st;
  ASSERT_EQ(::lstat(soft.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Runs `body` in a child process as the unprivileged user "nobody" (the
// folder rules below do not bind root), or as we are when we are not root.
void AsOrdinaryUser(const std::function<void()>& body) {
  if (::geteuid() == 0) {
    ASSERT_EQ(::setgid(65534), 0);
    ASSERT_EQ(::setuid(65534), 0);
  }
  body();
}

// The folder cannot be written, the file can: no temporary file can be made
// beside it, so the file is rewritten where it is.
TEST(SaveSourceTextDeathTest, WritesAWritableFileInAFolderThatCannotBeWritten) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child works on this test's own folder
  TempDir dir;
  const std::string path = dir.Write("a.lsp", "old");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
  EXPECT_EXIT(AsOrdinaryUser([&] {
                SaveSourceText(path, "(defun new ()");
                std::_Exit(ReadBytes(path) == "(defun new ()" ? 0 : 1);
              }),
              ::testing::ExitedWithCode(0), "");
  ::chmod(dir.Path().c_str(), 0755);
  EXPECT_EQ(ReadBytes(path), "(defun new ()");
}

// Saving as another user than the file's owner (root editing a user's file)
// must not hand the file over to that user.
TEST(SaveSourceText, KeepsTheFilesOwnerAndGroup) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "only root can make a file of another owner";
  TempDir dir;
  const std::string path = dir.Write("a.lsp", "old");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  SaveSourceText(path, "(defun new ()");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(ReadBytes(path), "(defun new ()");
}

// Exits with 0 when a save of a text longer than the disk allows fails and
// leaves the file with `old`.
[[noreturn]] void SaveOnAFullDisk(const std::string& path, const std::string& old) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{64, 64};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  bool failed = false;
  try {
    SaveSourceText(path, std::string(1000, 'x'));
  } catch (const EFCreateError&) {
    failed = true;
  }
  std::_Exit(failed && ReadBytes(path) == old ? 0 : 1);
}

// When the disk fills (here: a file-size limit the new text exceeds) the save
// fails and the file keeps every byte of its old contents, whichever way it
// was being written.
TEST(SaveSourceTextDeathTest, ADiskThatFillsLeavesTheOldContents) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child works on this test's own folder
  for (const bool linked : {false, true}) {
    TempDir dir;
    const std::string old = "(defun old ()\r\n";
    const std::string path = dir.Write("a.lsp", old);
    if (linked) {
      ASSERT_EQ(::link(path.c_str(), (dir.Path() + "/b.lsp").c_str()), 0);
    }
    EXPECT_EXIT(SaveOnAFullDisk(path, old), ::testing::ExitedWithCode(0), "")
        << (linked ? "in place" : "beside the file");
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(std::string(ReadBytes(dir.Path() + "/" + (linked ? "b.lsp" : "a.lsp"))), old);
  }
}

#endif

TEST(EditorText, EveryByteValueSurvivesTheWayIntoTheEditorAndBack) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (b != '\r' && b != '\n')
      bytes += char(b);
    if (b % 16 == 0)
      bytes += "\r\n";
  }
  const QString text = PageLinesToText(AnsiPage(), bytes);
  EXPECT_EQ(text.count(QChar(u'\n')), 16);
  bool lossless = true;
  EXPECT_EQ(TextToPageLines(AnsiPage(), text, &lossless), bytes);
  EXPECT_TRUE(lossless);
  QString blocks = text;
  blocks.replace(QChar(u'\n'), QChar(0x2029));
  EXPECT_EQ(TextToPageLines(AnsiPage(), blocks), bytes) << "block separators are line breaks too";
}

}  // namespace
}  // namespace kelmora
