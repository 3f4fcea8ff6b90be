#include "window/form1.h"

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "window/anchorlayout.h"
#include "window/application.h"
#include "window/codeeditor.h"
#include "window/dialogs.h"
#include "window/form2.h"
#include "window/treeselection.h"
#include "window/usespanel.h"
#include "window/clashmarks.h"
#include "tree/clashes.h"
#include "source/uses.h"
#include "tree/buildtree.h"
#include "tree/liveupdate.h"
#include "platform/codepage.h"
#include "platform/textcompare.h"
#include "workers/changethread.h"
#include "workers/funccountthread.h"
#include "workers/release.h"
#include "workers/synccall.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolBar>
#include <QToolTip>
#include <QTextDocument>
#include <QHelpEvent>
#include <QToolButton>
#include <QTreeView>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <cmath>

namespace kelmora {
namespace {

const char* const kSettingsSection = "Config";
const char* const kLastPathKey = "LastPath";
// The code page of files that are not UTF-8, by number (1251 when missing).
const char* const kCodePageKey = "CodePage";
const char* const kSubfoldersKey = "Subfolders";
const char* const kSettingsFileName = "config.ini";

// The client area the positions of the controls are given for.
constexpr QSize kClientSize(733, 606);

QString PathToText(const std::string& path) { return PathToQString(path); }

}  // namespace

TForm1::TOptions TForm1::DefaultOptions() {
  TOptions options;
  options.ExeFolder = ExecutableFolder();
  options.ConfigFile = options.ExeFolder + kSettingsFileName;
  if (!CanWriteFolder(options.ExeFolder))
    options.ConfigFile = UserSettingsFolder() + kSettingsFileName;
  return options;
}

TForm1::TForm1(TOptions options, TForm2* form2)
    : QWidget(nullptr), Form2(form2), FOptions(std::move(options)) {
  if (!Form2) {
    FOwnForm2 = std::make_unique<TForm2>();
    Form2 = FOwnForm2.get();
  }
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Kelmora"));
  setFont(InterfaceFont());
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  ApplyCodePageSetting();
  CreateControls();
  CreateActions();
  FormCreate();
  resize(kClientSize);
}

TForm1::~TForm1() {
  RunHandler([this] { FormDestroy(); });
  // The views and their models go before the trees they show.
  TreeView1 = nullptr;
  FTreeModel = nullptr;
  for (int tree = 0; tree < 2; ++tree) {
    FTreeViews[tree]->viewport()->removeEventFilter(this);
    delete std::exchange(FTreeViews[tree], nullptr);
    delete std::exchange(FTreeModels[tree], nullptr);
  }
}

QTreeView* TForm1::CreateTreeView(int tree) {
  auto* view = new QTreeView(Panel2);
  view->setIndentation(19);
  view->setHeaderHidden(true);
  view->setRootIsDecorated(true);
  view->setUniformRowHeights(true);
  view->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  {
    // The selected node is not highlighted while the tree has no focus.
    QPalette palette = view->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Base));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, palette.color(QPalette::Active, QPalette::Text));
    view->setPalette(palette);
  }
  TTreeModel* model = FTreeModels[tree] = new TMarkedTreeModel(FViews.Tree(tree), this);
  view->setModel(model);
  auto* selection = new TGuardedSelectionModel(
      model, [this](const QModelIndex&) { return TreeView1Changing(); }, this);
  view->setSelectionModel(selection);
  connect(selection, &QItemSelectionModel::currentChanged, this, [this, view, model](const QModelIndex& current) {
    if (view == TreeView1)
      RunHandler([&] { TreeView1Change(model->Node(current)); });
  });
  view->viewport()->installEventFilter(this);
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
    if (view != TreeView1)
      return;
    QMenu menu;
    menu.addAction(acUses);
    menu.addAction(acNextClash);
    menu.exec(view->viewport()->mapToGlobal(at));
  });
  view->hide();
  return view;
}

void TForm1::FollowShownTree() {
  const int shown = FTree == &FViews.Tree(0) ? 0 : 1;
  QTreeView* const view = FTreeViews[shown];
  if (view == TreeView1)
    return;
  QTreeView* const left = TreeView1;
  TreeView1 = view;
  FTreeModel = FTreeModels[shown];
  FTipWanted = QPersistentModelIndex();
  // The view comes back as a freshly shown tree would: no current node, at
  // its top, nothing expanded. Only roots have children, and only a view
  // with an expanded root is laid out again.
  view->selectionModel()->clear();
  for (int row = 0; row < FTree->RootCount(); ++row)
    if (FTree->RootHasChildren(row) && view->isExpanded(FTreeModel->index(row, 0))) {
      view->collapseAll();
      break;
    }
  view->scrollToTop();
  left->setObjectName(QStringLiteral("TreeView1Other"));
  view->setObjectName(QStringLiteral("TreeView1"));
  view->show();
  left->hide();
  // The keyboard goes back to the tree when the busy state ends.
  if (FFocusBeforeBusy == left)
    FFocusBeforeBusy = view;
}

void TForm1::CreateControls() {
  auto* layout = new TAnchorLayout(this, kClientSize);

  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
  ToolBar1->setMovable(false);
  ToolBar1->setFocusPolicy(Qt::NoFocus);
  ToolBar1->setStyleSheet(QStringLiteral("QToolBar { border-bottom: 1px solid palette(mid); }"));
  layout->Place(ToolBar1, {0, 0, 733, 21}, akLeft | akTop | akRight);

  Label1 = new QLabel(QStringLiteral("Путь к папке с lsp-файлами"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  // The label sizes itself to its caption, whatever the font the system substitutes.
  layout->Place(Label1,
                {8, 32, std::max(140, Label1->sizeHint().width()), std::max(13, Label1->sizeHint().height())},
                akLeft | akTop);

  edPath = new QLineEdit(this);
  edPath->setObjectName(QStringLiteral("edPath"));
  edPath->installEventFilter(this);
  layout->Place(edPath, {0, 48, 697, 21}, akLeft | akTop | akRight);

  Button1 = new QPushButton(QStringLiteral("..."), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  connect(Button1, &QPushButton::clicked, this, [this] { RunHandler([this] { Button1Click(); }); });
  layout->Place(Button1, {704, 48, 25, 22}, akTop | akRight);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::NoFrame);
  layout->Place(Panel1, {0, 72, 729, 513}, akLeft | akTop | akRight | akBottom);

  Splitter1 = new QSplitter(Qt::Horizontal, Panel1);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setHandleWidth(3);
  Splitter1->setChildrenCollapsible(true);
  auto* panel1Layout = new QHBoxLayout(Panel1);
  panel1Layout->setContentsMargins(0, 0, 0, 0);
  panel1Layout->addWidget(Splitter1);

  Panel2 = new QFrame(Splitter1);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel2->setLineWidth(1);
  Panel2->setMinimumWidth(30);
  auto* panel2Layout = new TAnchorLayout(Panel2, {201, 513});

  edFastSearch = new QLineEdit(Panel2);
  edFastSearch->setObjectName(QStringLiteral("edFastSearch"));
  connect(edFastSearch, &QLineEdit::textChanged, this,
          [this] { RunHandler([this] { edFastSearchChange(); }); });
  panel2Layout->Place(edFastSearch, {2, 1, 197, 21}, akLeft | akTop | akRight);

  for (int tree = 0; tree < 2; ++tree) {
    FTreeViews[tree] = CreateTreeView(tree);
    panel2Layout->Place(FTreeViews[tree], {3, 24, 196, 488}, akLeft | akTop | akRight | akBottom);
  }
  TreeView1 = FTreeViews[1];  // so that FollowShownTree shows the first one
  FollowShownTree();
  FTips = new TDefinitionTips(this);
  connect(FTips, &TDefinitionTips::Ready, this, [this] {
    RunHandler([this] {
      if (FTipWanted.isValid())
        ShowNodeTip(FTipWanted, FTipWantedAt);
    });
  });

  // The editor over the "where used" panel, which stays hidden until a search.
  Splitter2 = new QSplitter(Qt::Vertical, Splitter1);
  Splitter2->setObjectName(QStringLiteral("Splitter2"));
  Splitter2->setHandleWidth(3);
  Memo1 = new TCodeEditor(Splitter2);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setWordWrapMode(QTextOption::NoWrap);
  Memo1->setTabChangesFocus(true);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FEditor = std::make_unique<TEditorDocument>(Memo1);
  FEditor->SetAskSaveAsUtf8([this] {
    THoldCalls hold(*FSync);
    return AskSaveAsUtf8(this, AnsiCodePageName());
  });
  UsesPanel1 = new TUsesPanel(Splitter2);
  UsesPanel1->hide();
  UsesPanel1->OnOpen = [this](const TFileRecord& record, int line) {
    RunHandler([&] {
      if (!FBusy)
        OpenUse(record, line);
    });
  };
  Splitter2->addWidget(Memo1);
  Splitter2->addWidget(UsesPanel1);
  Splitter2->setStretchFactor(0, 3);
  Splitter2->setStretchFactor(1, 1);

  Splitter1->addWidget(Panel2);
  Splitter1->addWidget(Splitter2);
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({201, 525});

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(true);
  layout->Place(StatusBar1, {0, 587, 733, 19}, akLeft | akRight | akBottom);
  lbSkipped = new QLabel(StatusBar1);
  lbSkipped->setObjectName(QStringLiteral("lbSkipped"));
  StatusBar1->addPermanentWidget(lbSkipped);
  lbSkipped->hide();
  lbClashes = new QLabel(StatusBar1);
  lbClashes->setObjectName(QStringLiteral("lbClashes"));
  StatusBar1->addPermanentWidget(lbClashes);
  lbClashes->hide();

  // The encoding field: a flat button whose menu reopens the file in another encoding.
  EncodingMenu = new QMenu(QStringLiteral("Открыть в кодировке"), this);
  EncodingMenu->setObjectName(QStringLiteral("EncodingMenu"));
  acReopenAnsi = EncodingMenu->addAction(AnsiCodePageName());
  acReopenAnsi->setObjectName(QStringLiteral("acReopenAnsi"));
  acReopenUtf8 = EncodingMenu->addAction(QStringLiteral("UTF-8"));
  acReopenUtf8->setObjectName(QStringLiteral("acReopenUtf8"));
  connect(acReopenAnsi, &QAction::triggered, this,
          [this] { RunHandler([this] { ReopenInEncoding(TEncoding::Ansi); }); });
  connect(acReopenUtf8, &QAction::triggered, this,
          [this] { RunHandler([this] { ReopenInEncoding(TEncoding::Utf8); }); });
  StatusEncoding = new QToolButton(StatusBar1);
  StatusEncoding->setObjectName(QStringLiteral("StatusEncoding"));
  StatusEncoding->setAutoRaise(true);
  StatusEncoding->setFocusPolicy(Qt::NoFocus);  // not in the tab order, as the status line
  StatusEncoding->setToolButtonStyle(Qt::ToolButtonTextOnly);
  StatusEncoding->setPopupMode(QToolButton::InstantPopup);
  StatusEncoding->setMenu(EncodingMenu);
  StatusEncoding->setToolTip(QStringLiteral("Кодировка файла"));
  StatusBar1->addPermanentWidget(StatusEncoding);
  // Beside the counts, which stay the status line's own text.
  lbNote = new QLabel(StatusBar1);
  lbNote->setObjectName(QStringLiteral("lbNote"));
  StatusBar1->addPermanentWidget(lbNote);
  FNoteTimer.setSingleShot(true);
  FNoteTimer.setInterval(5000);
  connect(&FNoteTimer, &QTimer::timeout, lbNote, &QLabel::clear);

  for (QWidget* w : {static_cast<QWidget*>(ToolBar1), static_cast<QWidget*>(StatusBar1)})
    w->setFocusPolicy(Qt::NoFocus);
  setTabOrder(edPath, Button1);
  setTabOrder(Button1, FTreeViews[0]);
  setTabOrder(FTreeViews[0], FTreeViews[1]);  // the hidden one takes no focus
  setTabOrder(FTreeViews[1], edFastSearch);
  setTabOrder(edFastSearch, Memo1);
  setTabOrder(Memo1, edPath);
  edPath->setFocus();
}

void TForm1::CreateActions() {
  ActionList1 = new QObject(this);
  ActionList1->setObjectName(QStringLiteral("ActionList1"));
  auto make = [this](const char* name, const QString& caption, QKeySequence shortcut, int tag,
                     const QString& category) {
    auto* action = new QAction(caption, ActionList1);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setData(tag);
    action->setProperty("Category", category);
    addAction(action);
    return action;
  };
  acScan = make("acScan", QStringLiteral("Сканировать"), QKeySequence(Qt::CTRL | Qt::Key_R), 0, {});
  acSave = make("acSave", QStringLiteral("Сохранить"), QKeySequence(Qt::CTRL | Qt::Key_S), 0, {});
  acCancel = make("acCancel", QStringLiteral("Отменить"), {}, 0, {});
  acFunc = make("acFunc", QStringLiteral("По функциям"), {}, 1, QStringLiteral("show"));
  acFiles = make("acFiles", QStringLiteral("По файлам"), {}, 0, QStringLiteral("show"));
  acExit = make("acExit", QStringLiteral("Выход"), {}, 0, {});
  acSubfolders = make("acSubfolders", QStringLiteral("Со вложенными папками"), {}, 0, {});
  acSubfolders->setCheckable(true);
  acNextClash = make("acNextClash", QStringLiteral("Следующий повтор"), QKeySequence(Qt::Key_F8), 0, {});
  acUses = make("acUses", QStringLiteral("Где используется"), QKeySequence(Qt::SHIFT | Qt::Key_F12), 0, {});
  // The tree's (CreateTreeView) and the editor's context menus offer it.
  Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Memo1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The caret goes where the user clicked, unless text is selected.
    if (!Memo1->textCursor().hasSelection())
      Memo1->setTextCursor(Memo1->cursorForPosition(at));
    std::unique_ptr<QMenu> menu(Memo1->createStandardContextMenu(at));
    menu->addSeparator();
    menu->addAction(acGoToDefinition);
    menu->addAction(acBack);
    QAction* uses = menu->addAction(acUses->text());
    uses->setShortcut(acUses->shortcut());
    menu->addMenu(EncodingMenu);
    if (menu->exec(Memo1->viewport()->mapToGlobal(at)) == uses)
      RunHandler([this] {
        if (!FBusy)
          FindUsesOf(EditorSymbol());
      });
  });

  // The code's commands: F12 works in the editor, Alt+Left anywhere in the window.
  acGoToDefinition = new QAction(QStringLiteral("Перейти к определению"), ActionList1);
  acGoToDefinition->setObjectName(QStringLiteral("acGoToDefinition"));
  acGoToDefinition->setShortcut(QKeySequence(Qt::Key_F12));
  acGoToDefinition->setShortcutContext(Qt::WidgetShortcut);
  Memo1->addAction(acGoToDefinition);
  acBack = make("acBack", QStringLiteral("Назад"), QKeySequence(Qt::ALT | Qt::Key_Left), 0, {});
  Memo1->SetMenuActions({acGoToDefinition, acBack});
  connect(acGoToDefinition, &QAction::triggered, this, [this] { ExecuteAction(acGoToDefinition); });
  connect(acBack, &QAction::triggered, this, [this] { ExecuteAction(acBack); });
  connect(Memo1, &TCodeEditor::DefinitionWanted, this,
          [this](const QString& name) { RunHandler([&] { Memo1DefinitionWanted(name); }); });

  ViewGroup = new QActionGroup(this);
  ViewGroup->setExclusive(true);
  for (QAction* view : {acFunc, acFiles}) {
    view->setCheckable(true);
    ViewGroup->addAction(view);
  }
  acFunc->setChecked(true);

  connect(acScan, &QAction::triggered, this, [this] { ExecuteAction(acScan); });
  connect(acSave, &QAction::triggered, this, [this] { ExecuteAction(acSave); });
  connect(acCancel, &QAction::triggered, this, [this] { ExecuteAction(acCancel); });
  connect(acFunc, &QAction::triggered, this, [this] { ExecuteAction(acFunc); });
  connect(acFiles, &QAction::triggered, this, [this] { ExecuteAction(acFiles); });
  connect(acExit, &QAction::triggered, this, [this] { ExecuteAction(acExit); });
  connect(acUses, &QAction::triggered, this, [this] { ExecuteAction(acUses); });
  connect(acNextClash, &QAction::triggered, this, [this] { ExecuteAction(acNextClash); });

  auto button = [this](QAction* action, const char* name) {
    ToolBar1->addAction(action);
    auto* b = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(action));
    b->setObjectName(QLatin1String(name));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    if (action != acFunc)
      b->setMinimumSize(80, 19);
    return b;
  };
  auto separator = [this](const char* name) {
    QWidget* s = ToolBar1->widgetForAction(ToolBar1->addSeparator());
    s->setObjectName(QLatin1String(name));
    s->setFixedWidth(8);
    return s;
  };
  ToolButton1 = button(acScan, "ToolButton1");
  ToolButton2 = button(acSave, "ToolButton2");
  ToolButton3 = button(acCancel, "ToolButton3");
  ToolButton4 = separator("ToolButton4");
  ToolButton5 = button(acFunc, "ToolButton5");
  ToolButton6 = button(acFiles, "ToolButton6");
  ToolButton9 = button(acSubfolders, "ToolButton9");
  ToolButton7 = separator("ToolButton7");
  ToolButton8 = button(acExit, "ToolButton8");

  // The enabling rules run whenever the application is about to wait for events.
  connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
          [this] { RunHandler([this] { UpdateActions(); }); });
  UpdateActions();
}

void TForm1::FormCreate() {
  FFileList = std::make_unique<TFileList>();
  FByFunctions = true;
  FSync = TSynchronizer::Create();
  FCounter = std::make_unique<TFuncCounter>(
      FSync, [this](const QString& text) { ShowCounts(text); },
      [this](long long clashes) { ShowClashes(clashes); });
  FSavedViewLayout.setSingleShot(true);
  FSavedViewLayout.setInterval(1000);
  connect(&FSavedViewLayout, &QTimer::timeout, this, [this] {
    const int tree = std::exchange(FSavedViewToLayOut, -1);
    if (tree >= 0 && FOtherView == &FViews.Tree(tree))
      FTreeViews[tree]->doItemsLayout();
  });
}

void TForm1::ApplyCodePageSetting() {
  // An unknown or multi-byte code page leaves Windows-1251.
  const QString value = QString::fromStdString(
      ReadProfileString(FOptions.ConfigFile, kSettingsSection, kCodePageKey, "1251"));
  bool ok = false;
  const unsigned codePage = value.trimmed().toUInt(&ok);
  SetAnsiCodePage(ok ? codePage : 1251);
}

void TForm1::FormShow() {
  // A settings file that cannot be read gives the default.
  const std::string path =
      ReadProfileString(FOptions.ConfigFile, kSettingsSection, kLastPathKey, FOptions.ExeFolder);
  edPath->setText(PathToText(path));
  // As the Windows profile functions read a number: its leading digits.
  const std::string subfolders =
      ReadProfileString(FOptions.ConfigFile, kSettingsSection, kSubfoldersKey, "0");
  FSubfoldersAtStart = QString::fromStdString(subfolders).toInt() != 0;
  acSubfolders->setChecked(FSubfoldersAtStart);
}

void TForm1::FormDestroy() {
  StopWatcher();
  if (FCounter)
    FCounter->WaitForJobs(true);
  if (FSync)
    FSync->Close();
  FFileList.reset();
  FViews.DropOtherView();
  const std::string path = PathText();
  if (DirectoryExists(path))
    WriteProfileString(FOptions.ConfigFile, kSettingsSection, kLastPathKey, path);
  if (acSubfolders->isChecked() != FSubfoldersAtStart)
    WriteProfileString(FOptions.ConfigFile, kSettingsSection, kSubfoldersKey,
                       acSubfolders->isChecked() ? "1" : "0");
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!FShown) {
    FShown = true;
    // The window first appears in the middle of its screen.
    if (const QScreen* screen = this->screen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
    RunHandler([this] { FormShow(); });
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  // Closing from the frame asks the same question as the Exit command.
  bool close = FExitApproved;
  if (!close && !FBusy)
    RunHandler([&] { close = CloseCurrentFile(); });
  if (close)
    event->accept();
  else
    event->ignore();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (TreeView1 && watched == TreeView1->viewport()) {
    if (event->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(event);
      RunHandler([&] { TreeView1ToolTip(help->pos(), help->globalPos()); });
      return true;
    }
    if (event->type() == QEvent::Leave)
      FTipWanted = QPersistentModelIndex();
    return QWidget::eventFilter(watched, event);
  }
  if (watched == edPath && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const bool enter = keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter;
    if (enter && event->type() == QEvent::KeyPress) {
      int key = '\r';
      RunHandler([&] { edPathKeyPress(key); });
      return key == 0;
    }
    if (enter && !keyEvent->isAutoRepeat()) {
      RunHandler([this] { edPathKeyUp(Qt::Key_Return); });
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::edPathKeyPress(int& key) {
  if (key == '\r')
    key = 0;
}

void TForm1::edPathKeyUp(int key) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter)
    ExecuteAction(acScan);
}

void TForm1::Button1Click() { ChooseFolder(); }

void TForm1::ChooseFolder() {
  std::optional<QString> folder;
  {
    THoldCalls hold(*FSync);
    folder = BrowseForFolder(this, QStringLiteral("Папка с файлами *.lsp"));
  }
  if (folder)
    edPath->setText(*folder);
}

void TForm1::edFastSearchChange() { QuickSearch(); }

void TForm1::QuickSearch() {
  const QString typed = edFastSearch->text();
  const std::string wanted = QStringToName(typed);
  if (wanted.empty())
    return;
  for (int i = 0; i < FTree->RootCount(); ++i) {
    TTreeNode* root = FTree->Root(i);
    bool matches;
    if (root->IsFileName) {
      // File names are compared as the tree shows them.
      const QString title = NodeText(*root);
      matches = title.size() >= typed.size() && CompareUnicodeTextCI(title.left(typed.size()), typed) == 0;
    } else {
      matches = root->Text.size() >= wanted.size() &&
                CompareTextCI(std::string_view(root->Text).substr(0, wanted.size()), wanted) == 0;
    }
    if (matches) {
      TreeView1->scrollTo(FTreeModel->IndexOf(root), QAbstractItemView::PositionAtTop);
      Select(root);
      return;
    }
  }
}

std::string TForm1::PathText() const { return QStringToPath(edPath->text()); }

void TForm1::acScanUpdate() { acScan->setEnabled(DirectoryExists(PathText())); }
void TForm1::acSaveUpdate() { acSave->setEnabled(FEditor->IsModified()); }
void TForm1::acCancelUpdate() { acCancel->setEnabled(FEditor->IsModified()); }

void TForm1::acBackUpdate() { acBack->setEnabled(!FBackPlaces.empty()); }

void TForm1::UpdateActions() {
  acScanUpdate();
  acSaveUpdate();
  acCancelUpdate();
  ShowEncoding();
  acBackUpdate();
}

void TForm1::ShowEncoding() {
  const bool holds = FEditor->HoldsFile();
  const QString text = holds ? EncodingName(FEditor->Encoding()) : QString();
  if (StatusEncoding->text() != text)
    StatusEncoding->setText(text);
  StatusEncoding->setVisible(holds);
  acReopenAnsi->setEnabled(holds);
  acReopenUtf8->setEnabled(holds);
}

void TForm1::ReopenInEncoding(TEncoding encoding) {
  if (FBusy || !FEditor->HoldsFile())
    return;
  if (FEditor->IsModified()) {
    TSaveAnswer answer;
    {
      THoldCalls hold(*FSync);
      answer = AskSaveChanges(this);
    }
    if (answer == TSaveAnswer::Cancel)
      return;
    if (answer == TSaveAnswer::Yes)
      FEditor->SaveCurrentFile();
  }
  if (!FEditor->ReopenAs(encoding)) {
    THoldCalls hold(*FSync);
    ShowMessage(this, QStringLiteral("Файл нельзя прочитать в кодировке ") + EncodingName(encoding) +
                          QStringLiteral(": в нём есть байты, которых в ней нет."));
  }
  ShowEncoding();
}

void TForm1::ExecuteAction(QAction* action) {
  RunHandler([&] {
    UpdateActions();
    if (!action->isEnabled() || FBusy)
      return;
    if (action == acScan)
      Button2Click();
    else if (action == acSave)
      acSaveExecute();
    else if (action == acCancel)
      acCancelExecute();
    else if (action == acFunc || action == acFiles)
      acFilesExecute(action);
    else if (action == acExit)
      acExitExecute();
    else if (action == acUses)
      acUsesExecute();
    else if (action == acNextClash)
      acNextClashExecute();
    else if (action == acGoToDefinition)
      acGoToDefinitionExecute();
    else if (action == acBack)
      acBackExecute();
  });
}

void TForm1::Button2Click() { ScanFolder(); }

void TForm1::ScanFolder() {
  const std::string path = PathText();
  if (!DirectoryExists(path)) {
    THoldCalls hold(*FSync);
    ShowMessage(this, QStringLiteral("Такой директории не существет\r\n") + edPath->text());
    return;
  }
  SetBusy(true);
  TAtExit leaveBusy([this] { SetBusy(false); });
  if (!ClearAll())
    return;
  // Also when a file that cannot be read ends the scan.
  TAtExit showSkipped([this] { ShowSkippedFolders(); });
  FTips->Clear();
  // The tree is filled as the files join the list, while later ones are
  // still being read (inside the busy state's batch); it is sorted once all
  // have joined.
  try {
    TViewFiller filler(*FTree, FByFunctions, [this] { ProcessEvents(); });
    // The names' key hashes are made on the reading threads, as each file is
    // read: the by-functions view and the count of clashes need them.
    FillFileList(
        *FFileList, path, [this] { ProcessEvents(); }, acSubfolders->isChecked(),
        [](const std::string& file, const TProcessEvents& events) {
          TFileScan scan = ScanFile(file, events);
          AddKeyHashesCI(scan.Names);
          return scan;
        },
        [&filler](const TFileRecord& record) { filler.Add(record); });
  } catch (const EFolderError&) {
    // Nothing could be listed: the status line shows the counts of the empty
    // tree rather than those of the folder scanned before.
    StartCountJob();
    throw;
  } catch (...) {
    // The nodes filled so far stand for files that the list may no longer hold.
    FTree->Clear();
    throw;
  }
  FTree->SortAll();
  StartCountJob();
}

bool TForm1::ClearAll() {
  if (!CloseCurrentFile())
    return false;
  // The old nodes and entries are freed on a pool thread; records that the
  // editor still refers to stay alive through their shared references.
  auto oldTree = std::make_shared<TTree>();
  FTree->Swap(*oldTree);
  ReleaseInBackground(std::move(oldTree));
  ReleaseInBackground(std::shared_ptr<TTree>(FViews.DropOtherView()));
  ReleaseInBackground(std::make_shared<TFileList>(std::move(*FFileList)));
  FFileList->Clear();
  FCounter->ForgetKept();
  return true;
}

void TForm1::SetBusy(bool value) {
  // Disabling the window takes the keyboard from its control, and where it
  // lands when the window comes back differs between systems: it goes back
  // to the control that had it.
  if (value && !FBusy)
    FFocusBeforeBusy = focusWidget();
  FBusy = value;
  ToolBar1->setEnabled(!value);
  setEnabled(!value);
  if (value) {
    StopWatcher();
    QCoreApplication::processEvents();
    // A switch may show the other tree before the busy state ends: the batch
    // ends on the tree it began on.
    FBusyTrees.push_back(FTree);
    FTree->BeginUpdate();
  } else {
    FTree->SortAll();
    if (!FBusyTrees.empty()) {
      FBusyTrees.back()->EndUpdate();
      FBusyTrees.pop_back();
    }
    StartWatcher();
  }
  Form2->setVisible(value);
  if (value) {
    Form2->raise();
    Form2->repaint();
  } else if (isVisible()) {
    // The keyboard belongs to the main window again once the wait window has gone.
    activateWindow();
    if (FFocusBeforeBusy && FFocusBeforeBusy->isEnabled() && FFocusBeforeBusy->isVisible()) {
      // A tree view that gets the keyboard without a current node makes its
      // first node current, which would open a file nobody chose. Saying
      // that no node is current stops it; Down then goes to the first node.
      if (FFocusBeforeBusy == TreeView1 && !TreeView1->currentIndex().isValid())
        TreeView1->setCurrentIndex(QModelIndex());
      FFocusBeforeBusy->setFocus(Qt::OtherFocusReason);
    }
  }
  QCoreApplication::processEvents();
}

void TForm1::ProcessEvents() {
  // Often enough to keep the wait window painted, seldom enough to cost nothing.
  if (FEventsTimer.isValid() && FEventsTimer.elapsed() < 15)
    return;
  QCoreApplication::processEvents();
  FEventsTimer.start();
}

bool TForm1::BuildTree() {
  if (!CloseCurrentFile())
    return false;
  FTree->BeginUpdate();
  // The tree is sorted, leaves its batch and gets counted whatever happens while it is filled.
  TAtExit finish([this] {
    FTree->SortAll();
    FTree->EndUpdate();
    StartCountJob();
  });
  FillViewTree(*FTree, *FFileList, FByFunctions, [this] { ProcessEvents(); });
  return true;
}

void TForm1::FileChanged(const TFileRecord& record) {
  if (!record)
    return;
  // No events are processed here: no scan, switch or exit may start meanwhile.
  // The re-read replaces the names rather than changing them: the old ones stay as they were.
  const std::shared_ptr<const TNameList> before = record->NamesSnapshot();
  FTips->Forget(record);
  try {
    ReadFileFunctions(*record);
  } catch (...) {
    // The record has lost its names: the views and the counts follow it
    // before the failure ends the watcher.
    LayOutSavedViewLater(FViews.PatchFile(record, *before));
    StartCountJob();
    throw;
  }
  LayOutSavedViewLater(FViews.PatchFile(record, *before));
  StartCountJob();
}

void TForm1::FileAdded(const std::string& path) {
  if (FFileList->IndexOf(path) >= 0)
    return;
  // A file that cannot be read does not join the list; the failure ends the
  // watcher, as a failed re-read does, and the next one tries it again.
  const TFileRecord record = FFileList->NewRecord(path);
  ReadFileFunctions(*record);
  FFileList->Insert(record);
  LayOutSavedViewLater(FViews.AddFile(record));
  StartCountJob();
}

void TForm1::FileRemoved(const TFileRecord& record) {
  if (!record || !FFileList->Remove(record))
    return;
  FTips->Forget(record);
  LayOutSavedViewLater(FViews.RemoveFile(record));
  StartCountJob();
}

void TForm1::LayOutSavedViewLater(bool changed) {
  // A widget that is not shown does not lay out its rows by itself: the next
  // switch would. A switch shows it afresh all the same (FollowShownTree).
  if (changed && FOtherView) {
    FSavedViewToLayOut = FOtherView == &FViews.Tree(0) ? 0 : 1;
    FSavedViewLayout.start();
  }
}

void TForm1::StopWatcher() {
  if (FChangeThread) {
    FChangeThread->Stop();
    FChangeThread.reset();
  }
}

void TForm1::StartWatcher() {
  FChangeThread = std::make_unique<TChangeThread>(
      *FFileList, PathText(), FSync, [this](const TFileRecord& record) { FileChanged(record); },
      [this](const std::string& path) { FileAdded(path); },
      [this](const TFileRecord& record) { FileRemoved(record); });
}

void TForm1::SyncViewButtons() {
  (FByFunctions ? acFunc : acFiles)->setChecked(true);
}

TTreeNode* TForm1::Selected() const { return FTreeModel->Node(TreeView1->currentIndex()); }

void TForm1::Select(TTreeNode* node) { TreeView1->setCurrentIndex(FTreeModel->IndexOf(node)); }

void TForm1::TreeView1Change(TTreeNode* node) { OpenDefinition(node); }

void TForm1::OpenDefinition(TTreeNode* node) {
  if (!node || !node->Record || FBusy)
    return;
  // Only a deletion moves the selection without asking first (every other move
  // has settled the question); modified text is then kept, not replaced.
  if (FEditor->IsModified())
    return;
  const TFileRecord record = node->Record;
  const std::string text = FEditor->LoadFile(record->FileName);
  FEditor->SetCurrentFile(record);
  const std::string name = (FByFunctions && node->Parent() ? node->Parent()->Text : node->Text).str();
  static constexpr std::string_view kWord = "(defun ";
  for (size_t from = 0;;) {
    const size_t at = text.find(kWord, from);
    if (at == std::string::npos)
      break;
    const size_t s = at + kWord.size();
    const size_t paren = text.find('(', s);
    if (paren == std::string::npos)
      break;
    const std::string_view found = TrimControl(std::string_view(text).substr(s, paren - s));
    if (CompareTextCI(NameFromFile(found, FEditor->Encoding()), name) == 0) {
      ScrollToDefinition(text, s + 1);
      break;
    }
    from = s;
  }
  setWindowTitle(QStringLiteral("Kelmora -") + PathToText(record->FileName));
}

int TForm1::FontHeight() const {
  // The character height in pixels of the window's font (11 for 8 points at 96 dpi).
  const QFont& f = font();
  if (f.pixelSize() > 0)
    return f.pixelSize();
  return std::max(1, int(std::lround(f.pointSizeF() * logicalDpiY() / 72.0)));
}

void TForm1::ScrollToDefinition(const std::string& text, size_t s) {
  QTextCursor cursor = Memo1->textCursor();
  cursor.setPosition(0);
  Memo1->setTextCursor(cursor);
  Memo1->ensureCursorVisible();

  // Lines and characters count from 0, a CR LF as two characters.
  const size_t upTo = std::min(s, text.size());
  long long line = 0;
  for (size_t i = 0; i < upTo; ++i)
    if (text[i] == '\n')
      ++line;
  const long long visible = Memo1->viewport()->height() / (FontHeight() + 3);
  const long long count = Memo1->document()->blockCount();
  long long target = line + visible;
  if (target > count)
    target = count - visible + 5;
  if (target >= 0 && target < count) {
    cursor.setPosition(Memo1->document()->findBlockByNumber(int(target)).position());
    Memo1->setTextCursor(cursor);
  }
  Memo1->ensureCursorVisible();
}

void TForm1::acFilesExecute(QAction* sender) { ShowView(sender->data().toInt() == 1); }

void TForm1::ShowView(bool byFunctions) {
  TAtExit syncButtons([this] { SyncViewButtons(); });
  if (byFunctions == FByFunctions)
    return;
  SetBusy(true);
  TAtExit leaveBusy([this] { SetBusy(false); });
  // An exchange with the saved tree asks nothing and leaves the editor its
  // file and its edits. The first switch after a scan asks the save question
  // first: Cancel, or a save that fails, leaves everything as it was.
  TAtExit follow([this] { FollowShownTree(); });
  FViews.Switch(
      byFunctions, [this] { return CloseCurrentFile(); }, [this](TTree&) { BuildTree(); });
}

bool TForm1::CloseCurrentFile() {
  return FEditor->CloseCurrentFile([this] {
    THoldCalls hold(*FSync);
    return AskSaveChanges(this);
  });
}

void TForm1::SaveCurrentFile() { FEditor->SaveCurrentFile(); }

void TForm1::acSaveExecute() { SaveCurrentFile(); }

void TForm1::acCancelExecute() { RevertCurrentFile(); }

void TForm1::RevertCurrentFile() {
  // The editor's own file, not the selected node's: a live patch may have
  // moved the selection to a node of another file while the text was kept.
  const TFileRecord record = FEditor->CurrentFile();
  if (!record)
    return;
  FEditor->LoadFile(record->FileName);
  FEditor->SetModified(false);
}

bool TForm1::TreeView1Changing() {
  if (!FEditor->IsModified())
    return true;
  // A save that fails keeps the selection where it is, and the text with it.
  bool allow = false;
  RunHandler([&] { allow = CloseCurrentFile(); });
  return allow;
}

TFileRecord TForm1::SelectedRecord() const {
  const QModelIndex current = TreeView1->currentIndex();
  return current.isValid() ? current.data(kRecordRole).value<TFileRecord>() : nullptr;
}

void TForm1::acExitExecute() {
  if (CloseCurrentFile()) {
    FExitApproved = true;
    close();
  }
}

std::string TForm1::SelectedFunctionName() const {
  const TTreeNode* node = Selected();
  if (!node)
    return {};
  if (FByFunctions)
    return (node->Parent() ? node->Parent()->Text : node->Text).str();
  return node->Parent() ? node->Text.str() : std::string();
}

std::string TForm1::EditorSymbol() const {
  const QTextCursor cursor = Memo1->textCursor();
  // The symbol's bytes in the program's UTF-8 form; the caret's place counted in those bytes.
  const QString line = cursor.block().text();
  return SymbolAt(QStringToName(line), size_t(QStringToName(line.left(cursor.positionInBlock())).size()));
}

void TForm1::acUsesExecute() {
  FindUsesOf(Memo1->hasFocus() ? EditorSymbol() : SelectedFunctionName());
}

void TForm1::acNextClashExecute() {
  TTreeNode* next = NextClash(*FTree, Selected());
  if (!next)
    return;
  TreeView1->scrollTo(FTreeModel->IndexOf(next));
  // Through the save question, as any move of the selection.
  Select(next);
}

void TForm1::FindUsesOf(const std::string& name) {
  if (name.empty())
    return;
  std::vector<TUsesPanel::TFile> files;
  files.reserve(size_t(FFileList->Count()));
  for (const auto& entry : FFileList->Entries())
    files.push_back({entry.Record, RecordFileName(entry.Record)});
  UsesPanel1->Search(std::move(files), name);
}

void TForm1::OpenUse(const TFileRecord& record, int line) {
  if (FEditor->IsModified() && !CloseCurrentFile())
    return;
  FEditor->LoadFile(record->FileName);
  FEditor->SetCurrentFile(record);
  // Every line end is CR LF in the editor, so line L is block L - 1.
  const QTextBlock block = Memo1->document()->findBlockByNumber(line - 1);
  if (block.isValid()) {
    QTextCursor cursor = Memo1->textCursor();
    cursor.setPosition(block.position());
    Memo1->setTextCursor(cursor);
    Memo1->centerCursor();
  }
  setWindowTitle(QStringLiteral("Kelmora -") + PathToText(record->FileName));
}

void TForm1::acGoToDefinitionExecute() { GoToDefinition(Memo1->NameAtCaret()); }

void TForm1::Memo1DefinitionWanted(const QString& name) {
  if (!FBusy)
    GoToDefinition(name);
}

void TForm1::acBackExecute() { GoBack(); }

TTreeNode* TForm1::DefinitionNode(const QString& name) const {
  auto named = [&](const TTreeNode* node) { return CompareUnicodeTextCI(NodeText(*node), name) == 0; };
  if (FByFunctions) {
    for (int i = 0; i < FTree->RootCount(); ++i)
      if (named(FTree->Root(i)))
        return FTree->Root(i);
    return nullptr;
  }
  TTreeNode* first = nullptr;
  const TFileRecord& shown = FEditor->CurrentFile();
  for (int i = 0; i < FTree->RootCount(); ++i) {
    TTreeNode* file = FTree->Root(i);
    for (int j = 0; j < file->Count(); ++j) {
      TTreeNode* node = file->Child(j);
      if (!named(node))
        continue;
      if (shown && node->Record == shown)
        return node;
      if (!first)
        first = node;
      break;
    }
  }
  return first;
}

void TForm1::GoToDefinition(const QString& name) {
  if (name.isEmpty())
    return;
  TTreeNode* node = DefinitionNode(name);
  if (!node) {
    ShowNote(QStringLiteral("Нет определения: ") + name);
    return;
  }
  lbNote->clear();
  const TPlace here{FEditor->CurrentFile(), Memo1->textCursor().blockNumber()};
  const QModelIndex index = FTreeModel->IndexOf(node);
  TreeView1->scrollTo(index);
  if (node == Selected()) {
    // The selection does not move, so it opens the definition itself, after
    // the same question a move would ask.
    if (FEditor->IsModified() && !CloseCurrentFile())
      return;
    OpenDefinition(node);
  } else {
    Select(node);
    if (Selected() != node)
      return;  // the save question was cancelled
  }
  if (node->HasChildren())
    TreeView1->expand(index);
  if (here.Record)
    FBackPlaces.push_back(here);
}

void TForm1::GoBack() {
  if (FBackPlaces.empty())
    return;
  const TPlace place = FBackPlaces.back();
  const bool shown = FEditor->CurrentFile() == place.Record && !Memo1->document()->isEmpty();
  if (!shown) {
    if (!CloseCurrentFile())
      return;
    FEditor->LoadFile(place.Record->FileName);
    FEditor->SetCurrentFile(place.Record);
    setWindowTitle(QStringLiteral("Kelmora -") + PathToText(place.Record->FileName));
  }
  FBackPlaces.pop_back();
  const QTextBlock line = Memo1->document()->findBlockByNumber(place.Line);
  QTextCursor cursor = Memo1->textCursor();
  cursor.setPosition(line.isValid() ? line.position() : 0);
  Memo1->setTextCursor(cursor);
  Memo1->centerCursor();
}

void TForm1::TreeView1ToolTip(const QPoint& pos, const QPoint& globalPos) {
  ShowNodeTip(TreeView1->indexAt(pos), globalPos);
}

void TForm1::ShowNodeTip(QPersistentModelIndex index, QPoint globalPos) {
  FTipWanted = QPersistentModelIndex();
  const TTreeNode* node = FTreeModel->Node(index);
  // Nodes that stand for one definition: by functions a root with one file or
  // a file under a root; by files a function under its file.
  const bool definition = node && node->Record && (FByFunctions || node->Parent());
  if (!definition) {
    QToolTip::hideText();
    return;
  }
  const QString name = NodeText(FByFunctions && node->Parent() ? *node->Parent() : *node);
  const std::optional<QString> tip = FTips->Tip(node->Record, name);
  if (!tip) {
    FTipWanted = index;
    FTipWantedAt = globalPos;
    return;
  }
  // The tip goes when the mouse leaves the node.
  QToolTip::showText(globalPos, Qt::convertFromPlainText(*tip, Qt::WhiteSpacePre), TreeView1->viewport(),
                     TreeView1->visualRect(index));
}

void TForm1::ShowNote(const QString& text) {
  lbNote->setText(text);
  FNoteTimer.start();
}

void TForm1::StartCountJob() { FCounter->Start(*FFileList); }

void TForm1::ShowCounts(const QString& text) { StatusBar1->showMessage(text); }

void TForm1::ShowClashes(long long clashes) {
  // Out of the way while there is none.
  lbClashes->setText(QStringLiteral("Повторов: %1").arg(clashes));
  lbClashes->setToolTip(QStringLiteral("Имён, определённых в нескольких файлах (F8 - следующее)"));
  lbClashes->setVisible(clashes > 0);
}

void TForm1::ShowSkippedFolders() {
  const std::vector<TSkippedFolder>& skipped = FFileList->Skipped();
  QStringList lines;
  for (const TSkippedFolder& folder : skipped)
    lines << QStringLiteral("Не удалось прочитать папку ") + PathToText(folder.Folder);
  lbSkipped->setText(skipped.empty() ? QString()
                                     : QStringLiteral("Пропущено папок: %1").arg(skipped.size()));
  lbSkipped->setToolTip(lines.join(QLatin1Char('\n')));
  lbSkipped->setVisible(!skipped.empty());
}

}  // namespace kelmora
