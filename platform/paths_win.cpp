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

std::string ExecutableFolder() {
  if (QCoreApplication::instance())
    return QStringToPath(QCoreApplication::applicationDirPath()) + "\\";
  // A tool without an application object asks the system.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (length == 0)
      return "\\";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);  // cut short: try again with more room
  }
  path.resize(path.find_last_of(L'\\') + 1);  // npos + 1 leaves nothing
  return NarrowPath(path.c_str());
}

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
