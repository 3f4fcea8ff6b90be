#pragma once
// The "Что нужно для…" panel below the editor pane: what a function needs
// (source/needs.h), in three groups: the definitions needed with their files
// and lines, the files that hold them, and the names called that nothing
// defines. A definition's line opens its place, a file's line the file. A
// button copies a load list of the files to the clipboard. The library is
// read in the background (TNeedsThread) once the panel is first used, and
// then followed as files change, appear and go, so that a question is
// answered at once and the needs shown follow the library. Main thread only.

#include "source/filerecord.h"
#include "source/knownnames.h"
#include "source/libraryfiles.h"
#include "source/needs.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QModelIndex;
class QPushButton;
class QTreeView;

namespace kelmora {

class TNeedsThread;
class TNeedsModel;

class TNeedsPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TNeedsPanel(QWidget* parent = nullptr);
  ~TNeedsPanel() override;

  QLabel* lbNeeds;            // the name and how many functions and files it needs
  QPushButton* btCopyLoads;   // "Копировать список загрузки": the load list to the clipboard
  QPushButton* btCloseNeeds;  // "Закрыть": hides the panel
  QTreeView* tvNeeds;         // the groups and their lines; double-click or Enter opens one

  // A file of the library, with the name the tree shows it by (its path
  // relative to the scanned folder).
  using TFile = TLibraryFiles::TFile;
  // Starts reading `files` (in the list's order) as the library, with the
  // known names `known`, in place of the library read before; the name shown,
  // if any, is answered again once it is read.
  void Follow(std::vector<TFile> files, TKnownNames known);
  // Stops following the library; what is shown stays.
  void Stop();
  bool Following() const { return FThread != nullptr; }
  // Shows the panel and the needs of `name` (the program's UTF-8 form), as
  // soon as the library has been read.
  void Ask(const std::string& name);
  // Whether the needs shown are those of the name asked last.
  bool Answered() const { return FAnswered; }

  // The library changed: a file of the list changed (or was saved), joined
  // the list at `index`, or left it. Nothing happens unless it follows the library.
  void FileChanged(const TFileRecord& record);
  void FileAdded(TFile file, int index);
  void FileRemoved(const TFileRecord& record);

  // The load list of the files needed: a line (load "PATH") for each, in the
  // list's order, PATH relative to the scanned folder with "/" between its parts.
  QString LoadList() const;

  // Told when the user opens a line: the file's record and the line, from 1.
  std::function<void(const TFileRecord& record, int line)> OnOpen;

 private:
  void Take(unsigned generation, const std::string& name, TNeeds needs);
  void ShowState();
  void Open(const QModelIndex& index);

  TNeedsModel* FModel;
  std::unique_ptr<TNeedsThread> FThread;
  TLibraryFiles FFiles;
  unsigned FGeneration = 0;  // of the library whose needs are taken
  std::string FName;         // asked last
  bool FAnswered = false;
  std::vector<std::string> FLoads;  // the files' names as the load list gives them
};

}  // namespace kelmora
