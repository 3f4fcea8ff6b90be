#pragma once
// The "where used" panel below the editor pane: one line per use of a name in
// the listed files (relative path, line number, the line's text), the
// definitions first, and a line for each file skipped as larger than the
// editor takes. The search runs in the background (TUseSearch) and fills
// the list as it goes; it can be stopped, and a new search replaces the old.
// Main thread only.

#include "source/filerecord.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace kelmora {

class TUseSearch;
struct TFileUses;

class TUsesPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TUsesPanel(QWidget* parent = nullptr);
  ~TUsesPanel() override;

  QLabel* lbUses;            // the name searched and how many uses were found
  QPushButton* btStopUses;   // "Остановить": stops the search under way
  QPushButton* btCloseUses;  // "Закрыть": stops the search and hides the panel
  QListWidget* lvUses;       // the uses; double-click or Enter opens one

  // A file to search, with the name the tree shows it by.
  struct TFile {
    TFileRecord Record;
    std::string Shown;
  };
  // Shows the panel and starts a search for `name` (the program's UTF-8 form) in
  // `files`, replacing the list and any search under way.
  void Search(std::vector<TFile> files, const std::string& name);
  void Stop();
  bool Searching() const { return FSearch != nullptr; }

  // Told when the user opens a use: the file's record and the line, from 1.
  std::function<void(const TFileRecord& record, int line)> OnOpen;

 private:
  void Take(unsigned generation, std::vector<TFileUses> found, bool finished);
  void ShowState();
  void Open(QListWidgetItem* item);

  std::unique_ptr<TUseSearch> FSearch;
  std::vector<TFile> FFiles;
  std::string FName;
  unsigned FGeneration = 0;  // of the search whose results are shown
  int FDefinitions = 0;      // rows at the top that are definitions
  int FSkipped = 0;          // rows that name a file too large to be searched
  bool FStopped = false;
};

}  // namespace kelmora
