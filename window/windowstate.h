#pragma once
// What the window looked like when the user left it: its place and size,
// the sizes of its panes and the view, kept in the settings file's section
// "Window", and the folders scanned last, kept in section "Recent". A value
// is written only when it differs from what the window started with, so that
// a settings file stays as it was when the user changed none of them.
// Main thread only.

#include <QList>
#include <QRect>
#include <QStringList>
#include <optional>
#include <string>

namespace kelmora {

struct TWindowLayout {
  std::optional<QRect> Geometry;  // the normal (not maximized) frame, when known
  bool Maximized = false;
  QList<int> Panes;        // tree and editor, side by side
  QList<int> EditorPanes;  // editor and the panels below it
  bool ByFunctions = true;
  bool operator==(const TWindowLayout&) const = default;
};

// What the settings file holds; what it lacks stays as given in `defaults`.
TWindowLayout ReadWindowLayout(const std::string& configFile, TWindowLayout defaults);
// Writes the values of `now` that differ from `atStart`.
void WriteWindowLayout(const std::string& configFile, const TWindowLayout& now, const TWindowLayout& atStart);

// The folders scanned last, the latest first, at most kRecentFolders.
constexpr int kRecentFolders = 10;
QStringList ReadRecentFolders(const std::string& configFile);
// `folder` becomes the first of `folders` (once, compared as paths are on the system).
QStringList WithRecentFolder(QStringList folders, const QString& folder);
void WriteRecentFolders(const std::string& configFile, const QStringList& folders);

}  // namespace kelmora
