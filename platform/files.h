#pragma once
// File services the program needs from the system: folder test, file stamps
// in the Windows form the records keep, and opening a file for reading.

#include <cstdint>
#include <optional>
#include <string>

struct stat;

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
TFileStamp StampFromStat(const struct stat& st);

// True when `path` names an existing folder. An empty text never does; a
// relative text is resolved against the current folder; symbolic links are followed.
bool DirectoryExists(const std::string& path);

// Opens a file for reading. Refuses what is not a regular file (a folder, a pipe,
// a device), so that reading can never block. Returns -1 with errno set on failure.
int OpenForReading(const std::string& path);

// The whole contents of a file; none, with errno set, when it cannot be opened
// or read, or (errno EFBIG) when it holds more than `limit` bytes: nothing more
// than the limit is ever read or kept.
std::optional<std::string> ReadWholeFile(const std::string& path, size_t limit = SIZE_MAX);

// Stamp of the file at `path`, taken through an open for reading; none when the
// file cannot be opened.
std::optional<TFileStamp> ReadFileStamp(const std::string& path);

}  // namespace kelmora
