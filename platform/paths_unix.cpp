#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace kelmora {

QString PathToQString(const std::string& path) { return QFile::decodeName(path.c_str()); }

std::string QStringToPath(const QString& text) { return QFile::encodeName(text).toStdString(); }

std::string ExecutableFolder() { return QStringToPath(QCoreApplication::applicationDirPath()) + "/"; }

std::string UserSettingsFolder() {
  const QString folder =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kelmora";
  QDir().mkpath(folder);
  return QStringToPath(folder) + "/";
}

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv, argv + argc}; }

void SetBinaryMode(std::FILE*) {}

}  // namespace kelmora
