#include "platform/paths.h"
#include "platform/widepath.h"

#include <QCoreApplication>
#include <QDir>
#include <fcntl.h>
#include <io.h>
// windows.h first: the shell headers need its definitions.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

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

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide)
    return {argv, argv + argc};
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i)
    arguments.push_back(NarrowPath(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

void SetBinaryMode(std::FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }

}  // namespace kelmora
