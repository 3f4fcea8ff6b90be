#pragma once
// Ctrl+T: a small list over the window that finds a definition by a few
// letters of its name (TFunctionIndex): each line a name with its file and
// line; Up and Down move, Enter opens the definition, Esc closes.
// Main thread only.

#include "source/filerecord.h"
#include "tree/functionfinder.h"

#include <QFrame>
#include <functional>
#include <map>

class QLineEdit;
class QListWidget;

namespace kelmora {

class TFileList;

class TFunctionFinder : public QFrame {
  Q_OBJECT

 public:
  explicit TFunctionFinder(QWidget* parent);

  // Opens the list over its parent for the definitions of `list`.
  void Open(const TFileList& list);
  // The list's files or names changed: the next Open reads them again.
  void ListChanged();
  void Close();

  // Told when the user chooses a definition; the list has closed by then.
  std::function<void(const TFileRecord& record, const QString& name)> OnOpen;

  QLineEdit* edFind;
  QListWidget* lvFound;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Search();
  void Choose();
  // A line of the list: the name, its file and, when asked for, its line.
  QString ItemText(const TFunctionIndex::TFound& found, bool withLine);
  // The line (from 1) of the definition, read from its file; 0 when unknown.
  int LineOf(const TFileRecord& record, const QString& name);

  TFunctionIndex FIndex;
  std::vector<TFunctionIndex::TFound> FFound;
  // Lines found, by file and name, until the list changes.
  std::map<std::pair<const TFileFuncList*, QString>, int> FLines;
  bool FStale = true;  // the index does not hold the list as it is
};

}  // namespace kelmora
