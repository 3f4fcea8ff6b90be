#include "platform/files.h"
#include "platform/paths.h"
#include "source/filerecord.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kelmora {
namespace {

using testing::kSep;
using testing::TempDir;

struct TNameCase {
  std::string Path;
  std::string Name;
};

// The file name of a record is what follows the last separator of its path.
TEST(ExtractFileName, TakesThePartAfterTheLastSeparator) {
  const std::vector<TNameCase> cases = {
      {"a.lsp", "a.lsp"},
      {kSep + "src" + kSep + "a.lsp", "a.lsp"},
      {kSep + "src" + kSep + kSep + "a.lsp", "a.lsp"},
      {kSep + "src" + kSep, ""},
#ifdef _WIN32
      {"C:a.lsp", "a.lsp"},
      {"C:/src/a.lsp", "a.lsp"},
      {"\\\\server\\share\\lisp\\b.lsp", "b.lsp"},
#else
      {"back\\slash.lsp", "back\\slash.lsp"},
      {"c:colon.lsp", "c:colon.lsp"},
#endif
  };
  for (const TNameCase& c : cases)
    EXPECT_EQ(ExtractFileName(c.Path), c.Name) << c.Path;
}

// One buffer for files of many sizes, larger and smaller than the last.
TEST(ReadWholeFileInto, ReadsEachFileWholeIntoOneBuffer) {
  TempDir dir;
  TFileBuffer buffer;
  for (const size_t size : {size_t(10), size_t(300000), size_t(0), size_t(70000), size_t(5)}) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
      bytes[i] = char('a' + (i * 7 + size) % 26);
    const std::string path = dir.Write("f" + std::to_string(size) + ".lsp", bytes);
    ASSERT_TRUE(ReadWholeFileInto(path, buffer));
    EXPECT_EQ(buffer.View(), bytes) << size;
  }
  EXPECT_FALSE(ReadWholeFileInto(dir.Path() + kSep + "missing.lsp", buffer));
  EXPECT_TRUE(buffer.View().empty());
}

TEST(CanWriteFolder, TellsAWritableFolderFromAMissingOne) {
  TempDir dir;
  EXPECT_TRUE(CanWriteFolder(dir.Path()));
  EXPECT_TRUE(CanWriteFolder(dir.Path() + kSep));
  EXPECT_FALSE(CanWriteFolder(dir.Path() + kSep + "missing"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "the test leaves nothing behind";
}

// A read at a place gives the bytes from there, fewer only where the file
// ends, and leaves later reads at other places right.
TEST(TReadFile, ReadsAtAPlace) {
  TempDir dir;
  std::string text;
  for (int i = 0; text.size() < 70000; ++i)
    text += "(defun f" + std::to_string(i) + " () " + std::to_string(i * 7) + ")\n";
  const std::string path = dir.Write("a.lsp", text);
  TReadFile file(path);
  ASSERT_TRUE(file.IsOpen());
  struct TCase {
    uint64_t Offset;
    size_t Size;
  };
  for (const TCase& c : {TCase{65536 + 3, 40}, TCase{0, 17}, TCase{text.size() - 5, 5}, TCase{text.size() - 5, 50},
                         TCase{text.size(), 10}, TCase{text.size() + 100, 10}, TCase{12, 0}}) {
    std::string buffer(c.Size, '?');
    const ptrdiff_t got = file.ReadAt(c.Offset, buffer.data(), buffer.size());
    const std::string expected = c.Offset < text.size() ? text.substr(size_t(c.Offset), c.Size) : std::string();
    ASSERT_EQ(got, ptrdiff_t(expected.size())) << "at " << c.Offset;
    EXPECT_EQ(buffer.substr(0, size_t(got)), expected) << "at " << c.Offset;
  }
}

#ifdef _WIN32
// The sharing of a file while the program reads it exists on Windows only:
// others may read it meanwhile, but not open it for writing.
TEST(TReadFile, LetsOthersReadButNotWriteWhileOpen) {
  TempDir dir;
  const std::string path = dir.Write("a.lsp", "(defun a ()");
  const std::wstring wide = std::filesystem::path(std::u8string(path.begin(), path.end())).wstring();
  TReadFile file(path);
  ASSERT_TRUE(file.IsOpen());
  const HANDLE reader = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  ::CloseHandle(reader);
  const HANDLE writer = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(::GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  if (writer != INVALID_HANDLE_VALUE)
    ::CloseHandle(writer);
}

// A search or a tooltip reads with every sharing: another program may write
// the file meanwhile, or replace it as a save does, and may hold it open for
// writing when the read starts.
TEST(TReadFile, SharingAllLetsOthersWriteAndDeleteWhileOpen) {
  TempDir dir;
  const std::string path = dir.Write("a.lsp", "(defun a ()");
  const auto wide = [](const std::string& p) {
    return std::filesystem::path(std::u8string(p.begin(), p.end())).wstring();
  };
  const HANDLE writer = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(TReadFile(path).IsOpen()) << "the scanner's read waits for the writer";
  {
    TReadFile shared(path, TReadSharing::ShareAll);
    EXPECT_TRUE(shared.IsOpen());
  }
  ::CloseHandle(writer);

  TReadFile file(path, TReadSharing::ShareAll);
  ASSERT_TRUE(file.IsOpen());
  const HANDLE other = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(other, INVALID_HANDLE_VALUE);
  if (other != INVALID_HANDLE_VALUE)
    ::CloseHandle(other);
  // Deleting it, as an editor that saves by writing a new file does first.
  EXPECT_TRUE(::DeleteFileW(wide(path).c_str())) << ::GetLastError();
}

// Where config.ini goes when the program's folder cannot be written: the user's
// roaming application data.
TEST(UserSettingsFolder, IsKelmoraInTheRoamingApplicationData) {
  wchar_t appData[MAX_PATH];
  ASSERT_GT(::GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH), 0u);
  const std::filesystem::path expected = std::filesystem::path(appData) / "Kelmora";
  const std::string folder = UserSettingsFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  EXPECT_EQ(std::filesystem::path(std::u8string(folder.begin(), folder.end())), expected / "")
      << folder;
  EXPECT_TRUE(DirectoryExists(folder));
}
#endif

}  // namespace
}  // namespace kelmora
