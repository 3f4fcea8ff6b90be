#pragma once
// The main window: its controls, its commands and the handlers that wire the
// subsystems together. Main thread only.
//
// The controls and handlers keep the short names of a classic form designer
// (kind and number, or component and event). What each one is:
//   TForm1          the main window; TForm2 is the small "please wait" window
//                   shown during a scan or the first switch of views
//   ToolBar1        the tool bar; ToolButton1..10 its buttons and separators;
//                   ToolButton10 drops CodeMenu ("Переход"): F12, Alt+Left,
//                   Shift+F12, F8 and the encoding menu
//   edPath          the folder path field; Button1 ("...") browses for a folder;
//                   acRecent at its end drops the folders scanned last
//                   (RecentMenu). The window's layout and those folders are
//                   kept in config.ini (TWindowLayout)
//   edFastSearch    the quick-search field above the tree
//   TreeView1       the function tree; FTreeModel shows FTree in it. Each
//                   view mode's tree has a widget of its own, and TreeView1
//                   is the one shown (FollowShownTree)
//   Memo1           the editor pane, a code view for AutoLISP (TCodeEditor:
//                   colours, line numbers); FEditor holds its document rules
//   StatusBar1      the status line with the definition counts
//   StatusEncoding  the status line's field with the editor file's encoding
//                   (TEncodingField); its menu EncodingMenu (also in the
//                   editor's context menu) reopens the file in another
//                   encoding: acReopenAnsi, acReopenUtf8 (ReopenInEncoding)
//   acScan          scan the folder (Button2Click, the historical name of the
//                   scan handler: ScanFolder)
//   acSave          save the editor's file;  acCancel: revert it from disk
//                   (acCancelExecute: RevertCurrentFile)
//   acFunc/acFiles  show the tree by functions / by files (acFilesExecute:
//                   ShowView); FOtherView keeps the view not shown
//   acSubfolders    check button "Со вложенными папками" (ToolButton9): the next
//                   scans take the subfolders too; kept in config.ini
//   lbSkipped       status-bar field naming the subfolders the last scan could
//                   not list and the files it could not read (its tooltip has
//                   one line for each)
//   lbSubfoldersHint  says that the folder's .lsp files all lie in subfolders;
//                   its link turns acSubfolders on and scans again
//   acUses          "Где используется" (Shift+F12, and the context menus of the
//                   tree and the editor): lists the uses of the selected
//                   definition, or of the symbol at the editor's caret, in
//                   UsesPanel1 below the editor (Splitter2 holds both)
//   acCheck         "Проверка" (F7, in CodeMenu): checks the whole library and
//                   lists what it does wrong in CheckPanel1, below the editor
//                   and the where-used panel (both may be open); while open the
//                   panel follows the library's changes and the editor's saves.
//                   Its context menu adds an undeclared variable to its
//                   function's locals or takes an unused one from them (FixLocal)
//   acNeeds         "Что нужно для…" (the context menus of the tree and the
//                   editor, and CodeMenu): lists what the selected definition,
//                   or the name at the editor's caret, needs (the functions
//                   it reaches, their files, the names nothing defines) in
//                   NeedsPanel1 below the editor; once used, the library is
//                   read for it after every scan and followed as the check is
//   acNextClash     "Следующий повтор" (F8): selects the next root of the
//                   by-functions view whose name more than one file defines
//                   (such roots are marked: TMarkedTreeModel)
//   lbClashes       status-bar field with the number of such names
//   acExit          close the program, asking to save first
//   acGoToDefinition  F12 in the editor (or Ctrl+click, Memo1DefinitionWanted):
//                   select the tree node of the name at the caret and open its
//                   definition (GoToDefinition)
//   acBack          Alt+Left: back to the file and line of the last F12 (GoBack)
//   acFindFunction  Ctrl+T: FunctionFinder1, a list over the window that finds
//                   a definition by a few letters of its name and opens it
//                   (OpenFoundDefinition)
//   FNavigator      the one way to open a place in the editor: the save
//                   question's rule, where the caret goes, the back history,
//                   and what moves of the tree's selection do to the editor
//   lbFileState     status-bar field saying that the editor's file was changed
//                   or deleted by another program
//   FTips           the tooltips of the tree's definition nodes, read on demand
//                   (TreeView1ToolTip: ShowNodeTip)
//   lbNote          a short note at the right of the status bar (ShowNote),
//                   e.g. that no file defines a name
//   TreeView1Changing  may the selection leave the current text (save question)
//   TreeView1Change    the selection moved: OpenDefinition
//   FChangeThread   the watcher thread that follows the folder's changes
//                   (FileChanged, FileAdded, FileRemoved)
//   FCounter        starts count jobs (TFuncCountThread, on a thread of their
//                   own, one at a time) that put the counts into the status line
//   FSync           the calls that worker threads make to the main thread

#include "source/filelist.h"
#include "tree/treemodel.h"
#include "tree/views.h"
#include "window/checkpanel.h"
#include "window/codeeditor.h"
#include "window/editordocument.h"
#include "window/encodingfield.h"
#include "window/navigator.h"
#include "window/needspanel.h"
#include "window/windowstate.h"
#include "workers/definitiontips.h"

#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStatusBar;
class QToolBar;
class QToolButton;
class QTreeView;

namespace kelmora {

class TSynchronizer;
class TFuncCounter;
class TChangeThread;
class TForm2;
class TUsesPanel;
class TFunctionFinder;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  struct TOptions {
    std::string ExeFolder;   // the executable's folder, ending with "/"
    std::string ConfigFile;  // the settings file
    std::string StartFolder;  // named on the command line: scanned at start
    // The code page of files that are not UTF-8 when the settings name none;
    // 0: the system's (see SystemCodePage).
    unsigned SystemCodePage = 0;
  };
  // Where the program keeps its settings: "config.ini" beside the executable,
  // or in the user's configuration folder when the executable's folder cannot be written.
  static TOptions DefaultOptions();

  // Shows `form2` as the wait window; without one the window makes its own.
  explicit TForm1(TOptions options = DefaultOptions(), TForm2* form2 = nullptr);
  ~TForm1() override;

  // Controls, by the names the program's code uses.
  QToolBar* ToolBar1;
  QToolButton *ToolButton1, *ToolButton2, *ToolButton3, *ToolButton5, *ToolButton6, *ToolButton8,
      *ToolButton9, *ToolButton10;
  QMenu* CodeMenu;
  QWidget *ToolButton4, *ToolButton7;
  QLabel* Label1;
  QLineEdit* edPath;
  QMenu* RecentMenu;
  QAction* acRecent;
  QPushButton* Button1;
  QFrame* Panel1;
  QFrame* Panel2;
  QLineEdit* edFastSearch;
  QTreeView* TreeView1 = nullptr;
  QSplitter* Splitter1;
  QSplitter* Splitter2;
  TCodeEditor* Memo1;
  TUsesPanel* UsesPanel1;
  TCheckPanel* CheckPanel1;
  TNeedsPanel* NeedsPanel1;
  QStatusBar* StatusBar1;
  TEncodingField* StatusEncoding;
  QMenu* EncodingMenu;
  QAction *acReopenAnsi, *acReopenUtf8;
  QLabel* lbSkipped;
  QLabel* lbClashes;
  QLabel* lbFileState;
  QLabel* lbSubfoldersHint;

  QObject* ActionList1;
  QAction *acScan, *acSave, *acCancel, *acFunc, *acFiles, *acExit, *acSubfolders, *acUses,
      *acNextClash;
  QAction *acGoToDefinition, *acBack, *acFindFunction, *acCheck, *acNeeds;
  TFunctionFinder* FunctionFinder1;
  QLabel* lbNote;
  QActionGroup* ViewGroup;

  // Handlers.
  void FormCreate();
  // Reads the code page of files that are not UTF-8 from the settings file.
  void ApplyCodePageSetting();
  void FormShow();
  void FormDestroy();
  void edPathKeyPress(int& key);
  void edPathKeyUp(int key);
  void Button1Click();
  void edFastSearchChange();
  void acScanUpdate();
  void acSaveUpdate();
  void acCancelUpdate();
  void Button2Click();
  bool CloseCurrentFile();
  void SaveCurrentFile();
  void acSaveExecute();
  void acCancelExecute();
  void acExitExecute();
  void acGoToDefinitionExecute();
  void Memo1DefinitionWanted(const QString& name);
  void acBackExecute();
  void acBackUpdate();
  // The mouse rests on the tree at `pos` (viewport coordinates).
  void TreeView1ToolTip(const QPoint& pos, const QPoint& globalPos);

  // What the handlers above do.
  void ChooseFolder();
  void QuickSearch();
  void ScanFolder();
  void RevertCurrentFile();
  // Reads the editor's file again as `encoding`, asking the save question first.
  void ReopenInEncoding(TEncoding encoding);
  // The encoding field shows the editor file's encoding (empty without one).
  void ShowEncoding();
  void ShowView(bool byFunctions);
  void OpenDefinition(TTreeNode* node);
  // Selects the tree node that stands for the definition of `name` and opens
  // it as a click would, through the save question; a name no file defines
  // only gets a note in the status bar.
  void GoToDefinition(const QString& name);
  // Opens the definition of `name` in `record`'s file as F12 does: through the
  // save question, remembered for Alt+Left, its node (`node`, or the one
  // found) selected in the tree.
  void OpenFoundDefinition(const TFileRecord& record, const QString& name, TTreeNode* node);
  void acFindFunctionExecute();
  // Back to the file and line where the last GoToDefinition started.
  void GoBack();
  void ShowNote(const QString& text);
  // Shows the tooltip of the node at the index (file, first line, comments),
  // or starts reading it and shows it when it is there.
  void ShowNodeTip(QPersistentModelIndex index, QPoint globalPos);
  void acFilesExecute(QAction* sender);
  // The tree's selection is about to move; answers whether it may.
  bool TreeView1Changing();
  // The tree's selection has moved to `node` (none when it became empty).
  void TreeView1Change(TTreeNode* node);
  // Builds the tree of the current view; false, with nothing changed, when the
  // user cancels the save question.
  bool BuildTree();
  // A file of the list changed on disk: re-reads it and patches both views.
  // Virtual so that a test can watch every re-read the watcher asks for.
  virtual void FileChanged(const TFileRecord& record);
  // A source file appeared in the scanned folders: reads it and adds it to
  // the list and both views; one that cannot be read yet is left for later.
  // Virtual, as FileChanged.
  virtual void FileAdded(const std::string& path);
  // A listed file has gone from disk: takes it out of the list and both
  // views. Virtual, as FileChanged.
  virtual void FileRemoved(const TFileRecord& record);
  // Empties the editor (asking first), the tree, the saved view and the file
  // list. False, with nothing changed, when the user cancels the question.
  bool ClearAll();
  void SetBusy(bool value);
  // The tree's node that is selected, if any, and selecting one.
  TTreeNode* Selected() const;
  void Select(TTreeNode* node);
  // The caption names the editor's file while the editor holds its text;
  // the status bar says when another program changed or deleted it.
  void ShowFileState();
  // Runs a live patch of the trees: the selection moves without opening
  // anything; when the selected node went, the node of the definition at
  // the editor's caret is selected, if the tree shows one.
  void PatchTrees(const std::function<void()>& patch);
  // The record of the tree's selected node, if any.
  TFileRecord SelectedRecord() const;

  // Where used: the function the selected node stands for (none for a file
  // node of the by-files view), the symbol at the editor's caret, and the
  // search for the uses of a name in the listed files.
  std::string SelectedFunctionName() const;
  std::string EditorSymbol() const;
  void acUsesExecute();
  void acNextClashExecute();
  void FindUsesOf(const std::string& name);
  // Opens the file of a use at its line (from 1), through the save question.
  void OpenUse(const TFileRecord& record, int line);

  // The check: shows CheckPanel1 and checks the listed files anew.
  void acCheckExecute();
  void StartCheck();
  // Opens the place of an undeclared variable or an unused local and adds
  // the name to its function's locals or takes it from them, in the
  // editor, as one step of its undo history; the file is not saved.
  void FixLocal(const TCheckPanel::TPlace& place);

  // What a function needs: shows NeedsPanel1 with the needs of the selected
  // definition, or of the name at the editor's caret; the needs of `name`;
  // and the reading of the listed files for them.
  void acNeedsExecute();
  void ShowNeedsOf(const std::string& name);
  void StartNeeds();

  // Evaluates every enabling rule, then runs the action when it is enabled.
  void ExecuteAction(QAction* action);
  void UpdateActions();

  // The path field's text as the bytes of a path.
  std::string PathText() const;
  const TOptions& Options() const { return FOptions; }

  // State.
  bool FBusy = false;
  // The control that had the keyboard while the window was busy.
  QPointer<QWidget> FFocusBeforeBusy;
  TDefinitionTips* FTips = nullptr;
  // The node whose tip is being read, and where the mouse pointed at it.
  QPersistentModelIndex FTipWanted;
  QPoint FTipWantedAt;
  std::unique_ptr<TFileList> FFileList;
  std::unique_ptr<TEditorDocument> FEditor;
  std::unique_ptr<TNavigator> FNavigator;

  // The shown tree, the saved other view and the view mode change together
  // through FViews; the window's code refers to them by their own names.
  TViews FViews;
  TTree*& FTree = FViews.FTree;
  TTree*& FOtherView = FViews.FOtherView;
  bool& FByFunctions = FViews.FByFunctions;
  // The model of the shown tree. Each of the two trees of FViews has a view
  // widget and a model of its own (FTreeViews, FTreeModels, by the trees'
  // numbers): a switch shows the other widget, which has kept the layout of
  // its rows, instead of laying out every row of one widget again.
  TTreeModel* FTreeModel = nullptr;
  QTreeView* FTreeViews[2] = {};
  TTreeModel* FTreeModels[2] = {};
  // The trees whose batch update the busy states opened, the latest last.
  std::vector<TTree*> FBusyTrees;
  std::unique_ptr<TChangeThread> FChangeThread;
  TForm2* Form2 = nullptr;  // the wait window

  // Starts a count job over the file list; the second after one record was
  // re-read, joined the list (`listed`) or left it.
  void StartCountJob();
  void StartCountJob(const TFileRecord& changed, bool listed);
  // Lets the interface process pending events during long work.
  void ProcessEvents();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateControls();
  // The window's place, size, panes and view as config.ini kept them.
  void RestoreLayout();
  TWindowLayout CurrentLayout() const;
  void ShowRecentFolders();
  void CreateActions();
  void ShowCounts(const QString& text);
  void ShowClashes(long long clashes);
  // Shows or hides lbSkipped for the subfolders and files the last scan skipped.
  void ShowSkippedFolders();
  void StopWatcher();
  void StartWatcher();
  // The saved view's widget, whose tree a change patched (`changed`), lays
  // out its rows once the folder has been quiet a while, rather than when it
  // is shown.
  void LayOutSavedViewLater(bool changed);
  void SyncViewButtons();
  // Makes the view widget of the shown tree TreeView1 and shows it.
  void FollowShownTree();
  QTreeView* CreateTreeView(int tree);

  std::unique_ptr<TForm2> FOwnForm2;
  QElapsedTimer FEventsTimer;
  QTimer FNoteTimer;
  QTimer FSavedViewLayout;
  int FSavedViewToLayOut = -1;  // the number of its tree (FViews.Tree)
  TOptions FOptions;
  bool FShown = false;
  bool FExitApproved = false;
  // The needs have been asked for: each scan's library is read for them.
  bool FNeedsWanted = false;
  // The subfolders setting as config.ini held it at start: written back only
  // when the user changed it, so that the file stays as it was otherwise.
  bool FSubfoldersAtStart = false;
  // The layout and the recent folders as the window started with them: only
  // what differs at the end is written.
  TWindowLayout FLayoutAtStart;
  QStringList FRecentFolders, FRecentAtStart;
  std::shared_ptr<TSynchronizer> FSync;
  std::unique_ptr<TFuncCounter> FCounter;
};

}  // namespace kelmora
