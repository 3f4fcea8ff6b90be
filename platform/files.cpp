#include "platform/files.h"

#include <algorithm>
#include <cerrno>

namespace kelmora {

std::optional<std::string> ReadWholeFile(const std::string& path, size_t limit, TReadSharing sharing) {
  TReadFile file(path, sharing);
  if (!file.IsOpen()) {
    errno = file.Error();
    return std::nullopt;
  }
  std::string bytes;
  if (const auto stamp = file.Stamp())
    bytes.reserve(std::min<size_t>(stamp->Size, limit));
  char buffer[1 << 16];
  for (;;) {
    if (bytes.size() > limit) {
      errno = EFBIG;
      return std::nullopt;
    }
    // One byte past the limit is enough to tell that the file is over it.
    const size_t room = limit - bytes.size();
    const ptrdiff_t got = file.Read(buffer, room < sizeof buffer ? room + 1 : sizeof buffer);
    if (got < 0) {
      errno = file.Error();
      return std::nullopt;
    }
    if (got == 0)
      break;
    bytes.append(buffer, size_t(got));
  }
  return bytes;
}

bool ReadWholeFileInto(const std::string& path, TFileBuffer& buffer, size_t limit, TReadSharing sharing) {
  buffer.FSize = 0;
  TReadFile file(path, sharing);
  if (!file.IsOpen()) {
    errno = file.Error();
    return false;
  }
  file.Stamp();
  const int64_t size = file.StampedSize();
  if (size >= 0 && uint64_t(size) > limit) {
    errno = EFBIG;
    return false;
  }
  // One byte past the limit is enough to tell that the file is over it.
  const size_t most = limit == SIZE_MAX ? limit : limit + 1;
  // Room for one byte more than the size told, so that a file that grew
  // meanwhile is read to its end as well. The buffer grows only when a read
  // fills it, so what it holds is copied only for a file that grew.
  size_t need = std::min((size > 0 ? size_t(size) : 0) + size_t(1), most);
  for (;;) {
    if (buffer.FCapacity < need) {
      const size_t capacity = std::max(need, std::min(2 * buffer.FCapacity, most));
      std::unique_ptr<char[]> data(new char[capacity]);  // not cleared: every byte used is read
      PrefaultMemory(data.get(), capacity);
      std::copy_n(buffer.FData.get(), buffer.FSize, data.get());
      buffer.FData = std::move(data);
      buffer.FCapacity = capacity;
    }
    const size_t room = std::min(buffer.FCapacity, most) - buffer.FSize;
    const ptrdiff_t got = file.Read(buffer.FData.get() + buffer.FSize, room);
    if (got < 0) {
      errno = file.Error();
      buffer.FSize = 0;
      return false;
    }
    if (got == 0)
      return true;
    buffer.FSize += size_t(got);
    if (buffer.FSize > limit) {
      buffer.FSize = 0;
      errno = EFBIG;
      return false;
    }
    // The read that would only say "the end" is saved: a read short of the
    // room, at the size told or past it, has reached it.
    if (size_t(got) < room && size >= 0 && buffer.FSize >= uint64_t(size))
      return true;
    need = buffer.FSize + 1;
  }
}

}  // namespace kelmora
