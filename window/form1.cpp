#include "window/form1.h"

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "window/anchorlayout.h"
#include "window/application.h"
#include "window/codeeditor.h"
#include "window/dialogs.h"
#include "window/functionfinder.h"
#include "window/windowstate.h"
#include "window/encodingfield.h"
#include "window/form2.h"
#include "window/treeselection.h"
#include "source/definitionplace.h"
#include "source/knownnames.h"
#include "source/localsedit.h"
#include "window/usespanel.h"
#include "window/clashmarks.h"
#include "tree/clashes.h"
#include "source/uses.h"
#include "tree/buildtree.h"
#include "tree/definitionnode.h"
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
#include <QMimeData>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QUrl>
#include <QStyle>
#include <QGuiApplication>
#include <QTextBlock>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace kelmora {
namespace {

const char* const kSettingsSection = "Config";
const char* const kLastPathKey = "LastPath";
const char* const kSubfoldersKey = "Subfolders";
// 0: the last folder is not scanned at start.
const char* const kScanOnStartKey = "ScanOnStart";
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
  // A folder dropped on the window is scanned.
  setAcceptDrops(true);
  setAutoFillBackground(true);
  ApplyCodePageSetting();
  CreateControls();
  CreateActions();
  FormCreate();
  // The first size, wider where this system's font needs it for the whole
  // bar, up to nine tenths of the screen's width (the rest is for the frame
  // and the desktop around it). A window made narrower squeezes the buttons
  // down to 80 each; none goes behind the bar's arrow.
  QSize first = kClientSize;
  first.setWidth(std::max(first.width(), ToolBar1->sizeHint().width()));
  if (const QScreen* screen = this->screen())
    first.setWidth(std::max(kClientSize.width(), std::min(first.width(), screen->availableGeometry().width() * 9 / 10)));
  resize(first);
}

TForm1::~TForm1() {
  SetFailureReporter({});
  RunQuietly([this] { FormDestroy(); });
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
    // The selected node stays clearly marked while the keyboard is elsewhere
    // (F8 and F12 move it from there): in a paler shade of the highlight.
    QPalette palette = view->palette();
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     QColor((highlight.red() + base.red()) / 2, (highlight.green() + base.green()) / 2,
                            (highlight.blue() + base.blue()) / 2));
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
    // The selected definition's, wherever the keyboard is.
    QAction* needs = menu.addAction(acNeeds->text());
    menu.addAction(acNextClash);
    if (menu.exec(view->viewport()->mapToGlobal(at)) == needs)
      RunHandler([this] {
        if (!FBusy)
          ShowNeedsOf(SelectedFunctionName());
      });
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

  Label1 = new QLabel(tr("Путь к папке с lsp-файлами"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  // The label sizes itself to its caption, whatever the font the system substitutes.
  layout->Place(Label1,
                {8, 32, std::max(140, Label1->sizeHint().width()), std::max(13, Label1->sizeHint().height())},
                akLeft | akTop);

  edPath = new QLineEdit(this);
  edPath->setObjectName(QStringLiteral("edPath"));
  edPath->installEventFilter(this);
  // The folders scanned last, in a list that drops from the field's end.
  RecentMenu = new QMenu(tr("Недавние папки"), this);
  RecentMenu->setObjectName(QStringLiteral("RecentMenu"));
  acRecent = edPath->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
  acRecent->setObjectName(QStringLiteral("acRecent"));
  acRecent->setToolTip(tr("Недавние папки"));
  connect(acRecent, &QAction::triggered, this,
          [this] { RecentMenu->exec(edPath->mapToGlobal(edPath->rect().bottomLeft())); });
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
  edFastSearch->setPlaceholderText(tr("Переход по первым буквам имени"));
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
    RunQuietly([this] {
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
  // Tab types a tab; Ctrl+Tab and Ctrl+Shift+Tab move the keyboard on.
  Memo1->setTabChangesFocus(false);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FEditor = std::make_unique<TEditorDocument>(Memo1);
  FEditor->SetAskSaveAsUtf8([this]() -> std::optional<TEncoding> {
    THoldCalls hold(*FSync);
    // Whether the byte-order mark goes with it is remembered from the last time.
    const bool before = ReadProfileString(FOptions.ConfigFile, "Config", "Utf8Bom", "0") == "1";
    bool bom = before;
    if (!AskSaveAsUtf8(this, EncodingName(FEditor->Encoding()), bom))
      return std::nullopt;
    if (bom != before)
      WriteProfileString(FOptions.ConfigFile, "Config", "Utf8Bom", bom ? "1" : "0");
    return bom ? TEncoding::Utf8Bom : TEncoding::Utf8;
  });
  FEditor->SetAskOverwrite([this] {
    THoldCalls hold(*FSync);
    return AskOverwriteChangedFile(this);
  });
  FNavigator = std::make_unique<TNavigator>(
      Memo1, *FEditor,
      [this] {
        THoldCalls hold(*FSync);
        return AskSaveChanges(this);
      },
      [this](const TFileRecord&) { ShowFileState(); });
  UsesPanel1 = new TUsesPanel(Splitter2);
  UsesPanel1->hide();
  UsesPanel1->OnOpen = [this](const TFileRecord& record, int line) {
    RunHandler([&] {
      if (!FBusy)
        OpenUse(record, line);
    });
  };
  // The check's panel below it; both may be open at once.
  CheckPanel1 = new TCheckPanel(Splitter2);
  CheckPanel1->hide();
  CheckPanel1->OnOpen = [this](const TCheckPanel::TPlace& place) {
    RunHandler([&] {
      if (!FBusy)
        OpenUse(place.Record, place.Line);
    });
  };
  CheckPanel1->OnFix = [this](const TCheckPanel::TPlace& place) {
    RunHandler([&] {
      if (!FBusy)
        FixLocal(place);
    });
  };
  // What a function needs, below them.
  NeedsPanel1 = new TNeedsPanel(Splitter2);
  NeedsPanel1->hide();
  NeedsPanel1->OnOpen = [this](const TFileRecord& record, int line) {
    RunHandler([&] {
      if (!FBusy)
        OpenUse(record, line);
    });
  };
  Splitter2->addWidget(Memo1);
  Splitter2->addWidget(UsesPanel1);
  Splitter2->addWidget(CheckPanel1);
  Splitter2->addWidget(NeedsPanel1);
  Splitter2->setStretchFactor(0, 3);
  Splitter2->setStretchFactor(1, 1);
  Splitter2->setStretchFactor(2, 1);
  Splitter2->setStretchFactor(3, 1);
  // A panel open is never dragged shut to nothing: it is closed by its button.
  for (int panel = 1; panel < Splitter2->count(); ++panel)
    Splitter2->setCollapsible(panel, false);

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
  // A folder whose files all lie in subfolders says so, with the way to them.
  lbSubfoldersHint = new QLabel(StatusBar1);
  lbSubfoldersHint->setObjectName(QStringLiteral("lbSubfoldersHint"));
  lbSubfoldersHint->setText(tr("Файлы .lsp есть только во вложенных папках. "
                                "<a href=\"subfolders\">Искать во вложенных папках</a>"));
  lbSubfoldersHint->setTextFormat(Qt::RichText);
  connect(lbSubfoldersHint, &QLabel::linkActivated, this, [this] {
    acSubfolders->setChecked(true);
    ExecuteAction(acScan);
  });
  StatusBar1->addPermanentWidget(lbSubfoldersHint);
  lbSubfoldersHint->hide();
  lbClashes = new QLabel(StatusBar1);
  lbClashes->setObjectName(QStringLiteral("lbClashes"));
  StatusBar1->addPermanentWidget(lbClashes);
  lbClashes->hide();
  lbFileState = new QLabel(StatusBar1);
  lbFileState->setObjectName(QStringLiteral("lbFileState"));
  StatusBar1->addPermanentWidget(lbFileState);
  lbFileState->hide();

  // The encoding field: a flat button whose menu reopens the file in another encoding.
  StatusEncoding = new TEncodingField(
      *FEditor,
      {[this] {
         THoldCalls hold(*FSync);
         return AskSaveChanges(this);
       },
       [this](const QString& text) {
         THoldCalls hold(*FSync);
         ShowMessage(this, text);
       },
       [this](unsigned current) {
         THoldCalls hold(*FSync);
         return AskOtherCodePage(this, current);
       }},
      StatusBar1);
  EncodingMenu = StatusEncoding->Menu();
  acReopenAnsi = StatusEncoding->ReopenAnsi();
  acReopenUtf8 = StatusEncoding->ReopenUtf8();
  connect(StatusEncoding, &TEncodingField::ReopenAsked, this,
          [this](TEncoding encoding) { RunHandler([this, encoding] { ReopenInEncoding(encoding); }); });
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
  acScan = make("acScan", tr("Сканировать"), QKeySequence(Qt::CTRL | Qt::Key_R), 0, {});
  acScan->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5)});
  acSave = make("acSave", tr("Сохранить"), QKeySequence(Qt::CTRL | Qt::Key_S), 0, {});
  acCancel = make("acCancel", tr("Отменить"), {}, 0, {});
  acFunc = make("acFunc", tr("По функциям"), QKeySequence(Qt::CTRL | Qt::Key_1), 1, QStringLiteral("show"));
  acFiles = make("acFiles", tr("По файлам"), QKeySequence(Qt::CTRL | Qt::Key_2), 0, QStringLiteral("show"));
  acExit = make("acExit", tr("Выход"), {}, 0, {});
  acSubfolders = make("acSubfolders", tr("Со вложенными папками"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), 0,
                      {});
  acSubfolders->setCheckable(true);
  acNextClash = make("acNextClash", tr("Следующий повтор"), QKeySequence(Qt::Key_F8), 0, {});
  acUses = make("acUses", tr("Где используется"), QKeySequence(Qt::SHIFT | Qt::Key_F12), 0, {});
  acCheck = make("acCheck", tr("Проверка"), QKeySequence(Qt::Key_F7), 0, {});
  acNeeds = make("acNeeds", tr("Что нужно для…"), {}, 0, {});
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
    QAction* needs = menu->addAction(acNeeds->text());
    menu->addMenu(EncodingMenu);
    QAction* chosen = menu->exec(Memo1->viewport()->mapToGlobal(at));
    if (chosen && (chosen == uses || chosen == needs))
      RunHandler([this, find = chosen == uses] {
        if (FBusy)
          return;
        if (find)
          FindUsesOf(EditorSymbol());
        else
          ShowNeedsOf(EditorSymbol());
      });
  });

  // The code's commands: F12 works in the editor, Alt+Left anywhere in the window.
  acGoToDefinition = new QAction(tr("Перейти к определению"), ActionList1);
  acGoToDefinition->setObjectName(QStringLiteral("acGoToDefinition"));
  acGoToDefinition->setShortcut(QKeySequence(Qt::Key_F12));
  acGoToDefinition->setShortcutContext(Qt::WidgetShortcut);
  Memo1->addAction(acGoToDefinition);
  acBack = make("acBack", tr("Назад"), QKeySequence(Qt::ALT | Qt::Key_Left), 0, {});
  acFindFunction = make("acFindFunction", tr("Найти функцию"), QKeySequence(Qt::CTRL | Qt::Key_T), 0, {});
  connect(acFindFunction, &QAction::triggered, this, [this] { ExecuteAction(acFindFunction); });
  FunctionFinder1 = new TFunctionFinder(this);
  FunctionFinder1->OnOpen = [this](const TFileRecord& record, const QString& name) {
    RunHandler([&] {
      if (!FBusy)
        OpenFoundDefinition(record, name, nullptr);
    });
  };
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
  // Turning subfolders on or off scans the folder scanned last again at once.
  connect(acSubfolders, &QAction::triggered, this, [this] {
    if (!FFileList->Folder().empty())
      QTimer::singleShot(0, this, [this] { ExecuteAction(acScan); });
  });
  connect(acUses, &QAction::triggered, this, [this] { ExecuteAction(acUses); });
  connect(acNextClash, &QAction::triggered, this, [this] { ExecuteAction(acNextClash); });
  connect(acCheck, &QAction::triggered, this, [this] { ExecuteAction(acCheck); });
  connect(acNeeds, &QAction::triggered, this, [this] { ExecuteAction(acNeeds); });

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
  // The code's commands, where they can be found without a context menu.
  CodeMenu = new QMenu(tr("Переход"), this);
  CodeMenu->setObjectName(QStringLiteral("CodeMenu"));
  CodeMenu->addAction(acFindFunction);
  CodeMenu->addAction(acGoToDefinition);
  CodeMenu->addAction(acBack);
  CodeMenu->addAction(acUses);
  CodeMenu->addAction(acNeeds);
  CodeMenu->addAction(acNextClash);
  // The bar has no room for a button of its own at the window's first size
  // on Windows: the check is here, and on F7.
  CodeMenu->addAction(acCheck);
  CodeMenu->addSeparator();
  CodeMenu->addMenu(EncodingMenu);
  ToolButton10 = new QToolButton(ToolBar1);
  ToolButton10->setObjectName(QStringLiteral("ToolButton10"));
  ToolButton10->setText(CodeMenu->title());
  ToolButton10->setMenu(CodeMenu);
  ToolButton10->setPopupMode(QToolButton::InstantPopup);
  ToolButton10->setAutoRaise(true);
  ToolButton10->setFocusPolicy(Qt::NoFocus);
  ToolButton10->setToolTip(tr("Переход к определению, назад, где используется, повторы, кодировка"));
  ToolBar1->addWidget(ToolButton10);
  ToolButton7 = separator("ToolButton7");
  ToolButton8 = button(acExit, "ToolButton8");
  // Every tooltip names the shortcuts of its command.
  for (QAction* action : {acScan, acSave, acCancel, acFunc, acFiles, acSubfolders, acCheck, acExit}) {
    QStringList keys;
    for (const QKeySequence& key : action->shortcuts())
      keys << key.toString(QKeySequence::NativeText);
    action->setToolTip(keys.isEmpty() ? action->text()
                                      : action->text() + QStringLiteral(" (") + keys.join(QStringLiteral(", ")) + ')');
  }

  // The enabling rules run whenever the application is about to wait for events.
  connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
          [this] { RunQuietly([this] { UpdateActions(); }); });
  UpdateActions();
}

void TForm1::FormCreate() {
  FFileList = std::make_unique<TFileList>();
  FByFunctions = true;
  FSync = TSynchronizer::Create();
  // A failure that ends a handler is told over this window, with the
  // workers' calls held while the message is up.
  SetFailureReporter([this](std::exception_ptr failure) {
    if (const std::optional<QString> text = FailureText(failure)) {
      THoldCalls hold(*FSync);
      ShowFailure(this, *text);
    }
  });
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
  // As kelmora-scan reads them: the configured pages, or the system's, and the pages picked for files.
  kelmora::ApplyCodePageSetting(FOptions.ConfigFile,
                                FOptions.SystemCodePage ? FOptions.SystemCodePage : SystemCodePage());
  LoadChosenEncodings(ChosenEncodingsFileBeside(FOptions.ConfigFile));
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
  FRecentFolders = FRecentAtStart = ReadRecentFolders(FOptions.ConfigFile);
  ShowRecentFolders();

  // The day starts where it ended: the last folder is scanned again, unless
  // the settings say not to; a folder named on the command line always is.
  bool scan = !FOptions.StartFolder.empty();
  if (scan) {
    edPath->setText(PathToText(FOptions.StartFolder));
  } else {
    const bool lastKept = ReadProfileString(FOptions.ConfigFile, kSettingsSection, kLastPathKey, "\n") != "\n";
    const bool wanted = ReadProfileString(FOptions.ConfigFile, kSettingsSection, kScanOnStartKey, "1") != "0";
    scan = lastKept && wanted && DirectoryExists(path);
  }
  if (scan)
    QTimer::singleShot(0, this, [this] { ExecuteAction(acScan); });
}

void TForm1::ShowRecentFolders() {
  RecentMenu->clear();
  for (const QString& folder : FRecentFolders)
    RecentMenu->addAction(folder, this, [this, folder] {
      edPath->setText(folder);
      ExecuteAction(acScan);
    });
  acRecent->setEnabled(!FRecentFolders.isEmpty());
}

void TForm1::FormDestroy() {
  StopWatcher();
  CheckPanel1->Stop();
  NeedsPanel1->Stop();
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
  if (FShown)
    WriteWindowLayout(FOptions.ConfigFile, CurrentLayout(), FLayoutAtStart);
  if (FRecentFolders != FRecentAtStart)
    WriteRecentFolders(FOptions.ConfigFile, FRecentFolders);
}

TWindowLayout TForm1::CurrentLayout() const {
  TWindowLayout layout;
  layout.Geometry = normalGeometry();
  layout.Maximized = isMaximized();
  layout.Panes = Splitter1->sizes();
  layout.EditorPanes = Splitter2->sizes();
  layout.ByFunctions = FByFunctions;
  return layout;
}

void TForm1::RestoreLayout() {
  TWindowLayout defaults = CurrentLayout();
  defaults.Geometry.reset();
  const TWindowLayout layout = ReadWindowLayout(FOptions.ConfigFile, defaults);
  // A place and size that no screen shows any more are not taken.
  bool onScreen = false;
  if (layout.Geometry)
    for (const QScreen* screen : QGuiApplication::screens())
      onScreen = onScreen || screen->availableGeometry().intersects(*layout.Geometry);
  // The place the window is given; the system may take a moment to report it.
  QRect given = normalGeometry();
  if (layout.Geometry && onScreen) {
    given = *layout.Geometry;
    setGeometry(given);
  } else if (const QScreen* screen = this->screen()) {
    // The window first appears in the middle of its screen.
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    given.moveTopLeft(frame.topLeft() + (geometry().topLeft() - frameGeometry().topLeft()));
    move(frame.topLeft());
  }
  if (layout.Maximized)
    setWindowState(windowState() | Qt::WindowMaximized);
  Splitter1->setSizes(layout.Panes);
  // A panel kept at no height (it was closed when the layout was kept) opens
  // at a quarter of the editor's column, not shut.
  QList<int> panes = layout.EditorPanes;
  const int column = std::accumulate(panes.begin(), panes.end(), 0);
  for (int panel = 1; panel < panes.size() && panel < Splitter2->count(); ++panel)
    if (panes[panel] <= 0)
      panes[panel] = std::max(Splitter2->widget(panel)->sizeHint().height(), column / 4);
  Splitter2->setSizes(panes);
  if (!layout.ByFunctions) {
    // Nothing is built yet: only the mode changes.
    FViews.Switch(false, [] { return true; }, [](TTree&) {});
    SyncViewButtons();
  }
  FLayoutAtStart = CurrentLayout();
  FLayoutAtStart.Geometry = given;
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!FShown) {
    FShown = true;
    RestoreLayout();
    RunHandler([this] { FormShow(); });
  }
}

namespace {

// The one local folder that a drag carries, if that is what it carries.
std::optional<QString> DroppedFolder(const QMimeData* data) {
  if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls()[0].isLocalFile())
    return std::nullopt;
  const QString path = QDir::toNativeSeparators(data->urls()[0].toLocalFile());
  if (!QFileInfo(path).isDir())
    return std::nullopt;
  return path;
}

}  // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!FBusy && DroppedFolder(event->mimeData()))
    event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const std::optional<QString> folder = DroppedFolder(event->mimeData());
  if (!folder || FBusy)
    return;
  event->acceptProposedAction();
  edPath->setText(*folder);
  // After the drop has ended: the scan may ask questions.
  QTimer::singleShot(0, this, [this] { ExecuteAction(acScan); });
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
      RunQuietly([&] { TreeView1ToolTip(help->pos(), help->globalPos()); });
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
    folder = BrowseForFolder(this, tr("Папка с файлами *.lsp"), edPath->text());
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

void TForm1::acBackUpdate() { acBack->setEnabled(FNavigator->CanGoBack()); }

void TForm1::UpdateActions() {
  acScanUpdate();
  acSaveUpdate();
  acCancelUpdate();
  ShowEncoding();
  acBackUpdate();
  ShowFileState();
}

void TForm1::ShowEncoding() { StatusEncoding->ShowEncoding(); }

void TForm1::ReopenInEncoding(TEncoding encoding) {
  if (FBusy || !StatusEncoding->ReopenIn(encoding))
    return;
  // The names of the file are read again in the encoding picked for it.
  const TFileRecord& record = FEditor->CurrentFile();
  if (record && FFileList->IndexOf(record->FileName) >= 0)
    FileChanged(record);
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
    else if (action == acFindFunction)
      acFindFunctionExecute();
    else if (action == acCheck)
      acCheckExecute();
    else if (action == acNeeds)
      acNeedsExecute();
  });
}

void TForm1::Button2Click() { ScanFolder(); }

void TForm1::ScanFolder() {
  const std::string path = PathText();
  if (!DirectoryExists(path)) {
    THoldCalls hold(*FSync);
    ShowMessage(this, tr("Такой директории не существет\r\n%1").arg(edPath->text()));
    return;
  }
  TAtExit leaveBusy([this] { SetBusy(false); });
  SetBusy(true);
  if (!ClearAll())
    return;
  FRecentFolders = WithRecentFolder(FRecentFolders, edPath->text());
  ShowRecentFolders();
  // An open check follows the library to the folder scanned, once it is listed.
  TAtExit recheck([this] {
    if (CheckPanel1->isVisible())
      StartCheck();
    if (FNeedsWanted)
      StartNeeds();
  });
  // Also when a file that cannot be read ends the scan.
  TAtExit showSkipped([this] { ShowSkippedFolders(); });
  TAtExit hint([this, path] {
    lbSubfoldersHint->setVisible(!acSubfolders->isChecked() && FFileList->Count() == 0 &&
                                 HasSourceFilesBelow(path));
  });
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
  FunctionFinder1->ListChanged();
  FFileList->Clear();
  CheckPanel1->Stop();
  NeedsPanel1->Stop();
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
  // Leaving the busy state goes all the way however a step of it fails; the
  // failure passes on at the end.
  std::exception_ptr failure;
  if (value) {
    StopWatcher();
    QCoreApplication::processEvents();
    // A switch may show the other tree before the busy state ends: the batch
    // ends on the tree it began on.
    FBusyTrees.push_back(FTree);
    FTree->BeginUpdate();
  } else {
    try {
      FTree->SortAll();
    } catch (...) {
      failure = std::current_exception();
    }
    if (!FBusyTrees.empty()) {
      FBusyTrees.back()->EndUpdate();
      FBusyTrees.pop_back();
    }
    try {
      StartWatcher();
    } catch (...) {
      if (!failure)
        failure = std::current_exception();
    }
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
  if (failure)
    std::rethrow_exception(failure);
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
  // The editor and the check learn of the change even when the file can no longer be read.
  TAtExit editor([&] { FNavigator->FileChanged(record); });
  TAtExit check([&] {
    CheckPanel1->FileChanged(record);
    NeedsPanel1->FileChanged(record);
  });
  try {
    ReadFileFunctions(*record);
  } catch (...) {
    // The record has lost its names: the views and the counts follow it
    // before the failure ends the watcher.
    PatchTrees([&] { LayOutSavedViewLater(FViews.PatchFile(record, *before)); });
    StartCountJob(record, true);
    throw;
  }
  PatchTrees([&] { LayOutSavedViewLater(FViews.PatchFile(record, *before)); });
  StartCountJob(record, true);
}

void TForm1::FileAdded(const std::string& path) {
  if (FFileList->IndexOf(path) >= 0)
    return;
  // A file that cannot be read yet (another program holds it open for
  // writing) does not join the list; the watcher goes on, and the folder's
  // next change or a later watcher tries it again. It never ends the watcher,
  // which would stop following the whole library.
  const TFileRecord record = FFileList->NewRecord(path);
  try {
    ReadFileFunctions(*record);
  } catch (const EFOpenError&) {
    return;
  }
  const int index = FFileList->Insert(record);
  CheckPanel1->FileAdded({record, RecordFileName(record)}, index);
  NeedsPanel1->FileAdded({record, RecordFileName(record)}, index);
  PatchTrees([&] { LayOutSavedViewLater(FViews.AddFile(record)); });
  // A file deleted while the editor held it and written back since.
  FNavigator->FileListed(record);
  StartCountJob(record, true);
}

void TForm1::FileRemoved(const TFileRecord& record) {
  if (!record || !FFileList->Remove(record))
    return;
  FTips->Forget(record);
  CheckPanel1->FileRemoved(record);
  NeedsPanel1->FileRemoved(record);
  PatchTrees([&] { LayOutSavedViewLater(FViews.RemoveFile(record)); });
  // The editor keeps the text of a file deleted under it, for a save to write back.
  FNavigator->FileDeleted(record);
  StartCountJob(record, false);
}

void TForm1::LayOutSavedViewLater(bool changed) {
  // A widget that is not shown does not lay out its rows by itself: the next
  // switch would. A switch shows it afresh all the same (FollowShownTree).
  if (changed && FOtherView) {
    FSavedViewToLayOut = FOtherView == &FViews.Tree(0) ? 0 : 1;
    FSavedViewLayout.start();
  }
}

void TForm1::PatchTrees(const std::function<void()>& patch) {
  FunctionFinder1->ListChanged();
  const QPersistentModelIndex selected = TreeView1->currentIndex();
  const bool hadSelection = selected.isValid();
  {
    TNavigator::TQuiet quiet(*FNavigator);
    patch();
  }
  if (!hadSelection || selected.isValid())
    return;
  // The selected node went: the selection goes to the definition the caret
  // stands in, when the tree shows it, and otherwise nowhere.
  TTreeNode* node = nullptr;
  const TFileRecord& record = FEditor->CurrentFile();
  if (FEditor->HoldsFile() && record) {
    const QTextCursor caret = Memo1->textCursor();
    const QString name =
        DefinitionBefore(FEditor->PlainText(), {caret.blockNumber(), caret.positionInBlock()});
    if (!name.isEmpty())
      node = DefinitionNodeIn(*FTree, FByFunctions, QStringToName(name), record);
  }
  TNavigator::TQuiet quiet(*FNavigator);
  if (node)
    Select(node);
  else
    TreeView1->setCurrentIndex(QModelIndex());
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
  FNavigator->SelectionMoved(node->Record, NodeText(FByFunctions && node->Parent() ? *node->Parent() : *node));
}

void TForm1::ShowFileState() {
  const TFileRecord& record = FEditor->CurrentFile();
  const bool holds = FEditor->HoldsFile() && record;
  const QString caption =
      holds ? QStringLiteral("Kelmora -") + PathToText(record->FileName) : QStringLiteral("Kelmora");
  if (windowTitle() != caption)
    setWindowTitle(caption);
  QString state;
  if (holds && FEditor->DiskState() == TEditorDocument::TDiskState::Changed)
    state = tr("Файл изменён другой программой");
  else if (holds && FEditor->DiskState() == TEditorDocument::TDiskState::Deleted)
    state = tr("Файл удалён");
  else if (holds && FEditor->IsLoading())
    state = tr("Файл загружается…");
  if (lbFileState->text() != state)
    lbFileState->setText(state);
  lbFileState->setVisible(!state.isEmpty());
}

void TForm1::acFilesExecute(QAction* sender) { ShowView(sender->data().toInt() == 1); }

void TForm1::ShowView(bool byFunctions) {
  TAtExit syncButtons([this] { SyncViewButtons(); });
  if (byFunctions == FByFunctions)
    return;
  TAtExit leaveBusy([this] { SetBusy(false); });
  SetBusy(true);
  // An exchange with the saved tree asks nothing and leaves the editor its
  // file and its edits. The first switch after a scan asks the save question
  // first: Cancel, or a save that fails, leaves everything as it was.
  TAtExit follow([this] { FollowShownTree(); });
  FViews.Switch(
      byFunctions, [this] { return CloseCurrentFile(); }, [this](TTree&) { BuildTree(); });
}

bool TForm1::CloseCurrentFile() {
  TAtExit caption([this] { ShowFileState(); });
  return FNavigator->CloseCurrentFile();
}

void TForm1::SaveCurrentFile() {
  FEditor->SaveCurrentFile();
  // The check and the needs need not wait for the watcher to see the save.
  CheckPanel1->FileChanged(FEditor->CurrentFile());
  NeedsPanel1->FileChanged(FEditor->CurrentFile());
}

void TForm1::acSaveExecute() { SaveCurrentFile(); }

void TForm1::acCancelExecute() { RevertCurrentFile(); }

void TForm1::RevertCurrentFile() {
  // The editor's own file, not the selected node's: a live patch may have
  // moved the selection to a node of another file while the text was kept.
  // Undo brings the typed text back.
  FEditor->Revert();
  ShowFileState();
}

bool TForm1::TreeView1Changing() {
  if (!FEditor->IsModified() || FNavigator->IsQuiet())
    return true;
  // A save that fails keeps the selection where it is, and the text with it.
  bool allow = false;
  RunHandler([&] {
    allow = FNavigator->SelectionMayMove();
    ShowFileState();
  });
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
  if (FNavigator->MayOpen(record, TNavigator::TAsk::IfOtherFile))
    FNavigator->OpenLine(record, line - 1);
}

void TForm1::acCheckExecute() { StartCheck(); }

void TForm1::StartCheck() {
  std::vector<TCheckPanel::TFile> files;
  files.reserve(size_t(FFileList->Count()));
  for (const auto& entry : FFileList->Entries())
    files.push_back({entry.Record, RecordFileName(entry.Record)});
  CheckPanel1->Check(std::move(files), KnownNamesFromSettings(FOptions.ConfigFile));
}

void TForm1::acNeedsExecute() { ShowNeedsOf(Memo1->hasFocus() ? EditorSymbol() : SelectedFunctionName()); }

void TForm1::ShowNeedsOf(const std::string& name) {
  if (name.empty())
    return;
  if (!FNeedsWanted) {
    FNeedsWanted = true;
    StartNeeds();
  }
  NeedsPanel1->Ask(name);
}

void TForm1::StartNeeds() {
  std::vector<TNeedsPanel::TFile> files;
  files.reserve(size_t(FFileList->Count()));
  for (const auto& entry : FFileList->Entries())
    files.push_back({entry.Record, RecordFileName(entry.Record)});
  NeedsPanel1->Follow(std::move(files), KnownNamesFromSettings(FOptions.ConfigFile));
}

void TForm1::FixLocal(const TCheckPanel::TPlace& place) {
  if (place.Kind != TFindingKind::Undeclared && place.Kind != TFindingKind::UnusedLocal)
    return;
  OpenUse(place.Record, place.Line);
  if (!FNavigator->Holds(place.Record))
    return;
  FEditor->FinishLoading();
  // The text as the editor holds it, line by line, so that a place in it is a
  // place in the document; the edit is found as the checker reads the text.
  QTextDocument* document = Memo1->document();
  QString text;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    if (block != document->begin())
      text += QLatin1Char('\n');
    text += block.text();
  }
  const QByteArray bytes = text.toUtf8();
  const std::string_view view(bytes.constData(), size_t(bytes.size()));
  const std::vector<TTextEdit> edits = place.Kind == TFindingKind::Undeclared
                                           ? AddLocalEdits(view, place.Line, place.Function, place.Name)
                                           : RemoveLocalEdits(view, place.Line, place.Name);
  if (edits.empty()) {
    ShowNote(tr("Не найден список переменных функции"));
    return;
  }
  const auto at = [&](size_t offset) { return int(QString::fromUtf8(bytes.constData(), qsizetype(offset)).size()); };
  QTextCursor cursor(document);
  cursor.beginEditBlock();
  for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
    cursor.setPosition(at(edit->From));
    cursor.setPosition(at(edit->To), QTextCursor::KeepAnchor);
    cursor.insertText(QString::fromUtf8(edit->Text.data(), qsizetype(edit->Text.size())));
  }
  cursor.endEditBlock();
}

void TForm1::acGoToDefinitionExecute() { GoToDefinition(Memo1->NameAtCaret()); }

void TForm1::Memo1DefinitionWanted(const QString& name) {
  if (!FBusy)
    GoToDefinition(name);
}

void TForm1::acBackExecute() { GoBack(); }

void TForm1::GoToDefinition(const QString& name) {
  if (name.isEmpty())
    return;
  TTreeNode* node = DefinitionNode(*FTree, FByFunctions, QStringToName(name), FEditor->CurrentFile());
  if (!node) {
    ShowNote(tr("Нет определения: %1").arg(name));
    return;
  }
  lbNote->clear();
  // A name of several files opens the first of them.
  OpenFoundDefinition(node->Record ? node->Record : node->Child(0)->Record, name, node);
}

void TForm1::OpenFoundDefinition(const TFileRecord& record, const QString& name, TTreeNode* node) {
  const auto here = FNavigator->Here();
  if (!FNavigator->MayOpen(record, TNavigator::TAsk::IfOtherFile))
    return;
  if (here)
    FNavigator->Remember(*here);
  if (!node)
    node = DefinitionNodeIn(*FTree, FByFunctions, QStringToName(name), record);
  if (node) {
    const QModelIndex index = FTreeModel->IndexOf(node);
    TreeView1->scrollTo(index);
    {
      TNavigator::TQuiet quiet(*FNavigator);
      Select(node);
    }
    if (node->HasChildren())
      TreeView1->expand(index);
  }
  FNavigator->OpenDefinition(record, name);
}

void TForm1::acFindFunctionExecute() { FunctionFinder1->Open(*FFileList); }

void TForm1::GoBack() { FNavigator->GoBack(); }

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
    // Others have the model's own tooltip, if any (the files of a clash).
    const QString tip = index.data(Qt::ToolTipRole).toString();
    if (tip.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(globalPos, Qt::convertFromPlainText(tip, Qt::WhiteSpacePre), TreeView1->viewport(),
                         TreeView1->visualRect(index));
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

void TForm1::StartCountJob(const TFileRecord& changed, bool listed) { FCounter->Start(*FFileList, changed, listed); }

void TForm1::ShowCounts(const QString& text) { StatusBar1->showMessage(text); }

void TForm1::ShowClashes(long long clashes) {
  // Out of the way while there is none.
  lbClashes->setText(tr("Повторов: %1").arg(clashes));
  lbClashes->setToolTip(tr("Имён, определённых в нескольких файлах (F8 - следующее)"));
  lbClashes->setVisible(clashes > 0);
}

void TForm1::ShowSkippedFolders() {
  const std::vector<TSkippedFolder>& folders = FFileList->Skipped();
  const std::vector<TSkippedFile>& files = FFileList->SkippedFiles();
  QStringList lines, counts;
  for (const TSkippedFolder& folder : folders)
    lines << tr("Не удалось прочитать папку %1").arg(PathToText(folder.Folder));
  for (const TSkippedFile& file : files)
    lines << tr("Не удалось прочитать файл %1").arg(PathToText(file.Path));
  if (!folders.empty())
    counts << tr("папок: %1").arg(folders.size());
  if (!files.empty())
    counts << tr("файлов: %1").arg(files.size());
  lbSkipped->setText(counts.isEmpty() ? QString()
                                     : tr("Пропущено %1").arg(counts.join(QStringLiteral(", "))));
  lbSkipped->setToolTip(lines.join(QLatin1Char('\n')));
  lbSkipped->setVisible(!lines.isEmpty());
}

}  // namespace kelmora
