#include "support/tempdir.h"

#include <filesystem>
#include <fstream>
#include <thread>
#include <chrono>
#include <random>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelmora::testing {
namespace {

// Paths are UTF-8 on Windows; the narrow std::filesystem functions would take them for ANSI.
std::filesystem::path FsPath(const std::string& path) {
#ifdef _WIN32
  // The "\\?\" form goes beyond the old length limit of 260 characters.
  if (path.size() > 2 && path[1] == ':')
    return std::filesystem::path(u8"\\\\?\\" + std::u8string(path.begin(), path.end()));
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
#else
  return path;
#endif
}

#ifdef _WIN32
std::string FromFsPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}
#endif

}  // namespace

TempDir::TempDir() {
#ifdef _WIN32
  std::random_device random;
  for (int attempt = 0; attempt < 100 && FPath.empty(); ++attempt) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("kelmora-test-" + std::to_string(random() % 1000000000u));
    if (std::filesystem::create_directory(path))
      FPath = FromFsPath(path.lexically_normal());
  }
  if (FPath.empty())
    throw std::runtime_error("cannot make a temporary folder");
#else
  std::string pattern = (std::filesystem::temp_directory_path() / "kelmora-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data()))
    throw std::runtime_error("mkdtemp failed");
  FPath = pattern;
#endif
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(FsPath(FPath), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
#ifdef _WIN32
  // Read-only files would stay behind on Windows.
  std::filesystem::recursive_directory_iterator entry(FsPath(FPath), ignored), end;
  for (; !ignored && entry != end; entry.increment(ignored))
    std::filesystem::permissions(entry->path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ignored);
#endif
  std::filesystem::remove_all(FsPath(FPath), ignored);
}

std::string TempDir::Write(const std::string& name, std::string_view bytes) const {
  const std::string path = FPath + kSep + name;
  std::ofstream out;
  // On Windows the program's watcher, reading the file a moment, keeps others
  // from writing it, as a writer on a user's machine finds too: try again a while.
  for (int attempt = 0; attempt < 100; ++attempt) {
    out.open(FsPath(path), std::ios::binary);
    if (out.is_open())
      break;
#ifdef _WIN32
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
#else
    break;
#endif
  }
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out)
    throw std::runtime_error("cannot write " + path);
  return path;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void MakeFolders(const std::string& path) { std::filesystem::create_directories(FsPath(path)); }

TUnreadableFile::TUnreadableFile(const TempDir& dir, const std::string& name) {
#ifdef _WIN32
  FPath = dir.Write(name, "(defun held ()");
  // A watcher of the folder may be reading the new file at this moment, with
  // writers shut out: the file is held once it lets go.
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 200 && file == INVALID_HANDLE_VALUE; ++attempt) {
    file = ::CreateFileW(FsPath(FPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_SHARING_VIOLATION)
      ::Sleep(10);
    else
      break;
  }
  if (file == INVALID_HANDLE_VALUE)
    throw std::runtime_error("cannot hold " + FPath);
  FHandle = reinterpret_cast<intptr_t>(file);
#else
  FPath = dir.Path() + kSep + name;
  if (::symlink("/nonexistent/target.lsp", FPath.c_str()) != 0)
    throw std::runtime_error("cannot link " + FPath);
#endif
}

TUnreadableFile::~TUnreadableFile() {
#ifdef _WIN32
  if (FHandle != -1)
    ::CloseHandle(reinterpret_cast<HANDLE>(FHandle));
#endif
}

#ifndef _WIN32
TUnlistableFolder::TUnlistableFolder(const TempDir& dir, const std::string& name)
    : FPath(dir.Path() + kSep + name) {
  MakeFolders(FPath);
  dir.Write(name + kSep + "inside.lsp", "(defun inside ()");
  ::chmod(FPath.c_str(), 0);
}

TUnlistableFolder::~TUnlistableFolder() { ::chmod(FPath.c_str(), 0700); }

TAsOtherUser::TAsOtherUser(const TempDir& dir) {
  if (::geteuid() != 0)
    return;
  // Everything below the test folder becomes readable by others, the locked
  // folder excepted (its rights are none at all).
  std::error_code ignored;
  std::filesystem::recursive_directory_iterator entry(dir.Path(), ignored), end;
  ::chmod(dir.Path().c_str(), 0755);
  for (; !ignored && entry != end; entry.increment(ignored)) {
    struct stat st;
    if (::lstat(entry->path().c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & 0777) != 0)
      ::chmod(entry->path().c_str(), S_ISDIR(st.st_mode) ? 0755 : 0644);
  }
  constexpr uid_t kNobody = 65534;
  if (::seteuid(kNobody) != 0)
    throw std::runtime_error("cannot act as another user");
  FSwitched = true;
}

TAsOtherUser::~TAsOtherUser() {
  if (FSwitched && ::seteuid(0) != 0)
    std::abort();
}
#endif

void MakeReadOnly(const std::string& path) {
  std::filesystem::permissions(FsPath(path),
                               std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
}

void SetWriteTime(const std::string& path, int64_t seconds, int64_t nanoseconds) {
#ifdef _WIN32
  const uint64_t ticks = uint64_t(seconds + 11644473600LL) * 10000000ULL + uint64_t(nanoseconds / 100);
  const FILETIME time{DWORD(ticks), DWORD(ticks >> 32)};
  const HANDLE file = ::CreateFileW(FsPath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  const bool set = file != INVALID_HANDLE_VALUE && ::SetFileTime(file, nullptr, nullptr, &time);
  if (file != INVALID_HANDLE_VALUE)
    ::CloseHandle(file);
#else
  const timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), long(nanoseconds)}};
  const bool set = ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
#endif
  if (!set)
    throw std::runtime_error("cannot set the time of " + path);
}

}  // namespace kelmora::testing
