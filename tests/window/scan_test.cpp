#include "support/tempdir.h"
#include "window/application.h"
#include "window/fixture.h"
#include "window/form2.h"
#include "window/modal.h"
#include "window/translation.h"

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
    auto seen = AnswerNextDialog("OK");
    w.Scan(locked.Path());
    if (root)
      QCOMPARE(::seteuid(0), 0);
    QCOMPARE(seen->Text, "Не удалось прочитать папку " + Q(locked.Path()) + ": нет доступа.");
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
    QTRY_COMPARE_WITH_TIMEOUT(f.StatusBar1->currentMessage(), QStringLiteral("Функций:  5 . Из них команд:  1"), 15000);
    const QString status = f.StatusBar1->currentMessage();
    // The user is told, once the busy state is over.
    bool idleMeanwhile = false;
    auto seen = AnswerNextDialog("OK", [&] { idleMeanwhile = !f.FBusy && f.isEnabled() && !f.Form2->isVisible(); });
    w.Scan(p.Dir.Path());
    QVERIFY(seen->Shown);
#ifdef _WIN32
    const QString why = QStringLiteral("нет доступа");  // held open for writing
#else
    const QString why = QStringLiteral("нет такого файла или папки");  // a link to nothing
#endif
    QCOMPARE(seen->Text, "Не удалось прочитать файл " + Q(p.Path("broken.lsp")) + ": " + why + ".");
    QVERIFY(idleMeanwhile);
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
    QTest::keyClick(f.Memo1, Qt::Key_Home, Qt::ControlModifier);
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
    auto seen = AnswerNextDialog("OK");
    w.Click(w.Find("c:Line2"));
    QCOMPARE(seen->Text, "Не удалось прочитать файл " + Q(p.Path("geom.lsp")) + ": нет такого файла или папки.");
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
    auto seen = AnswerNextDialog("OK");
    w.Click(w.Find("huge"));
    QCOMPARE(seen->Text, QStringLiteral("Файл слишком велик для редактора."));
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
    QTest::keyClick(f.Memo1, Qt::Key_Home, Qt::ControlModifier);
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

  // Whatever opens a definition shows its line in the upper third of the
  // pane, or as near as the end of the text allows, with the caret at the
  // start of the name, whatever the case of "defun" and the pane's height.
  void definitionOpensInTheUpperThird_data() {
    QTest::addColumn<int>("definitionLine");
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("opener");
    QTest::addColumn<int>("paneHeight");  // 0: as the window comes
    const QString plain = "(defun target (x)";
    for (const char* opener : {"click", "quick search", "F12", "Ctrl+click"}) {
      QTest::addRow("line 100, %s", opener) << 100 << plain << opener << 0;
      QTest::addRow("near the end, %s", opener) << 395 << plain << opener << 0;
    }
    QTest::newRow("first line") << 0 << plain << "click" << 0;
    QTest::newRow("a tall pane") << 100 << plain << "click" << 900;
    QTest::newRow("a low pane") << 100 << plain << "click" << 120;
    QTest::newRow("upper case") << 100 << "(DEFUN target (x)" << "click" << 0;
    QTest::newRow("mixed case, nil arguments") << 100 << "(Defun  target nil" << "F12" << 0;
  }
  void definitionOpensInTheUpperThird() {
    QFETCH(int, definitionLine);
    QFETCH(QString, definition);
    QFETCH(QString, opener);
    QFETCH(int, paneHeight);
    TempDir dir;
    std::string text;
    for (int i = 0; i < 400; ++i)
      text += i == definitionLine ? definition.toStdString() + "\r\n" : "(setq a 1)\r\n";
    dir.Write("long.lsp", text);
    dir.Write("call.lsp", "(defun c:Call ()\r\n  (target 1))\r\n");
    Window w;
    TForm1& f = *w.Form;
    if (paneHeight)
      f.resize(f.width(), f.height() - f.Memo1->height() + paneHeight);
    w.Scan(dir.Path());
    QVERIFY(w.Find("target"));
    if (opener == "click") {
      w.Click(w.Find("target"));
    } else if (opener == "quick search") {
      QTest::keyClicks(f.edFastSearch, "targ");
    } else {
      w.Click(w.Find("c:Call"));
      QTextCursor caret = f.Memo1->textCursor();
      caret.setPosition(f.Memo1->toPlainText().indexOf("target") + 2);
      f.Memo1->setTextCursor(caret);
      f.Memo1->setFocus();
      if (opener == "F12")
        QTest::keyClick(f.Memo1, Qt::Key_F12);
      else
        QTest::mouseClick(f.Memo1->viewport(), Qt::LeftButton, Qt::ControlModifier, f.Memo1->cursorRect().center());
    }
    QCOMPARE(f.windowTitle(), "Kelmora -" + Q(dir.Path() + kSep + "long.lsp"));
    const QTextCursor caret = f.Memo1->textCursor();
    QCOMPARE(caret.blockNumber(), definitionLine);
    QCOMPARE(caret.positionInBlock(), int(definition.indexOf("target")));
    const int lineHeight = f.Memo1->fontMetrics().lineSpacing();
    const int visible = f.Memo1->viewport()->height() / lineHeight;
    QVERIFY(visible > 3);
    const int top = f.Memo1->cursorForPosition(QPoint(4, lineHeight / 2)).blockNumber();
    const int bottom = f.Memo1->cursorForPosition(QPoint(4, f.Memo1->viewport()->height() - 1)).blockNumber();
    QVERIFY2(top <= definitionLine && definitionLine <= bottom, "the definition is in view");
    if (definitionLine + visible >= 400)
      QCOMPARE(bottom, 400);  // the end of the text is in view
    else
      QVERIFY2(definitionLine - top <= visible / 3, qPrintable(QString("line %1 of %2").arg(definitionLine - top).arg(visible)));
    QCOMPARE(f.Memo1->horizontalScrollBar()->value(), 0);
  }

  // Comments and strings are skipped; the first real definition of the name wins.
  void definitionsInCommentsAndStringsAreSkipped() {
    TempDir dir;
    std::string text = ";; old: (defun foo (x)\r\n;| (defun foo |;\r\n(princ \"(defun foo (\")\r\n";
    for (int i = 0; i < 200; ++i)
      text += "(setq a 1)\r\n";
    text += "(defun FOO (x)\r\n(defun foo (y)\r\n";
    dir.Write("c.lsp", text);
    Window w;
    TForm1& f = *w.Form;
    w.Scan(dir.Path());
    // The scanner, blind to strings, finds a second "foo" in the string.
    w.Click(w.Find("c.lsp", w.Find("foo")));
    QCOMPARE(f.Memo1->textCursor().blockNumber(), 203);
    QCOMPARE(f.Memo1->textCursor().positionInBlock(), 7);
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
  // The tests read the Russian texts, whatever the system's language.
  SetInterfaceLanguage(TLanguage::Russian);
  ScanTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "scan_test.moc"
