#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <filesystem>
#include <system_error>

namespace kelmora {

QString PathToQString(const std::string& path) { return QFile::decodeName(path.c_str()); }

std::string QStringToPath(const QString& text) { return QFile::encodeName(text).toStdString(); }

std::string ExecutableFolder() {
  if (QCoreApplication::instance())
    return QStringToPath(QCoreApplication::applicationDirPath()) + "/";
  // A tool without an application object asks the system.
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string("/") : exe.parent_path().string() + "/";
}

std::string UserSettingsFolder() {
  const QString folder =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kelmora";
  QDir().mkpath(folder);
  return QStringToPath(folder) + "/";
}

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv, argv + argc}; }

void SetBinaryMode(std::FILE*) {}

}  // namespace kelmora
