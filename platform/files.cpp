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

}  // namespace kelmora
