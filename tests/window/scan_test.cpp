#include "support/tempdir.h"
#include "window/application.h"
#include "window/fixture.h"
#include "window/form2.h"
#include "window/modal.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QTextBlock>
#include <QTreeView>
#include <sys/stat.h>
#include <unistd.h>

using namespace kelmora;
using kelmora::testing::AnswerNextDialog;
using kelmora::testing::kSep;
using kelmora::testing::Q;
using kelmora::testing::Project;
using kelmora::testing::ReadBytes;
using kelmora::testing::ShowTree;
using kelmora::testing::TempDir;
using kelmora::testing::Window;


class ScanTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { kelmora::testing::CancelPendingAnswers(); }

  void scanShowsTheTreeOfTheViewAndTheCounts() {
    Project p;
    Window w;
    w.Scan(p.Dir.Path());
    TForm1& f = *w.Form;
    QCOMPARE(ShowTree(*f.FTree),
             QStringLiteral("c:Line2[geom.lsp] helper[util.lsp] mid[]{geom.lsp[geom.lsp],util.lsp[util.lsp]}"));
    QTRY_COMPARE(f.StatusBar1->currentMessage(), QStringLiteral("Функций:  4 . Из них команд:  1"));
    QVERIFY(!f.FBusy);
    QVERIFY(f.isEnabled());
    QVERIFY(!f.Form2->isVisible());
    QCOMPARE(f.FTreeModel->rowCount(), 3);
    QCOMPARE(f.FTreeModel->rowCount(f.FTreeModel->IndexOf(w.Find("mid"))), 2);
  }

  void missingFolderIsReported() {
    Window w;
    TForm1& f = *w.Form;
    f.edPath->setText("/nonexistent/folder");
    auto seen = AnswerNextDialog("OK");
    f.Button2Click();
    QVERIFY(seen->Shown);
    QCOMPARE(seen->Text, QStringLiteral("Такой директории не существет\r\n/nonexistent/folder"));
    QCOMPARE(seen->Buttons, QStringList{"OK"});
    QVERIFY(f.StatusBar1->currentMessage().isEmpty());
  }

#ifndef _WIN32
  // (A folder that lists nothing to its reader is made here with POSIX rights.)
  // A folder that exists but cannot be listed: an empty tree, and the status
  // line counts that empty tree, not the folder scanned before.
  void folderThatCannotBeListedShowsEmptyCounts() {
    Project p;
    TempDir locked;
    locked.Write("a.lsp", "(defun a ()");
    QCOMPARE(::chmod(locked.Path().c_str(), 0), 0);
    Window w;
    TForm1& f = *w.Form;
    w.Scan(p.Dir.Path());
    QTRY_COMPARE(f.StatusBar1->currentMessage(), QStringLiteral("Функций:  4 . Из них команд:  1"));
    // Root may list any folder: scan as an ordinary user for the moment.
    const bool root = ::geteuid() == 0;
    if (root)
      QCOMPARE(::seteuid(65534), 0);
    w.Scan(locked.Path());
    if (root)
      QCOMPARE(::seteuid(0), 0);
    QCOMPARE(f.FFileList->Count(), 0);
    QCOMPARE(f.FTree->RootCount(), 0);
    QTRY_COMPARE(f.StatusBar1->currentMessage(), QStringLiteral("Функций:  0 . Из них команд:  0"));
    QVERIFY(!f.FBusy && f.isEnabled());
    ::chmod(locked.Path().c_str(), 0700);
  }

#endif

  void fileThatCannotBeOpenedEndsTheScan() {
    Project p;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(p.Dir.Path());
    const kelmora::testing::TUnreadableFile broken(p.Dir, "broken.lsp");
    // Read and put into the tree before the failing file is met. The watcher
    // adds it to the tree and the counts first.
    p.Dir.Write("aaa.lsp", "(defun early ()");
    QTRY_COMPARE(f.StatusBar1->currentMessage(), QStringLiteral("Функций:  5 . Из них команд:  1"));
    const QString status = f.StatusBar1->currentMessage();
    w.Scan(p.Dir.Path());
    QCOMPARE(f.FTree->RootCount(), 0);
    QVERIFY(f.FFileList->Count() >= 1);
    QCOMPARE(f.FFileList->Strings(f.FFileList->Count() - 1), p.Path("broken.lsp"));
    QVERIFY(!f.FBusy && f.isEnabled() && !f.Form2->isVisible());
    QCOMPARE(f.StatusBar1->currentMessage(), status);
  }

  // The save question of a scan comes inside the busy state; Cancel
  // abandons the scan before anything changes.
  void scanAsksBeforeEmptyingTheEditor() {
    Project p;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(p.Dir.Path());
    QTRY_VERIFY(!f.StatusBar1->currentMessage().isEmpty());
    f.TreeView1->expand(f.FTreeModel->IndexOf(w.Find("mid")));
    w.Click(w.Find("helper"));
    QCOMPARE(f.windowTitle(), "Kelmora -" + Q(p.Path("util.lsp")));
    QTest::keyClicks(f.Memo1, "; edit");
    // A file the watcher adds before the scan.
    p.Dir.Write("new.lsp", "(defun more ()");
    QTRY_COMPARE(f.StatusBar1->currentMessage(), QStringLiteral("Функций:  5 . Из них команд:  1"));
    const QString tree = ShowTree(*f.FTree);
    const QString status = f.StatusBar1->currentMessage();

    bool busyWhileAsked = false, waitShown = false;
    auto seen = AnswerNextDialog("Cancel", [&] {
      busyWhileAsked = !f.isEnabled() && f.FBusy;
      waitShown = f.Form2->isVisible();
    });
    f.acScan->trigger();
    QVERIFY(seen->Shown);
    QVERIFY(busyWhileAsked);
    QVERIFY(waitShown);
    QCOMPARE(ShowTree(*f.FTree), tree);
    // The user keeps their place: selection and expanded nodes as they were.
    QCOMPARE(f.Selected(), w.Find("helper"));
    QVERIFY(f.TreeView1->isExpanded(f.FTreeModel->IndexOf(w.Find("mid"))));
    QCOMPARE(f.StatusBar1->currentMessage(), status);
    QVERIFY(f.Memo1->toPlainText().startsWith("; edit"));
    QVERIFY(f.FEditor->IsModified());
    QVERIFY(!f.FBusy && f.isEnabled() && !f.Form2->isVisible());

    auto again = AnswerNextDialog("&No");
    f.acScan->trigger();
    QVERIFY(again->Shown);
    QCOMPARE(ShowTree(*f.FTree), tree);
    QVERIFY(!f.Selected());
    QVERIFY(f.Memo1->toPlainText().isEmpty());
    QCOMPARE(ReadBytes(p.Path("util.lsp")).substr(0, 6), std::string("(defun"));
  }

  void selectingADefinitionOpensItsFile() {
    Project p;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(p.Dir.Path());
    w.Click(w.Find("util.lsp"));  // a file node under the group "mid"
    QCOMPARE(f.windowTitle(), "Kelmora -" + Q(p.Path("util.lsp")));
    QCOMPARE(f.FEditor->CurrentFile()->FileName, p.Path("util.lsp"));
    QVERIFY(f.Memo1->toPlainText().startsWith("(defun MID (x)"));

    // A group root carries no record: nothing is loaded, caption and file stay.
    w.Click(w.Find("mid"));
    QCOMPARE(f.windowTitle(), "Kelmora -" + Q(p.Path("util.lsp")));
    QVERIFY(f.Memo1->toPlainText().startsWith("(defun MID (x)"));
  }

  void failedLoadKeepsCaptionAndCurrentFile() {
    Project p;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(p.Dir.Path());
    w.Click(w.Find("helper"));
    QCOMPARE(::unlink(p.Path("geom.lsp").c_str()), 0);
    w.Click(w.Find("c:Line2"));
    QCOMPARE(f.Selected(), w.Find("c:Line2"));
    QCOMPARE(f.windowTitle(), "Kelmora -" + Q(p.Path("util.lsp")));
    QCOMPARE(f.FEditor->CurrentFile()->FileName, p.Path("util.lsp"));
  }

  void aFileTooLargeForTheEditorIsNotLoaded() {
    TempDir dir;
    dir.Write("small.lsp", "(defun small ()\r\n");
    dir.Write("huge.lsp", "(defun huge (" + std::string(2 << 20, 'x') + ")\r\n");
    Window w;
    TForm1& f = *w.Form;
    w.Scan(dir.Path());
    w.Click(w.Find("small"));
    w.Click(w.Find("huge"));
    QCOMPARE(f.Selected(), w.Find("huge"));
    QCOMPARE(f.windowTitle(), "Kelmora -" + Q(dir.Path() + kSep + "small.lsp"));
    QCOMPARE(f.Memo1->toPlainText(), QStringLiteral("(defun small ()\n"));
  }

  // Cancel to the save question keeps the selection, whether a click or the
  // quick search tried to move it.
  void cancelKeepsTheSelection_data() {
    QTest::addColumn<bool>("quickSearch");
    QTest::newRow("click") << false;
    QTest::newRow("quick search") << true;
  }
  void cancelKeepsTheSelection() {
    QFETCH(bool, quickSearch);
    Project p;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(p.Dir.Path());
    w.Click(w.Find("helper"));
    QTest::keyClicks(f.Memo1, "x");
    auto seen = AnswerNextDialog("Cancel");
    if (quickSearch)
      QTest::keyClicks(f.edFastSearch, "c");
    else
      w.Click(w.Find("c:Line2"));
    QVERIFY(seen->Shown);
    QCOMPARE(f.Selected(), w.Find("helper"));
    QVERIFY(f.Memo1->toPlainText().startsWith("x(defun MID"));
    QCOMPARE(f.windowTitle(), "Kelmora -" + Q(p.Path("util.lsp")));
  }

  // The caret goes V lines below the definition, or to line C - V + 5 when
  // the definition is one of the last V lines.
  void scrollTargetLine_data() {
    QTest::addColumn<int>("definitionLine");
    QTest::addColumn<bool>("nearTheEnd");
    QTest::newRow("early") << 10 << false;
    QTest::newRow("one of the last V lines") << 395 << true;
  }
  void scrollTargetLine() {
    QFETCH(int, definitionLine);
    QFETCH(bool, nearTheEnd);
    TempDir dir;
    std::string text;
    for (int i = 0; i < 400; ++i)
      text += i == definitionLine ? "(defun target (x)\r\n" : "(setq a 1)\r\n";
    dir.Write("long.lsp", text);
    Window w;
    TForm1& f = *w.Form;
    w.Scan(dir.Path());
    w.Click(w.Find("target"));
    // 8 points at 96 dots per inch are 11 pixels; a line is 3 pixels more.
    const int v = f.Memo1->viewport()->height() / (11 + 3);
    const int count = f.Memo1->document()->blockCount();
    QCOMPARE(count, 401);
    QVERIFY(v > 5);
    const int caretLine = f.Memo1->textCursor().blockNumber();
    QCOMPARE(caretLine, nearTheEnd ? count - v + 5 : definitionLine + v);
    QCOMPARE(f.Memo1->textCursor().positionInBlock(), 0);
  }

  void definitionInACommentComesFirst() {
    TempDir dir;
    std::string text = ";; old: (defun foo (x)\r\n";
    for (int i = 0; i < 200; ++i)
      text += "(setq a 1)\r\n";
    text += "(defun foo (x)\r\n";
    dir.Write("c.lsp", text);
    Window w;
    TForm1& f = *w.Form;
    w.Scan(dir.Path());
    w.Click(w.Find("foo"));
    // 8 points at 96 dots per inch are 11 pixels; a line is 3 pixels more.
    const int v = f.Memo1->viewport()->height() / (11 + 3);
    QCOMPARE(f.Memo1->textCursor().blockNumber(), v);
  }

  void upperCaseDefunOpensAtTheStart() {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 200; ++i)
      text += "(setq a 1)\r\n";
    text += "(DEFUN Foo (x)\r\n";
    dir.Write("u.lsp", text);
    Window w;
    w.Scan(dir.Path());
    w.Click(w.Find("Foo"));
    QCOMPARE(w.Form->Memo1->textCursor().position(), 0);
    QCOMPARE(w.Form->Memo1->verticalScrollBar()->value(), 0);
  }

  void quickSearchSelectsTheFirstRootWithThePrefix() {
    Project p;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(p.Dir.Path());
    QTest::keyClicks(f.edFastSearch, "C:l");
    QCOMPARE(f.Selected(), w.Find("c:Line2"));
    QCOMPARE(f.windowTitle(), "Kelmora -" + Q(p.Path("geom.lsp")));
    QTest::keyClicks(f.edFastSearch, "ine2-and-more");
    QCOMPARE(f.Selected(), w.Find("c:Line2"));
    f.edFastSearch->clear();
    QCOMPARE(f.Selected(), w.Find("c:Line2"));
    QTest::keyClicks(f.edFastSearch, "MI");
    QCOMPARE(f.Selected(), w.Find("mid"));
  }

  // File names are the file system's bytes (UTF-8 here), not function names
  // of the 8-bit code page: the tree shows them as the caption does, and the
  // quick search finds them.
  void fileNamesReadAsTheFileSystemNamesThem() {
    TempDir dir;
    const std::string cyrillic = "\xd0\x93\xd0\xb5\xd0\xbe\xd0\xbc.lsp";  // Геом.lsp
    const std::string chinese = "\xe5\xb7\xa5\xe5\x85\xb7.lsp";            // 工具.lsp
    dir.Write(cyrillic, "(defun shared ()\r\n");
    dir.Write(chinese, "(defun shared ()\r\n");
    Window w;
    TForm1& f = *w.Form;
    w.Scan(dir.Path());
    const TTreeNode* shared = w.Find("shared");
    QVERIFY(shared && shared->Count() == 2);
    QStringList children;
    for (int i = 0; i < 2; ++i)
      children << f.FTreeModel->data(f.FTreeModel->IndexOf(shared->Child(i))).toString();
    children.sort();
    QCOMPARE(children, (QStringList{QStringLiteral("Геом.lsp"), QStringLiteral("工具.lsp")}));

    QTest::mouseClick(f.ToolButton6, Qt::LeftButton);
    kelmora::testing::TypeText(f.edFastSearch, QStringLiteral("гео"));
    QVERIFY(f.Selected());
    QCOMPARE(f.FTreeModel->data(f.FTreeModel->IndexOf(f.Selected())).toString(), QStringLiteral("Геом.lsp"));
    f.edFastSearch->clear();
    kelmora::testing::TypeText(f.edFastSearch, QStringLiteral("工"));
    QCOMPARE(f.FTreeModel->data(f.FTreeModel->IndexOf(f.Selected())).toString(), QStringLiteral("工具.lsp"));
    QCOMPARE(f.windowTitle(), "Kelmora -" + QString::fromStdString(dir.Path() + kelmora::testing::kSep + chinese));
  }

  void editedNodeTextIsUsedForMatching() {
    Project p;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(p.Dir.Path());
    const QModelIndex index = f.FTreeModel->IndexOf(w.Find("helper"));
    QVERIFY(f.FTreeModel->setData(index, QStringLiteral("zeta")));
    QCOMPARE(f.FTreeModel->data(index).toString(), QStringLiteral("zeta"));
    QTest::keyClicks(f.edFastSearch, "ze");
    QCOMPARE(f.Selected(), w.Find("zeta"));
    QCOMPARE(w.FileRecord("util.lsp")->Names(), (TNameList{"MID", "helper"}));
  }
};

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  ScanTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "scan_test.moc"
