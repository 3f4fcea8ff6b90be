#include "source/sourcetext.h"

#include "platform/files.h"
#include "platform/paths.h"
#include "source/scanner.h"

#include <QSaveFile>
#include <cerrno>
#include <cstring>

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
  if (IsReadOnlyFile(path))
    throw EFCreateError(path, "The file is read-only.");

  QSaveFile file(PathToQString(path));
  if (!file.open(QIODevice::WriteOnly))
    throw EFCreateError(path, file.errorString().toStdString());
  if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.commit())
    throw EFCreateError(path, file.errorString().toStdString());
}

}  // namespace kelmora
