#include "source/sourcetext.h"

#include "platform/files.h"
#include "source/scanner.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora {

std::string LoadSourceText(const std::string& path) {
  const std::optional<std::string> read = ReadWholeFile(path);
  if (!read)
    throw EFOpenError(path, errno);
  const std::string& raw = *read;

  std::string text;
  text.reserve(raw.size() + raw.size() / 32);
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\r') {
      text += "\r\n";
      if (i + 1 < raw.size() && raw[i + 1] == '\n')
        ++i;
    } else if (c == '\n') {
      text += "\r\n";
    } else {
      text += c;
    }
  }
  return text;
}

EFCreateError::EFCreateError(std::string path, std::string reason)
    : std::runtime_error("Cannot create file \"" + path + "\". " + reason), FPath(std::move(path)) {}

void SaveSourceText(const std::string& path, std::string_view bytes) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 &&
      (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0))
    throw EFCreateError(path, "The file is read-only.");

  QSaveFile file(QFile::decodeName(path.c_str()));
  if (!file.open(QIODevice::WriteOnly))
    throw EFCreateError(path, file.errorString().toStdString());
  if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.commit())
    throw EFCreateError(path, file.errorString().toStdString());
}

}  // namespace kelmora
