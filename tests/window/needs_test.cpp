// What a function needs, as the user meets it: "Что нужно для…" in the
// context menus of the tree and the editor lists the functions needed, their
// files and the names nothing defines below the editor; a line opens its
// place, a button copies the load list, and the list follows the library.

#include "support/tempdir.h"
#include "window/application.h"
#include "window/needspanel.h"
#include "window/translation.h"
#include "window/usespanel.h"
#include "window/fixture.h"
#include "window/modal.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QSplitter>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTreeView>
#include <unistd.h>

using namespace kelmora;
using kelmora::testing::kSep;
using kelmora::testing::ReadBytes;
using kelmora::testing::Window;

namespace {

// c:go needs helper (in a subfolder) and deep (through helper); nowhere and
// Zed are defined nowhere.
struct Library {
  kelmora::testing::TempDir Dir;
  Library() {
    Dir.Write("a.lsp", "(defun c:go ()\r\n  (helper)\r\n  (nowhere))\r\n(defun lonely () 1)\r\n");
    Dir.Write("c.lsp", "; deep things\r\n(defun deep (x) x)\r\n");
    kelmora::testing::MakeFolders(Dir.Path() + kSep + "sub");
    Dir.Write("sub" + kSep + "b.lsp", "(defun helper ()\r\n  (mapcar 'deep '(1 2))\r\n  (Zed))\r\n");
  }
  std::string Path(const std::string& name) const { return Dir.Path() + kSep + name; }
  void Scan(Window& w) const {
    w.Form->acSubfolders->setChecked(true);
    w.Scan(Dir.Path());
  }
};

// The panel's lines as the user reads them: a group, then its lines indented.
QStringList Rows(const TForm1& f) { return kelmora::testing::GroupedRows(f.NeedsPanel1->tvNeeds->model()); }

// The index of the line (no group) whose text is `text`.
QModelIndex RowNamed(const TForm1& f, const QString& text) {
  return kelmora::testing::GroupedRowNamed(f.NeedsPanel1->tvNeeds->model(), text);
}

// Opens the context menu of `widget` at `at` and chooses `choice` from it;
// gives the menu's items.
QStringList ChooseFromMenu(QWidget* widget, const QPoint& at, const QString& choice) {
  QStringList items;
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
      return;
    timer.stop();
    for (QAction* action : menu->actions()) {
      items << action->text();
      if (action->text() == choice)
        menu->setActiveAction(action);
    }
    QTest::keyClick(menu, menu->activeAction() ? Qt::Key_Return : Qt::Key_Escape);
  });
  timer.start();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
  QApplication::sendEvent(widget, &event);
  return items;
}

// Right-clicks the tree's node as a user does: it is selected, then its menu opens.
QStringList ChooseOnNode(Window& w, TTreeNode* node, const QString& choice) {
  QTreeView* view = w.Form->TreeView1;
  const QModelIndex index = w.Form->FTreeModel->IndexOf(node);
  view->scrollTo(index);
  const QPoint at = view->visualRect(index).center();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
  return ChooseFromMenu(view->viewport(), at, choice);
}

// Opens the editor's menu with the mouse on `word`, in the editor's text.
QStringList ChooseOnWord(TForm1& f, const QString& word, const QString& choice) {
  QTextCursor cursor(f.Memo1->document());
  cursor.setPosition(f.Memo1->toPlainText().indexOf(word) + 1);
  f.Memo1->setFocus();
  return ChooseFromMenu(f.Memo1->viewport(), f.Memo1->cursorRect(cursor).center(), choice);
}

// The subfolder's file as the tree names it.
const QString kSub = "sub" + QString::fromStdString(kSep) + "b.lsp";

const QStringList kGoNeeds = {
    "Функции (3)", "  a.lsp(1): c:go", "  c.lsp(2): deep", "  " + kSub + "(1): helper",
    "Файлы (3)",   "  a.lsp",          "  c.lsp",          "  " + kSub,
    "Неопределённые функции (2)",      "  nowhere",        "  Zed",
};

}  // namespace

class NeedsTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { kelmora::testing::CancelPendingAnswers(); }

  // On a definition of the tree: the functions it reaches with their files
  // and lines, the files, the names nothing defines. The where-used panel
  // may stand open beside it.
  void theTreesMenuListsWhatADefinitionNeeds() {
    Library l;
    Window w;
    TForm1& f = *w.Form;
    l.Scan(w);
    QVERIFY(!f.NeedsPanel1->isVisible());
    const QStringList items = ChooseOnNode(w, w.Find("c:go"), "Что нужно для…");
    QVERIFY2(items.contains("Где используется"), qPrintable(items.join('|')));
    QVERIFY(f.NeedsPanel1->isVisible());
    QTRY_VERIFY(f.NeedsPanel1->Answered());
    QCOMPARE(Rows(f), kGoNeeds);
    QCOMPARE(f.NeedsPanel1->lbNeeds->text(),
             QStringLiteral("Для c:go нужно функций: 3, файлов: 3, неопределённых функций: 2"));
    QVERIFY(f.CodeMenu->actions().contains(f.acNeeds));

    f.FindUsesOf("helper");
    QVERIFY(f.UsesPanel1->isVisible());
    QVERIFY(f.NeedsPanel1->isVisible());
    w.Idle();  // the panels laid out, as the user sees them before a click
#ifndef Q_OS_WIN  // the offscreen platform sees no system fonts there
    // Beside its buttons, in a column too narrow for it, the panel's line still shows whole.
    const int column =
        f.NeedsPanel1->btCopyLoads->sizeHint().width() + f.NeedsPanel1->btCloseNeeds->sizeHint().width() + 160;
    f.Splitter1->setSizes({f.Splitter1->width() - column, column});
    w.Idle();
    for (const QLabel* label : {f.NeedsPanel1->lbNeeds, f.UsesPanel1->lbUses})
      QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width() ||
                   (label->wordWrap() && label->heightForWidth(label->width()) <= label->height()),
               qPrintable(label->text()));
#endif
    QTest::mouseClick(f.NeedsPanel1->btCloseNeeds, Qt::LeftButton);
    QVERIFY(!f.NeedsPanel1->isVisible());
    QVERIFY(f.UsesPanel1->isVisible());
  }

  // In the editor, on a name: its needs; a name nothing defines needs nothing.
  void theEditorsMenuListsWhatTheNameAtTheMouseNeeds() {
    Library l;
    Window w;
    TForm1& f = *w.Form;
    l.Scan(w);
    w.Click(w.Find("c:go"));
    QCOMPARE(f.FEditor->CurrentFile()->FileName, l.Path("a.lsp"));
    ChooseOnWord(f, "helper", "Что нужно для…");
    QTRY_VERIFY(f.NeedsPanel1->Answered());
    QCOMPARE(Rows(f), QStringList({"Функции (2)", "  c.lsp(2): deep", "  " + kSub + "(1): helper", "Файлы (2)",
                                   "  c.lsp", "  " + kSub, "Неопределённые функции (1)", "  Zed"}));
    QCOMPARE(f.NeedsPanel1->lbNeeds->text(),
             QStringLiteral("Для helper нужно функций: 2, файлов: 2, неопределённых функций: 1"));

    ChooseOnWord(f, "nowhere", "Что нужно для…");
    QTRY_VERIFY(f.NeedsPanel1->Answered());
    QCOMPARE(Rows(f), QStringList());
    QCOMPARE(f.NeedsPanel1->lbNeeds->text(), QStringLiteral("Функция nowhere нигде не определена"));
    QVERIFY(!f.NeedsPanel1->btCopyLoads->isEnabled());
  }

  // Enter on a function opens its file at its line; on a file, the file.
  void aLineOpensItsPlace() {
    Library l;
    Window w;
    TForm1& f = *w.Form;
    l.Scan(w);
    f.ShowNeedsOf("c:go");
    QTRY_VERIFY(f.NeedsPanel1->Answered());
    for (const auto& [row, file, line] : {std::tuple{QStringLiteral("c.lsp(2): deep"), std::string("c.lsp"), 1},
                                          std::tuple{kSub, "sub" + kSep + "b.lsp", 0}}) {
      const QModelIndex index = RowNamed(f, row);
      QVERIFY2(index.isValid(), qPrintable(row));
      f.NeedsPanel1->tvNeeds->setCurrentIndex(index);
      f.NeedsPanel1->tvNeeds->setFocus();
      QTest::keyClick(f.NeedsPanel1->tvNeeds, Qt::Key_Return);
      QCOMPARE(f.FEditor->CurrentFile()->FileName, l.Path(file));
      QCOMPARE(f.Memo1->textCursor().blockNumber(), line);
    }
    // A name defined nowhere opens nothing.
    f.NeedsPanel1->tvNeeds->setCurrentIndex(RowNamed(f, "nowhere"));
    QTest::keyClick(f.NeedsPanel1->tvNeeds, Qt::Key_Return);
    QCOMPARE(f.FEditor->CurrentFile()->FileName, l.Path("sub" + kSep + "b.lsp"));
  }

  // The button copies a (load "PATH") line for each file, in the list's
  // order, the paths relative to the folder with "/".
  void theButtonCopiesTheLoadList() {
    Library l;
    Window w;
    TForm1& f = *w.Form;
    l.Scan(w);
    f.ShowNeedsOf("c:go");
    QTRY_VERIFY(f.NeedsPanel1->Answered());
    QApplication::clipboard()->clear();
    QVERIFY(f.NeedsPanel1->btCopyLoads->isEnabled());
    QCOMPARE(f.NeedsPanel1->btCopyLoads->text(), QStringLiteral("Копировать список загрузки"));
    w.Idle();  // the panels laid out, as the user sees them before a click
    QTest::mouseClick(f.NeedsPanel1->btCopyLoads, Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("(load \"a.lsp\")\n(load \"c.lsp\")\n(load \"sub/b.lsp\")\n"));
  }

  // Files that change, appear and go on disk change the needs shown, and so
  // does a save from the editor; the selected line stays selected.
  void theNeedsFollowTheLibrary() {
    Library l;
    Window w;
    TForm1& f = *w.Form;
    l.Scan(w);
    f.ShowNeedsOf("c:go");
    QTRY_COMPARE(Rows(f), kGoNeeds);
    f.NeedsPanel1->tvNeeds->setCurrentIndex(RowNamed(f, kSub + "(1): helper"));

    // A new file defines nowhere, which needs lonely; c.lsp goes, and deep
    // with it (it is only quoted: no call that misses it).
    l.Dir.Write("d.lsp", "(defun nowhere ()\r\n  (lonely))\r\n");
    QCOMPARE(::unlink(l.Path("c.lsp").c_str()), 0);
    QTRY_COMPARE(Rows(f), QStringList({"Функции (4)", "  a.lsp(1): c:go", "  a.lsp(4): lonely", "  d.lsp(1): nowhere",
                                       "  " + kSub + "(1): helper", "Файлы (3)", "  a.lsp", "  d.lsp", "  " + kSub,
                                       "Неопределённые функции (1)", "  Zed"}));
    QCOMPARE(f.NeedsPanel1->tvNeeds->currentIndex().data().toString(), kSub + "(1): helper");

    // A save: helper no longer calls Zed.
    w.Click(w.Find("helper"));
    QCOMPARE(f.FEditor->CurrentFile()->FileName, l.Path("sub" + kSep + "b.lsp"));
    QTextCursor cursor(f.Memo1->document());
    cursor.setPosition(f.Memo1->toPlainText().indexOf("(Zed)"));
    cursor.setPosition(cursor.position() + 5, QTextCursor::KeepAnchor);
    f.Memo1->setTextCursor(cursor);
    f.Memo1->setFocus();
    QTest::keyClick(f.Memo1, Qt::Key_Delete);
    w.Idle();
    f.acSave->trigger();
    QTRY_VERIFY(!Rows(f).contains("  Zed"));
    QCOMPARE(f.NeedsPanel1->lbNeeds->text(), QStringLiteral("Для c:go нужно функций: 4, файлов: 3"));

    // A new scan reads the library again for the same name.
    l.Dir.Write("c.lsp", "(defun deep (x) x)\r\n");
    w.Scan(l.Dir.Path());
    QTRY_COMPARE(Rows(f), QStringList({"Функции (5)", "  a.lsp(1): c:go", "  a.lsp(4): lonely", "  c.lsp(1): deep",
                                       "  d.lsp(1): nowhere", "  " + kSub + "(1): helper", "Файлы (4)", "  a.lsp",
                                       "  c.lsp", "  d.lsp", "  " + kSub}));
  }
};

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  // The tests read the Russian texts, whatever the system's language.
  SetInterfaceLanguage(TLanguage::Russian);
  NeedsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "needs_test.moc"
