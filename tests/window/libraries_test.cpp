#include "support/tempdir.h"
#include "window/application.h"
#include "window/fixture.h"
#include "window/modal.h"
#include "window/usespanel.h"
#include "window/translation.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTextBlock>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace kelmora;
using kelmora::testing::Describe;
using kelmora::testing::FreshScan;
using kelmora::testing::kSep;
using kelmora::testing::Q;
using kelmora::testing::ReadBytes;
using kelmora::testing::ShowTree;
using kelmora::testing::TempDir;
using kelmora::testing::Window;
using kelmora::testing::WindowShows;

namespace {

// A library with two files of the same name in different folders.
struct Library {
  TempDir Dir;
  Library() {
    Dir.Write("utils.lsp", "(defun trim (s) s)\r\n(defun c:Go () (trim 1))\r\n");
    kelmora::testing::MakeFolders(Dir.Path() + kSep + "sub");
    Dir.Write("sub" + kSep + "utils.lsp", "(defun trim (s)\r\n  s)\r\n");
  }
  std::string Sub() const { return "sub" + kSep + "utils.lsp"; }
  // Scans the library in `w` with its subfolders.
  void ScanWithSubfolders(Window& w) const {
    w.Form->acSubfolders->setChecked(true);
    w.Scan(Dir.Path());
  }
};

}  // namespace

class LibrariesTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { kelmora::testing::CancelPendingAnswers(); }

  void subfoldersButtonIsAfterTheViewsAndOffByDefault() {
    Window w;
    TForm1& f = *w.Form;
    QCOMPARE(f.acSubfolders->text(), QStringLiteral("Со вложенными папками"));
    QCOMPARE(f.ToolButton9->defaultAction(), f.acSubfolders);
    QVERIFY(f.ToolButton9->isCheckable());
    QVERIFY(!f.ToolButton9->isChecked());
    const QList<QAction*> actions = f.ToolBar1->actions();
    QCOMPARE(actions.indexOf(f.acSubfolders), actions.indexOf(f.acFiles) + 1);
    QVERIFY(f.ToolButton9->geometry().left() > f.ToolButton6->geometry().right());
  }

  void withSubfoldersTheTreeShowsRelativePaths() {
    Library lib;
    Window w;
    TForm1& f = *w.Form;
    QTest::mouseClick(f.ToolButton9, Qt::LeftButton);
    QVERIFY(f.acSubfolders->isChecked());
    w.Scan(lib.Dir.Path());
    QCOMPARE(ShowTree(*f.FTree),
             Q("c:Go[utils.lsp] trim[]{" + lib.Sub() + "[" + lib.Sub() + "],utils.lsp[utils.lsp]}"));
    f.acFiles->trigger();
    QCOMPARE(ShowTree(*f.FTree), Q(lib.Sub() + "[" + lib.Sub() + "]{trim[" + lib.Sub() +
                                   "]} utils.lsp[utils.lsp]{c:Go[utils.lsp],trim[utils.lsp]}"));
    QVERIFY(!f.lbSkipped->isVisible());

    // Off again: the next scan takes the folder alone, as before.
    QTest::mouseClick(f.ToolButton9, Qt::LeftButton);
    f.acFunc->trigger();
    w.Scan(lib.Dir.Path());
    QCOMPARE(ShowTree(*f.FTree), QStringLiteral("c:Go[utils.lsp] trim[utils.lsp]"));
  }

  void aChangeInASubfolderReachesTheTree() {
    Library lib;
    Window w;
    TForm1& f = *w.Form;
    lib.ScanWithSubfolders(w);
    lib.Dir.Write(lib.Sub(), "(defun fresh ()\r\n");
    QTRY_COMPARE(ShowTree(*f.FTree),
                 Q("c:Go[utils.lsp] fresh[" + lib.Sub() + "] trim[utils.lsp]"));
  }

  // With the subfolders, a file made in a subfolder joins the list and both
  // views under its relative path, and so does one in a subfolder made since.
  void filesMadeInSubfoldersJoinTheTree() {
    Library lib;
    Window w;
    TForm1& f = *w.Form;
    lib.ScanWithSubfolders(w);
    f.acFiles->trigger();
    lib.Dir.Write("sub" + kSep + "more.lsp", "(defun more ()\r\n");
    kelmora::testing::MakeFolders(lib.Dir.Path() + kSep + "new" + kSep + "deeper");
    const std::string far = "new" + kSep + "deeper" + kSep + "far.lsp";
    lib.Dir.Write(far, "(defun c:Far ()\r\n(defun trim ()\r\n");
    QTRY_VERIFY2(WindowShows(f) == FreshScan(lib.Dir.Path(), true), qPrintable(Describe(WindowShows(f))));
    QVERIFY(w.Find(far));
    QCOMPARE(f.lbClashes->text(), QStringLiteral("Повторов: 1"));
  }

  void theSettingIsKeptOnlyWhenChanged() {
    Library lib;
    const std::string config = "; mine\r\n[Config]\r\nLastPath=/nonexistent\r\n";
    {
      Window w(config);
      const std::string file = w.ConfigFile();
      w.Destroy();
      QCOMPARE(ReadBytes(file), config);
    }
    std::string kept;
    {
      Window w(config);
      QTest::mouseClick(w.Form->ToolButton9, Qt::LeftButton);
      const std::string file = w.ConfigFile();
      w.Destroy();
      kept = ReadBytes(file);
      QCOMPARE(kept, config + "Subfolders=1\r\n");
    }
    {
      Window w(kept);
      QVERIFY(w.Form->acSubfolders->isChecked());
      QTest::mouseClick(w.Form->ToolButton9, Qt::LeftButton);
      const std::string file = w.ConfigFile();
      w.Destroy();
      QCOMPARE(ReadBytes(file), config + "Subfolders=0\r\n");
    }
  }

  void whereUsedListsDefinitionsFirstAndOpensAUse() {
    Library lib;
    Window w;
    TForm1& f = *w.Form;
    lib.ScanWithSubfolders(w);
    QVERIFY(!f.UsesPanel1->isVisible());
    w.Click(w.Find("trim"));
    f.TreeView1->setFocus();
    QTest::keyClick(f.TreeView1, Qt::Key_F12, Qt::ShiftModifier);
    QVERIFY(f.UsesPanel1->isVisible());
    QTRY_VERIFY(!f.UsesPanel1->Searching());
    QStringList rows;
    for (int i = 0; i < f.UsesPanel1->lvUses->count(); ++i)
      rows << f.UsesPanel1->lvUses->item(i)->text();
    QCOMPARE(rows, (QStringList{Q(lib.Sub()) + "(1): (defun trim (s)", "utils.lsp(1): (defun trim (s) s)",
                                "utils.lsp(2): (defun c:Go () (trim 1))"}));
    QCOMPARE(f.UsesPanel1->lbUses->text(), QStringLiteral("Использования trim: 3"));

    // Enter on a use opens its file at that line.
    f.UsesPanel1->lvUses->setCurrentRow(2);
    f.UsesPanel1->lvUses->setFocus();
    QTest::keyClick(f.UsesPanel1->lvUses, Qt::Key_Return);
    QCOMPARE(f.FEditor->CurrentFile()->RelativeName, std::string("utils.lsp"));
    QCOMPARE(f.Memo1->textCursor().blockNumber(), 1);
    QCOMPARE(f.windowTitle(), Q("Kelmora -" + lib.Dir.Path() + kSep + "utils.lsp"));

    // From the editor: the symbol at the caret. A modified text asks first.
    f.Memo1->setFocus();
    QTextCursor cursor = f.Memo1->textCursor();
    cursor.setPosition(cursor.block().position() + 9);  // in "c:Go"
    f.Memo1->setTextCursor(cursor);
    QTest::keyClick(f.Memo1, Qt::Key_F12, Qt::ShiftModifier);
    QTRY_VERIFY(!f.UsesPanel1->Searching());
    QCOMPARE(f.UsesPanel1->lvUses->count(), 1);
    QCOMPARE(f.UsesPanel1->lvUses->item(0)->text(), QStringLiteral("utils.lsp(2): (defun c:Go () (trim 1))"));
    QTest::keyClicks(f.Memo1, "x");
    QVERIFY(f.FEditor->IsModified());
    // A use in the modified file itself only moves the caret.
    auto unexpected = kelmora::testing::AnswerNextDialog(QStringLiteral("Cancel"));
    f.Memo1->moveCursor(QTextCursor::Start);
    f.UsesPanel1->lvUses->setCurrentRow(0);
    QTest::keyClick(f.UsesPanel1->lvUses, Qt::Key_Return);
    QVERIFY(!unexpected->Shown);
    kelmora::testing::CancelPendingAnswers();
    QCOMPARE(f.Memo1->textCursor().blockNumber(), 1);
    QVERIFY(f.FEditor->IsModified());
    QVERIFY(f.Memo1->toPlainText().contains("(defun c:xGo ()"));
    // A use in another file asks first; Cancel keeps the text.
    f.FindUsesOf("trim");
    QTRY_VERIFY(!f.UsesPanel1->Searching());
    auto asked = kelmora::testing::AnswerNextDialog(QStringLiteral("Cancel"));
    f.UsesPanel1->lvUses->setCurrentRow(0);
    QTest::keyClick(f.UsesPanel1->lvUses, Qt::Key_Return);
    QVERIFY(asked->Shown);
    QVERIFY2(f.FEditor->IsModified(), "cancelled: the text stays");
    QCOMPARE(f.FEditor->CurrentFile()->RelativeName, std::string("utils.lsp"));

    QTest::mouseClick(f.UsesPanel1->btCloseUses, Qt::LeftButton);
    QVERIFY(!f.UsesPanel1->isVisible());
  }

  // Letters outside ASCII in any case are one name for the tree, its clash
  // marks and where it is used, in files of either encoding.
  void aNameOutsideAsciiIsOneNameInAnyCase() {
    TempDir dir;
    dir.Write("a.lsp", "(defun \xcf\xd0\xc8\xc2\xc5\xd2 ()\r\n  1)\r\n");  // "ПРИВЕТ" in Windows-1251
    dir.Write("b.lsp", "(defun привет ()\r\n  (Привет))\r\n");
    Window w;
    TForm1& f = *w.Form;
    w.Scan(dir.Path());
    QCOMPARE(ShowTree(*f.FTree), QStringLiteral("ПРИВЕТ[]{a.lsp[a.lsp],b.lsp[b.lsp]}"));
    QCOMPARE(f.FTreeModel->IndexOf(w.Find("ПРИВЕТ")).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Определена в нескольких файлах:\na.lsp\nb.lsp"));
    w.Click(w.Find("ПРИВЕТ"));
    f.TreeView1->setFocus();
    QTest::keyClick(f.TreeView1, Qt::Key_F12, Qt::ShiftModifier);
    QTRY_VERIFY(!f.UsesPanel1->Searching());
    QStringList rows;
    for (int i = 0; i < f.UsesPanel1->lvUses->count(); ++i)
      rows << f.UsesPanel1->lvUses->item(i)->text();
    QCOMPARE(rows, (QStringList{"a.lsp(1): (defun ПРИВЕТ ()", "b.lsp(1): (defun привет ()", "b.lsp(2):   (Привет))"}));
  }

  // A file larger than the editor takes is not searched: a line of its own
  // says so, is not counted as a use and opens nothing.
  void whereUsedNamesAFileTooLargeToSearch() {
    TempDir dir;
    dir.Write("a.lsp", "(defun g () 1)\r\n(g)\r\n");
    dir.Write("big.lsp", "(g)\r\n" + std::string((size_t(1) << 20) + 1, 'x'));
    Window w;
    TForm1& f = *w.Form;
    w.Scan(dir.Path());
    f.FindUsesOf("g");
    QTRY_VERIFY(!f.UsesPanel1->Searching());
    QStringList rows;
    for (int i = 0; i < f.UsesPanel1->lvUses->count(); ++i)
      rows << f.UsesPanel1->lvUses->item(i)->text();
    QCOMPARE(rows, (QStringList{"a.lsp(1): (defun g () 1)", "a.lsp(2): (g)",
                                "Пропущен слишком большой файл: big.lsp"}));
    QCOMPARE(f.UsesPanel1->lbUses->text(), QStringLiteral("Использования g: 2"));
    f.UsesPanel1->lvUses->setCurrentRow(2);
    f.UsesPanel1->lvUses->setFocus();
    QTest::keyClick(f.UsesPanel1->lvUses, Qt::Key_Return);
    QVERIFY(!f.FEditor->CurrentFile());
  }

  void aStoppedSearchTakesNothingMore() {
    TempDir dir;
    for (int i = 0; i < 600; ++i)
      dir.Write("f" + std::to_string(i) + ".lsp", "(defun f" + std::to_string(i) + " () (g))\n");
    Window w;
    TForm1& f = *w.Form;
    w.Scan(dir.Path());
    f.FindUsesOf("g");
    f.UsesPanel1->Stop();
    const int shown = f.UsesPanel1->lvUses->count();
    QVERIFY(!f.UsesPanel1->Searching());
    QVERIFY(f.UsesPanel1->lbUses->text().endsWith(QStringLiteral("(поиск остановлен)")));
    w.Idle();
    QTest::qWait(0);
    QCOMPARE(f.UsesPanel1->lvUses->count(), shown);
    // A new search replaces it and runs to the end.
    f.FindUsesOf("G");
    QTRY_VERIFY(!f.UsesPanel1->Searching());
    QCOMPARE(f.UsesPanel1->lvUses->count(), 600);
  }

  void clashesAreMarkedCountedAndVisitedWithF8() {
    Library lib;
    lib.Dir.Write("cmds.lsp", "(defun C:GO ()\r\n(defun solo ()\r\n");
    Window w;
    TForm1& f = *w.Form;
    lib.ScanWithSubfolders(w);
    QCOMPARE(ShowTree(*f.FTree), Q("C:GO[]{cmds.lsp[cmds.lsp],utils.lsp[utils.lsp]} solo[cmds.lsp] trim[]{" +
                                   lib.Sub() + "[" + lib.Sub() + "],utils.lsp[utils.lsp]}"));
    auto model = f.FTreeModel;
    const QModelIndex go = model->IndexOf(w.Find("C:GO")), trim = model->IndexOf(w.Find("trim")),
                      solo = model->IndexOf(w.Find("solo"));
    QVERIFY(!go.data(Qt::DecorationRole).isNull());
    QVERIFY(!trim.data(Qt::DecorationRole).isNull());
    QVERIFY(solo.data(Qt::DecorationRole).isNull());
    QVERIFY(go.data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!trim.data(Qt::FontRole).value<QFont>().bold());
    QCOMPARE(go.data(Qt::ToolTipRole).toString(),
             QStringLiteral("Команда определена в нескольких файлах:\ncmds.lsp\nutils.lsp"));
    QCOMPARE(trim.data(Qt::ToolTipRole).toString(),
             QStringLiteral("Определена в нескольких файлах:\n") + Q(lib.Sub()) + "\nutils.lsp");
    QTRY_COMPARE(f.lbClashes->text(), QStringLiteral("Повторов: 2"));
    QVERIFY(f.lbClashes->isVisible());
    QCOMPARE(f.StatusBar1->currentMessage(), QStringLiteral("Функций:  5 . Из них команд:  2"));

    w.Click(w.Find("solo"));
    QTest::keyClick(f.TreeView1, Qt::Key_F8);
    QCOMPARE(f.Selected(), w.Find("trim"));
    QTest::keyClick(f.TreeView1, Qt::Key_F8);
    QCOMPARE(f.Selected(), w.Find("C:GO"));  // round to the first
    QTest::keyClick(f.TreeView1, Qt::Key_F8);
    QCOMPARE(f.Selected(), w.Find("trim"));

    // A modified text: the move asks first, and Cancel keeps the selection.
    w.Click(w.Find("solo"));
    QTest::keyClicks(f.Memo1, "x");
    auto asked = kelmora::testing::AnswerNextDialog(QStringLiteral("Cancel"));
    QTest::keyClick(f.TreeView1, Qt::Key_F8);
    QVERIFY(asked->Shown);
    QCOMPARE(f.Selected(), w.Find("solo"));
    f.RevertCurrentFile();

    // The marks and the count follow a file that changes on disk.
    lib.Dir.Write("cmds.lsp", "(defun c:other ()\r\n(defun solo ()\r\n");
    QTRY_VERIFY(w.Find("c:other") != nullptr);
    QVERIFY(model->IndexOf(w.Find("C:GO")).data(Qt::DecorationRole).isNull());
    QTRY_COMPARE(f.lbClashes->text(), QStringLiteral("Повторов: 1"));
  }

  void withoutClashesTheFieldStaysHidden() {
    TempDir dir;
    dir.Write("a.lsp", "(defun a ()");
    Window w;
    TForm1& f = *w.Form;
    w.Scan(dir.Path());
    QTRY_COMPARE(f.StatusBar1->currentMessage(), QStringLiteral("Функций:  1 . Из них команд:  0"));
    QVERIFY(!f.lbClashes->isVisible());
    QTest::keyClick(f.TreeView1, Qt::Key_F8);
    QCOMPARE(f.Selected(), nullptr);
  }

#ifndef _WIN32
  // A file reached by two paths is one file: no clash, counted once.
  void aFileLinkedIntoTwoSubfoldersIsShownOnce() {
    TempDir dir;
    kelmora::testing::MakeFolders(dir.Path() + kSep + "sub1");
    kelmora::testing::MakeFolders(dir.Path() + kSep + "sub2");
    dir.Write("sub1" + kSep + "common.lsp", "(defun common ()\r\n(defun c:Run ()");
    QCOMPARE(::symlink("../sub1/common.lsp", (dir.Path() + "/sub2/common.lsp").c_str()), 0);
    Window w;
    TForm1& f = *w.Form;
    w.Form->acSubfolders->setChecked(true);
    w.Scan(dir.Path());
    const std::string common = "sub1" + kSep + "common.lsp";
    QCOMPARE(ShowTree(*f.FTree), Q("c:Run[" + common + "] common[" + common + "]"));
    QTRY_COMPARE(f.StatusBar1->currentMessage(), QStringLiteral("Функций:  2 . Из них команд:  1"));
    QVERIFY(!f.lbClashes->isVisible());
  }

  // One file that cannot be read does not end the scan of a library.
  void aFileThatCannotBeReadIsSkippedAndNamedInTheStatusBar() {
    Library lib;
    const kelmora::testing::TUnreadableFile broken(lib.Dir, "sub" + kSep + "broken.lsp");
    Window w;
    TForm1& f = *w.Form;
    lib.ScanWithSubfolders(w);
    QCOMPARE(ShowTree(*f.FTree),
             Q("c:Go[utils.lsp] trim[]{" + lib.Sub() + "[" + lib.Sub() + "],utils.lsp[utils.lsp]}"));
    QTRY_COMPARE(f.StatusBar1->currentMessage(), QStringLiteral("Функций:  3 . Из них команд:  1"));
    QVERIFY(f.lbSkipped->isVisible());
    QCOMPARE(f.lbSkipped->text(), QStringLiteral("Пропущено файлов: 1"));
    QCOMPARE(f.lbSkipped->toolTip(), QStringLiteral("Не удалось прочитать файл ") + Q(broken.Path()));

    // Skipped folders and files both.
    const kelmora::testing::TUnlistableFolder locked(lib.Dir, "locked");
    {
      const kelmora::testing::TAsOtherUser nobody(lib.Dir);
      w.Scan(lib.Dir.Path());
    }
    QCOMPARE(f.FFileList->Count(), 2);
    QCOMPARE(f.lbSkipped->text(), QStringLiteral("Пропущено папок: 1, файлов: 1"));
    QCOMPARE(f.lbSkipped->toolTip(), QStringLiteral("Не удалось прочитать папку ") + Q(locked.Path()) +
                                         QStringLiteral("\nНе удалось прочитать файл ") + Q(broken.Path()));
  }

  void aSubfolderThatCannotBeListedIsNamedInTheStatusBar() {
    Library lib;
    const kelmora::testing::TUnlistableFolder locked(lib.Dir, "locked");
    Window w;
    TForm1& f = *w.Form;
    f.acSubfolders->setChecked(true);
    {
      const kelmora::testing::TAsOtherUser nobody(lib.Dir);
      w.Scan(lib.Dir.Path());
      QCOMPARE(f.FFileList->Count(), 2);
    }
    QVERIFY(f.lbSkipped->isVisible());
    QCOMPARE(f.lbSkipped->text(), QStringLiteral("Пропущено папок: 1"));
    QCOMPARE(f.lbSkipped->toolTip(), QStringLiteral("Не удалось прочитать папку ") + Q(locked.Path()));
    QTRY_COMPARE(f.StatusBar1->currentMessage(), QStringLiteral("Функций:  3 . Из них команд:  1"));

    // The next scan that skips nothing clears the field.
    f.acSubfolders->setChecked(false);
    w.Scan(lib.Dir.Path());
    QVERIFY(!f.lbSkipped->isVisible());
  }
#endif
};

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  // The tests read the Russian texts, whatever the system's language.
  SetInterfaceLanguage(TLanguage::Russian);
  LibrariesTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "libraries_test.moc"
