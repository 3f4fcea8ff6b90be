#include "platform/files.h"

#include <algorithm>
#include <cerrno>

namespace kelmora {

std::optional<std::string> ReadWholeFile(const std::string& path, size_t limit) {
  TReadFile file(path);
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

bool ReadWholeFileInto(const std::string& path, std::string& bytes) {
  bytes.clear();
  TReadFile file(path);
  if (!file.IsOpen()) {
    errno = file.Error();
    return false;
  }
  // Read straight into the string: one byte more than the size told, so that
  // a file that grew meanwhile is read to its end as well.
  const auto stamp = file.Stamp();
  size_t room = (stamp ? stamp->Size : 0) + size_t(1);
  for (;;) {
    const size_t used = bytes.size();
    if (bytes.capacity() < used + room)
      bytes.reserve(std::max(used + room, 2 * bytes.capacity()));
    bytes.resize(used + room);
    const ptrdiff_t got = file.Read(bytes.data() + used, bytes.size() - used);
    if (got < 0) {
      errno = file.Error();
      bytes.clear();
      return false;
    }
    bytes.resize(used + size_t(got));
    if (got == 0)
      return true;
    room = 1 << 16;
  }
}

}  // namespace kelmora
