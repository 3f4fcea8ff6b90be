#pragma once
// File services the program needs from the system: folder listing and test,
// file stamps in the Windows form the records keep, and reading files.
//
// Paths cross this layer as 8-bit strings: the file system's own bytes on
// Linux, UTF-8 on Windows (converted to wide characters at each call of the
// Windows API, so any name Explorer can show can be opened). Errors are
// reported as errno values on both systems.

#include <cstddef>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// A Windows file time (100-nanosecond ticks since 1601-01-01 UTC) kept as two
// 32-bit halves; compared half by half for plain equality.
struct TFileTime {
  uint32_t Low = 0;
  uint32_t High = 0;

  uint64_t Ticks() const { return (uint64_t(High) << 32) | Low; }
  static TFileTime FromTicks(uint64_t ticks) { return {uint32_t(ticks), uint32_t(ticks >> 32)}; }
  friend bool operator==(const TFileTime&, const TFileTime&) = default;
};

// Size (low 32 bits) and last-write time of a file.
struct TFileStamp {
  uint32_t Size = 0;
  TFileTime Time;
  friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
};

TFileTime FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);

// True when `path` names an existing folder. An empty text never does; a
// relative text is resolved against the current folder; symbolic links are followed.
bool DirectoryExists(const std::string& path);

// The names of the entries of `folder` that may be source files: on Windows
// those that match "*.lsp" by the file system's own wildcard match, on Linux
// all of them; folders (also through links) are left out. In the order the
// system yields them. Returns an errno value when the folder cannot be listed, else 0.
int ListFolderFiles(const std::string& folder, std::vector<std::string>& names);

// The folders among the entries of `folder`, links to folders included ("."
// and ".." left out), in the order the system yields them; `IsLink` tells a
// link (on Windows a junction or a symbolic link) from a real subfolder.
// Returns an errno value when the folder cannot be listed, else 0.
struct TSubfolder {
  std::string Name;
  bool IsLink = false;
};
int ListSubfolders(const std::string& folder, std::vector<TSubfolder>& subfolders);

// What makes a file or a folder the same whatever path leads to it (links
// followed): device and inode on Linux; on Windows the volume serial number
// and the file index, or, on a file system that gives no index (it says 0),
// the path the system resolves the file to.
struct TFileId {
  uint64_t Volume = 0;
  uint64_t Index = 0;
  std::string Path;  // Windows, where there is no index
  friend auto operator<=>(const TFileId&, const TFileId&) = default;
};
using TFolderId = TFileId;
// Of a folder; none when it cannot be looked at or is no folder.
std::optional<TFolderId> FolderIdentity(const std::string& folder);
// Of a file; none when it cannot be looked at or is a folder.
std::optional<TFileId> FileIdentity(const std::string& path);

// What others may do with a file while it is open for reading here. Only
// Windows keeps others from a file that is open; elsewhere both are the same.
enum class TReadSharing {
  // Others may read it but not write it meanwhile, and the open fails while
  // another program has it open for writing: the scanner's and the editor's
  // reads, which must see a whole file.
  DenyWrite,
  // Others may read, write, rename or delete it meanwhile: reads that must
  // never make another program's save fail (a search, a tooltip).
  ShareAll,
};

// A file open for reading. Refuses what is not a regular file (a folder, a
// pipe, a device), so that reading can never block.
class TReadFile {
 public:
  explicit TReadFile(const std::string& path, TReadSharing sharing = TReadSharing::DenyWrite);
  ~TReadFile();
  TReadFile(const TReadFile&) = delete;
  TReadFile& operator=(const TReadFile&) = delete;

  bool IsOpen() const { return FError == 0; }
  int Error() const { return FError; }  // errno value of the failed open or read

  // Up to `size` bytes; 0 at the end; -1 with Error() set on failure.
  ptrdiff_t Read(char* buffer, size_t size);
  // Up to `size` bytes from `offset` on, fewer only at the end; -1 with
  // Error() set on failure. Where a Read goes on from afterwards is not said.
  ptrdiff_t ReadAt(uint64_t offset, char* buffer, size_t size);

  // The open file's size and last-write time, as they were when the file was
  // opened (on Windows: when this was first asked).
  std::optional<TFileStamp> Stamp() const;

  // The file's whole size in bytes as Stamp() gave it; -1 before Stamp() was
  // asked on Windows, or when it failed. A read that reaches it without filling
  // the buffer has read the file to its end as it was then: a later growth
  // changed the stamp as well.
  int64_t StampedSize() const { return FStampedSize; }

 private:
  intptr_t FHandle = -1;
  int FError = 0;
  mutable std::optional<TFileStamp> FStamp;
  mutable int64_t FStampedSize = -1;
};

// The whole contents of a file; none, with errno set, when it cannot be opened
// or read, or (errno EFBIG) when it holds more than `limit` bytes: nothing more
// than the limit is ever read or kept.
std::optional<std::string> ReadWholeFile(const std::string& path, size_t limit = SIZE_MAX,
                                         TReadSharing sharing = TReadSharing::DenyWrite);

// Memory for the contents of one file after another, kept from file to file
// and never cleared, so that reading many files costs no allocation per file.
class TFileBuffer {
 public:
  std::string_view View() const { return {FData.get(), FSize}; }

 private:
  friend bool ReadWholeFileInto(const std::string& path, TFileBuffer& buffer, size_t limit, TReadSharing sharing);
  std::unique_ptr<char[]> FData;
  size_t FCapacity = 0;
  size_t FSize = 0;
};

// Asks the system to back the memory [data, data + size) now, in one step,
// instead of a page at a time as it is first written, which costs far more
// on some machines (virtual ones above all). Only a hint: it may do nothing.
void PrefaultMemory(char* data, size_t size);

// The whole contents of a file read into `buffer`. False, with errno set and
// the buffer empty, when the file cannot be opened or read, or (errno EFBIG)
// when it holds more than `limit` bytes: nothing more than the limit is read.
bool ReadWholeFileInto(const std::string& path, TFileBuffer& buffer, size_t limit = SIZE_MAX,
                       TReadSharing sharing = TReadSharing::DenyWrite);

// Stamp of the file at `path`, taken through an open for reading; none when the
// file cannot be opened.
std::optional<TFileStamp> ReadFileStamp(const std::string& path);

// The stamp the folder gives for the file at `path`, without opening it:
// cheaper than ReadFileStamp, for telling quickly that a file has not
// changed. None when there is no such file or it is no regular file.
std::optional<TFileStamp> PeekFileStamp(const std::string& path);

// True when `path` is itself a symbolic link (on Windows any reparse point),
// whatever it leads to.
bool IsSymbolicLink(const std::string& path);

// True when `path` names something that cannot be written in place: a file
// marked read-only or not writable by this user, or what is not a regular file.
// False when nothing exists at `path`.
bool IsReadOnlyFile(const std::string& path);

// True when files can be created in `folder`.
bool CanWriteFolder(const std::string& folder);

}  // namespace kelmora
