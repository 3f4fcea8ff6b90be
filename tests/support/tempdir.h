#pragma once
// A temporary folder for a test, removed with everything in it afterwards,
// and the few file operations whose means differ between the systems.

#include "platform/paths.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kelmora::testing {

// The separator the program puts between a folder and a file name.
inline const std::string kSep(1, kPathDelim);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return FPath; }
  // Writes `bytes` to the file `name` inside the folder and returns its path.
  std::string Write(const std::string& name, std::string_view bytes) const;

 private:
  std::string FPath;
};

std::string ReadBytes(const std::string& path);

// Makes the folder `path` and the missing folders above it.
void MakeFolders(const std::string& path);

// A file `name` in `dir` that the program cannot open for reading while this
// lives: on Linux a link to nowhere; on Windows a file that another program
// holds open for writing, which the sharing the program asks for refuses.
class TUnreadableFile {
 public:
  TUnreadableFile(const TempDir& dir, const std::string& name);
  ~TUnreadableFile();
  TUnreadableFile(const TUnreadableFile&) = delete;
  TUnreadableFile& operator=(const TUnreadableFile&) = delete;
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
  intptr_t FHandle = -1;
};

#ifndef _WIN32
// A subfolder `name` of `dir` that this user cannot list: its rights taken
// away. The superuser lists any folder, so while a TAsOtherUser lives the
// program's file calls run as the user "nobody" (the whole test folder is
// opened to that user for it).
class TUnlistableFolder {
 public:
  TUnlistableFolder(const TempDir& dir, const std::string& name);
  ~TUnlistableFolder();
  TUnlistableFolder(const TUnlistableFolder&) = delete;
  TUnlistableFolder& operator=(const TUnlistableFolder&) = delete;
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

class TAsOtherUser {
 public:
  explicit TAsOtherUser(const TempDir& dir);
  ~TAsOtherUser();
  TAsOtherUser(const TAsOtherUser&) = delete;
  TAsOtherUser& operator=(const TAsOtherUser&) = delete;

 private:
  bool FSwitched = false;
};
#endif

// Marks the file read-only (its write permissions removed, or the Windows
// read-only attribute set).
void MakeReadOnly(const std::string& path);

// Sets the file's last-write time, given as Unix seconds and nanoseconds.
void SetWriteTime(const std::string& path, int64_t seconds, int64_t nanoseconds);

}  // namespace kelmora::testing
