#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDifference = 11644473600LL;

TFileTime FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  const int64_t ticks = (seconds + kEpochDifference) * 10000000LL + nanoseconds / 100;
  return TFileTime::FromTicks(ticks < 0 ? 0 : uint64_t(ticks));
}

TFileStamp StampFromStat(const struct stat& st) {
  return {uint32_t(uint64_t(st.st_size)), FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec)};
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int OpenForReading(const std::string& path) {
  // O_NONBLOCK keeps the open itself from waiting on a pipe without a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    return -1;
  struct stat st;
  const bool statted = ::fstat(fd, &st) == 0;
  if (!statted || !S_ISREG(st.st_mode)) {
    const int error = !statted ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

std::optional<std::string> ReadWholeFile(const std::string& path, size_t limit) {
  const int fd = OpenForReading(path);
  if (fd < 0)
    return std::nullopt;
  std::string bytes;
  struct stat st;
  if (::fstat(fd, &st) == 0 && uint64_t(st.st_size) > limit) {
    ::close(fd);
    errno = EFBIG;
    return std::nullopt;
  }
  if (st.st_size > 0)
    bytes.reserve(size_t(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    if (bytes.size() > limit) {  // the file grew while it was read
      ::close(fd);
      errno = EFBIG;
      return std::nullopt;
    }
    // One byte past the limit is enough to tell that the file is over it.
    const size_t room = limit - bytes.size();
    const ssize_t got = ::read(fd, buffer, room < sizeof buffer ? room + 1 : sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return std::nullopt;
    }
    if (got == 0)
      break;
    bytes.append(buffer, size_t(got));
  }
  ::close(fd);
  return bytes;
}

std::optional<TFileStamp> ReadFileStamp(const std::string& path) {
  const int fd = OpenForReading(path);
  if (fd < 0)
    return std::nullopt;
  struct stat st;
  std::optional<TFileStamp> stamp;
  if (::fstat(fd, &st) == 0)
    stamp = StampFromStat(st);
  ::close(fd);
  return stamp;
}

}  // namespace kelmora
