#pragma once
// The one way to open a place in the editor pane: a file at a definition or
// at a line. It owns the rule for the save question, the place of the caret
// after an open (the place's line in the upper part of the pane), the back
// history of go-to-definition and what the tree's selection may do to the
// pane. Everything that opens a place goes through it: the tree's selection,
// the quick search, F12 and Ctrl+click, the where-used panel, Alt+Left, and
// the live patches of the tree (which open nothing). Main thread only.

#include "source/definitionplace.h"
#include "source/filerecord.h"
#include "window/editordocument.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QPlainTextEdit;

namespace kelmora {

class TNavigator {
 public:
  // `askSave` is the save question; `shown` is told of each file that the
  // pane comes to show.
  TNavigator(QPlainTextEdit* editor, TEditorDocument& document, std::function<TSaveAnswer()> askSave,
             std::function<void(const TFileRecord&)> shown);

  // What must happen before the pane's text gives way to another file's.
  enum class TAsk {
    // The tree's selection moves: modified text brings the save question,
    // whatever file the new node is of.
    IfModified,
    // A place of a file is opened: the save question only when the text is
    // modified and the place is in another file.
    IfOtherFile,
  };

  // The save question, by the rule `ask` for a place in `target`'s file.
  // True when the place may be opened: nothing to ask, or Yes (saved) or No
  // (the pane has been emptied). False after Cancel. A failed save throws and
  // leaves everything as it was.
  bool MayOpen(const TFileRecord& target, TAsk ask);
  // Asks the save question when the text is modified (empties the pane after
  // Yes or No); false after Cancel.
  bool CloseCurrentFile();

  // The pane holds the text of the file named by `record`.
  bool Holds(const TFileRecord& record) const;

  // Shows `record`'s file at the first definition of `name`, after the save
  // question was settled. The file is read unless the pane holds its
  // modified text, in which case only the caret moves; modified text of
  // another file is never replaced (nothing happens). A definition that is
  // not found leaves the caret and the view where the load put them.
  // Throws when the file cannot be read; the pane is then unchanged.
  void OpenDefinition(const TFileRecord& record, const QString& name);
  // Shows `record`'s file at line `line` (from 0); read as OpenDefinition reads it.
  void OpenLine(const TFileRecord& record, int line);

  // Puts the caret at `place` and shows its line in the upper third of the
  // pane, or as near as the end of the text allows.
  void ShowPlace(TTextPlace place);

  // A place in a file: the caret's line (from 0).
  struct TPlace {
    TFileRecord Record;
    int Line = 0;
  };
  // Where the caret is in the pane's file; none while the pane holds no file.
  std::optional<TPlace> Here() const;

  // The back history: Remember notes a place, GoBack returns to the latest
  // (asking the save question for another file).
  void Remember(const TPlace& place) { FBack.push_back(place); }
  bool CanGoBack() const { return !FBack.empty(); }
  void GoBack();
  // Forgets places in `record`'s file (it has gone from the list).
  void Forget(const TFileRecord& record);

  // While a Quiet object lives, the tree's selection moves without the save
  // question and without opening anything: a live patch that deletes the
  // selected node, or a move that the caller opens itself.
  class TQuiet {
   public:
    explicit TQuiet(TNavigator& navigator) : FNavigator(navigator) { ++FNavigator.FQuiet; }
    ~TQuiet() { --FNavigator.FQuiet; }
    TQuiet(const TQuiet&) = delete;
    TQuiet& operator=(const TQuiet&) = delete;

   private:
    TNavigator& FNavigator;
  };
  bool IsQuiet() const { return FQuiet > 0; }

  // The tree's selection is about to move: may it? The save question of a
  // click, unless the move is quiet.
  bool SelectionMayMove();
  // The tree's selection moved to a node of `record` that stands for `name`.
  void SelectionMoved(const TFileRecord& record, const QString& name);

  // Another program changed, deleted or brought back the file of `record`.
  void FileChanged(const TFileRecord& record);
  void FileDeleted(const TFileRecord& record);
  // A record now stands for a file: when the pane holds that file's text
  // under another record (the file was deleted and came back), it takes the new one.
  void FileListed(const TFileRecord& record);

 private:
  // Reads the file into the pane unless the pane holds it modified; false
  // when modified text of another file stands in the way.
  bool Load(const TFileRecord& record);
  // ShowPlace for a line that is in the pane.
  void ShowLoadedPlace(TTextPlace place);

  QPlainTextEdit* FEditor;
  TEditorDocument& FDocument;
  std::function<TSaveAnswer()> FAskSave;
  std::function<void(const TFileRecord&)> FShown;
  std::vector<TPlace> FBack;
  int FQuiet = 0;
};

}  // namespace kelmora
