#include "window/windowstate.h"

#include "platform/paths.h"
#include "platform/profile.h"

#include <algorithm>

namespace kelmora {
namespace {

const char* const kWindowSection = "Window";
const char* const kRecentSection = "Recent";

// "1,2,3" as numbers; none when any part is not a number.
std::optional<QList<int>> ReadNumbers(const std::string& file, const char* key, qsizetype count) {
  const QString text = QString::fromStdString(ReadProfileString(file, kWindowSection, key, ""));
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != count)
    return std::nullopt;
  QList<int> numbers;
  for (const QString& part : parts) {
    bool ok = false;
    numbers << part.trimmed().toInt(&ok);
    if (!ok)
      return std::nullopt;
  }
  return numbers;
}

std::string Numbers(const QList<int>& numbers) {
  QStringList parts;
  for (const int n : numbers)
    parts << QString::number(n);
  return parts.join(QLatin1Char(',')).toStdString();
}

}  // namespace

TWindowLayout ReadWindowLayout(const std::string& configFile, TWindowLayout defaults) {
  TWindowLayout layout = std::move(defaults);
  if (const auto g = ReadNumbers(configFile, "Geometry", 4); g && (*g)[2] > 0 && (*g)[3] > 0)
    layout.Geometry = QRect((*g)[0], (*g)[1], (*g)[2], (*g)[3]);
  layout.Maximized = ReadProfileString(configFile, kWindowSection, "Maximized", layout.Maximized ? "1" : "0") == "1";
  if (const auto p = ReadNumbers(configFile, "Panes", layout.Panes.size()))
    layout.Panes = *p;
  if (const auto p = ReadNumbers(configFile, "EditorPanes", layout.EditorPanes.size()))
    layout.EditorPanes = *p;
  const std::string view = ReadProfileString(configFile, kWindowSection, "View", "");
  if (view == "functions" || view == "files")
    layout.ByFunctions = view == "functions";
  return layout;
}

void WriteWindowLayout(const std::string& configFile, const TWindowLayout& now, const TWindowLayout& atStart) {
  if (now.Geometry && now.Geometry != atStart.Geometry) {
    const QRect& g = *now.Geometry;
    WriteProfileString(configFile, kWindowSection, "Geometry", Numbers({g.x(), g.y(), g.width(), g.height()}));
  }
  if (now.Maximized != atStart.Maximized)
    WriteProfileString(configFile, kWindowSection, "Maximized", now.Maximized ? "1" : "0");
  if (now.Panes != atStart.Panes)
    WriteProfileString(configFile, kWindowSection, "Panes", Numbers(now.Panes));
  if (now.EditorPanes != atStart.EditorPanes)
    WriteProfileString(configFile, kWindowSection, "EditorPanes", Numbers(now.EditorPanes));
  if (now.ByFunctions != atStart.ByFunctions)
    WriteProfileString(configFile, kWindowSection, "View", now.ByFunctions ? "functions" : "files");
}

QStringList ReadRecentFolders(const std::string& configFile) {
  QStringList folders;
  for (int i = 1; i <= kRecentFolders; ++i) {
    const std::string folder = ReadProfileString(configFile, kRecentSection, "Folder" + std::to_string(i), "");
    if (!folder.empty())
      folders << PathToQString(folder);
  }
  return folders;
}

QStringList WithRecentFolder(QStringList folders, const QString& folder) {
#ifdef _WIN32
  const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
  const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
  folders.removeIf([&](const QString& f) { return f.compare(folder, cs) == 0; });
  folders.prepend(folder);
  while (folders.size() > kRecentFolders)
    folders.removeLast();
  return folders;
}

void WriteRecentFolders(const std::string& configFile, const QStringList& folders) {
  // The list only grows, up to its length: no key is left over from a longer one.
  for (int i = 1; i <= std::min(kRecentFolders, int(folders.size())); ++i)
    WriteProfileString(configFile, kRecentSection, "Folder" + std::to_string(i), QStringToPath(folders[i - 1]));
}

}  // namespace kelmora
