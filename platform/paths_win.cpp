#include "platform/paths.h"
#include "platform/widepath.h"

#include <QCoreApplication>
#include <QDir>
#include <shlobj.h>
#include <windows.h>

namespace kelmora {

QString PathToQString(const std::string& path) { return QString::fromUtf8(path); }

std::string QStringToPath(const QString& text) {
  return QDir::toNativeSeparators(text).toUtf8().toStdString();
}

std::string ExecutableFolder() { return QStringToPath(QCoreApplication::applicationDirPath()) + "\\"; }

std::string UserSettingsFolder() {
  PWSTR roaming = nullptr;
  std::string folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &roaming)))
    folder = NarrowPath(roaming) + "\\Kelmora";
  ::CoTaskMemFree(roaming);
  if (folder.empty())
    return ExecutableFolder();
  ::CreateDirectoryW(WidePath(folder).c_str(), nullptr);
  return folder + "\\";
}

}  // namespace kelmora
