#pragma once
// The main window as a user meets it, with its settings file in a folder of its own.

#include "support/showtree.h"
#include "support/tempdir.h"
#include "tree/buildtree.h"
#include "window/form1.h"
#include "workers/funccount.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemModel>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <memory>

namespace kelmora::testing {

inline QString Q(const std::string& bytes) { return QString::fromStdString(bytes); }

// The code page of files that are not UTF-8 unless the settings name one:
// the windows of the tests are those of a Russian Windows, whatever the
// system they run on.
inline constexpr unsigned kTestCodePage = 1251;

// Types any text, one key per character (QTest::keyClicks knows ASCII only).
inline void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text)
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The rows of a two-level list (a panel's groups and their lines) as the user
// reads them: a group, then its lines indented.
inline QStringList GroupedRows(const QAbstractItemModel* model) {
  QStringList rows;
  for (int g = 0; g < model->rowCount(); ++g) {
    const QModelIndex group = model->index(g, 0);
    rows << group.data().toString();
    for (int r = 0; r < model->rowCount(group); ++r)
      rows << "  " + model->index(r, 0, group).data().toString();
  }
  return rows;
}

// The index of the line (no group) of a two-level list whose text is `text`.
inline QModelIndex GroupedRowNamed(const QAbstractItemModel* model, const QString& text) {
  for (int g = 0; g < model->rowCount(); ++g) {
    const QModelIndex group = model->index(g, 0);
    for (int r = 0; r < model->rowCount(group); ++r)
      if (model->index(r, 0, group).data().toString() == text)
        return model->index(r, 0, group);
  }
  return {};
}

// A small folder of real-looking files.
struct Project {
  TempDir Dir;
  Project() {
    Dir.Write("geom.lsp",
              ";; \xc3\xe5\xee\xec\xe5\xf2\xf0\xe8\xff\r\n(defun c:Line2 ( / p)\r\n  (princ))\r\n"
              "(defun mid (a b)\r\n  (mapcar '+ a b))\r\n");
    Dir.Write("util.lsp", "(defun MID (x)\r\n  x)\r\n(defun helper ()\r\n  nil)\r\n");
    Dir.Write("empty.lsp", "; nothing here\r\n");
  }
  std::string Path(const std::string& name) const { return Dir.Path() + kSep + name; }
};

// The window as a user meets it, with its settings file in a folder of its own.
struct Window {
  TempDir Home;
  std::unique_ptr<TForm1> Form;

  explicit Window(const std::string& config = {}) {
    if (!config.empty())
      Home.Write("config.ini", config);
    Form = std::make_unique<TForm1>(TForm1::TOptions{Home.Path() + kSep, ConfigFile(), {}, kTestCodePage});
    Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
  }
  std::string ConfigFile() const { return Home.Path() + kSep + "config.ini"; }
  // Lets the application become idle once, as it does between a user's actions.
  void Idle() {
    // Until the event loop has been about to wait at least once: a short timer
    // alone may fire before that happens (it does under Wine).
    QEventLoop loop;
    bool blocked = false;
    const auto connection = QObject::connect(QAbstractEventDispatcher::instance(),
                                             &QAbstractEventDispatcher::aboutToBlock, &loop,
                                             [&] { blocked = true; });
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
      if (blocked)
        loop.quit();
    });
    timer.start(5);
    loop.exec();
    QObject::disconnect(connection);
  }
  // Types the folder into the path field and presses Enter, as a user scans.
  void Scan(const std::string& folder) {
    Form->edPath->setText(Q(folder));
    Idle();
    QTest::keyClick(Form->edPath, Qt::Key_Return);
    Idle();
  }
  // The first node, in tree order, whose text is `text`.
  TTreeNode* Find(const std::string& text, TTreeNode* under = nullptr) {
    const int count = under ? under->Count() : Form->FTree->RootCount();
    for (int i = 0; i < count; ++i) {
      TTreeNode* node = under ? under->Child(i) : Form->FTree->Root(i);
      if (node->Text == text)
        return node;
      if (TTreeNode* found = Find(text, node))
        return found;
    }
    return nullptr;
  }
  // The record of the listed file named `name`.
  TFileFuncList* FileRecord(const std::string& name) const {
    for (int i = 0; i < Form->FFileList->Count(); ++i)
      if (ExtractFileName(Form->FFileList->Strings(i)) == name)
        return Form->FFileList->Files(i);
    return nullptr;
  }
  // Clicks a node as a user would.
  void Click(TTreeNode* node) {
    QTreeView* view = Form->TreeView1;
    const QModelIndex index = Form->FTreeModel->IndexOf(node);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
  }
  // Closes and destroys the window, as the end of the program does.
  void Destroy() { Form.reset(); }
  // Ends the program and starts it again with the same settings.
  void Restart() {
    Form.reset();
    Form = std::make_unique<TForm1>(TForm1::TOptions{Home.Path() + kSep, ConfigFile(), {}, kTestCodePage});
    Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
  }

  // Opens `path` in the editor as the tree will, and types `typed` at its start.
  void OpenAndType(const std::string& path, const QString& typed) {
    auto record = std::make_shared<TFileFuncList>(path);
    Form->FEditor->LoadFile(path);
    Form->FEditor->SetCurrentFile(record);
    Form->Memo1->setFocus();
    QTest::keyClicks(Form->Memo1, typed);
    Idle();
  }
};


// The shown tree as text (see ShowTreeText).
inline QString ShowTree(const TTree& tree) { return QString::fromStdString(ShowTreeText(tree)); }

// What the window shows of a folder, or what a fresh scan of it would: the
// listed paths in order, the tree of each view and the status text.
struct Shown {
  QStringList Paths;
  QString ByFunctions, ByFiles, Counts;
  QString Clashes;  // empty while the field is hidden
  friend bool operator==(const Shown&, const Shown&) = default;
};
inline QString Describe(const Shown& s) {
  return "paths: " + s.Paths.join(' ') + "\nby functions: " + s.ByFunctions + "\nby files: " + s.ByFiles +
         "\ncounts: " + s.Counts + "\nclashes: " + s.Clashes;
}
inline Shown FreshScan(const std::string& folder, bool subfolders = false) {
  TFileList list;
  FillFileList(list, folder, {}, subfolders);
  Shown shown;
  for (int i = 0; i < list.Count(); ++i)
    shown.Paths << QString::fromStdString(list.Strings(i));
  for (const bool byFunctions : {true, false}) {
    TTree tree;
    FillViewTree(tree, list, byFunctions);
    tree.SortAll();
    (byFunctions ? shown.ByFunctions : shown.ByFiles) = ShowTree(tree);
  }
  const TNamesSnapshot names = SnapshotNames(list);
  shown.Counts = FormatCounts(CountFunctions(names));
  if (const long long clashes = CountClashingNames(names))
    shown.Clashes = QStringLiteral("Повторов: %1").arg(clashes);
  return shown;
}
// The window's list, both views (the saved one must exist) and status text.
inline Shown WindowShows(const TForm1& form) {
  Shown shown;
  for (int i = 0; i < form.FFileList->Count(); ++i)
    shown.Paths << QString::fromStdString(form.FFileList->Strings(i));
  const QString tree = ShowTree(*form.FTree);
  const QString other = form.FOtherView ? ShowTree(*form.FOtherView) : QStringLiteral("(none)");
  shown.ByFunctions = form.FByFunctions ? tree : other;
  shown.ByFiles = form.FByFunctions ? other : tree;
  shown.Counts = form.StatusBar1->currentMessage();
  if (!form.lbClashes->isHidden())
    shown.Clashes = form.lbClashes->text();
  return shown;
}

}  // namespace kelmora::testing
