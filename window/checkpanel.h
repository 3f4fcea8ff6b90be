#pragma once
// The "Проверка" panel below the editor pane: the findings of the library's
// check (source/checker.h), grouped by kind with the count of each group, a
// line per finding (the file, the line number and what is wrong). The check
// runs in the background (TCheckThread); while the panel is open it follows
// the files that change, appear and go, and the list keeps its selected line
// where it can. Main thread only.

#include "source/checker.h"
#include "source/filerecord.h"
#include "source/libraryfiles.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

class QLabel;
class QModelIndex;
class QPushButton;
class QTreeView;

namespace kelmora {

class TCheckThread;
class TCheckModel;
struct TChecked;
struct TFileRuns;
struct TCheckFile;

class TCheckPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TCheckPanel(QWidget* parent = nullptr);
  ~TCheckPanel() override;

  QLabel* lbCheck;            // the state of the check and how many findings it has
  QPushButton* btCloseCheck;  // "Закрыть": stops following the library and hides the panel
  QTreeView* tvCheck;         // the groups and their findings; double-click or Enter opens one

  // A file of the library, with the name the tree shows it by.
  using TFile = TLibraryFiles::TFile;
  // Shows the panel and checks `files` (in the list's order) anew with the
  // known names `known`, replacing the findings shown.
  void Check(std::vector<TFile> files, TKnownNames known);
  // Stops following the library; the findings shown stay.
  void Stop();
  // Whether it follows the library: a check was started and not stopped.
  bool Following() const { return FCheck != nullptr; }
  // Whether the findings of the whole library have come since Check.
  bool Checked() const { return FChecked; }

  // The library changed: a file of the list changed (or was saved), joined
  // the list at `index`, or left it. Nothing happens unless it follows the library.
  void FileChanged(const TFileRecord& record);
  void FileAdded(TFile file, int index);
  void FileRemoved(const TFileRecord& record);

  // The texts of a kind's group and of a finding, the names in the program's form.
  static QString GroupText(TFindingKind kind);
  static QString FindingText(TFindingKind kind, const QString& name, const QString& function);

  // A finding as the panel's handlers are told of it: the names in the
  // program's UTF-8 form, the line from 1.
  struct TPlace {
    TFileRecord Record;
    int Line = 0;
    TFindingKind Kind = TFindingKind::UnclosedParen;
    std::string Name, Function;
  };
  // Told when the user opens a finding.
  std::function<void(const TPlace& place)> OnOpen;
  // Told when the user asks to add the finding's name to its function's
  // locals (an undeclared variable) or to take it from them (an unused local).
  std::function<void(const TPlace& place)> OnFix;

 private:
  void Take(unsigned generation, TChecked checked);
  void ShowState();
  void Open(const QModelIndex& index);
  void ShowMenu(const QPoint& at);
  std::optional<TPlace> PlaceOf(const QModelIndex& index) const;

  TCheckModel* FModel;
  // The files the list shows, by their findings: a file whose findings the
  // check hands over again stays the same file for the list.
  struct TShownFile {
    std::shared_ptr<const TCheckFile> File;
    unsigned Delivery = 0;  // the last that had it
  };
  std::unordered_map<const TFileRuns*, TShownFile> FShown;
  unsigned FDelivery = 0;
  std::unique_ptr<TCheckThread> FCheck;
  TLibraryFiles FFiles;
  std::set<TFindingKind> FCollapsed;                  // groups the user closed
  unsigned FGeneration = 0;  // of the check whose findings are shown
  bool FChecked = false;
};

}  // namespace kelmora
