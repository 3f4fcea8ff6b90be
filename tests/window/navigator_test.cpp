// Opening places in the editor as the user meets it: outside changes to the
// file shown, revert and undo, live patches that move the tree's selection,
// and the caption.

#include "support/tempdir.h"
#include "window/application.h"
#include "window/fixture.h"
#include "window/modal.h"
#include "window/translation.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTreeView>
#include <unistd.h>

using namespace kelmora;
using kelmora::testing::AnswerNextDialog;
using kelmora::testing::Project;
using kelmora::testing::Q;
using kelmora::testing::ReadBytes;
using kelmora::testing::Window;

namespace {

// Puts the caret on line `line` (from 0) of the editor, at its start.
void CaretToLine(TForm1& f, int line) {
  QTextCursor caret(f.Memo1->document()->findBlockByNumber(line));
  f.Memo1->setTextCursor(caret);
  f.Memo1->setFocus();
}

}  // namespace

class NavigatorTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { kelmora::testing::CancelPendingAnswers(); }

  // Unmodified text follows the file on disk and keeps the caret's line.
  void anOutsideChangeReloadsUnmodifiedText() {
    Project p;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(p.Dir.Path());
    w.Click(w.Find("helper"));
    CaretToLine(f, 3);
    const std::string util = ReadBytes(p.Path("util.lsp"));
    p.Dir.Write("util.lsp", util + "(defun more ()\r\n  t)\r\n");
    QTRY_VERIFY(f.Memo1->toPlainText().contains("(defun more ()"));
    QVERIFY(w.Find("more"));
    QVERIFY(!f.FEditor->IsModified());
    QCOMPARE(f.Memo1->textCursor().blockNumber(), 3);
    w.Idle();
    QVERIFY(!f.lbFileState->isVisible());
  }

  // Modified text is kept and the status bar says the file changed; Save
  // asks before writing over the other program's change.
  void anOutsideChangeToModifiedTextIsNeverLost() {
    Project p;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(p.Dir.Path());
    w.Click(w.Find("helper"));
    CaretToLine(f, 0);
    QTest::keyClicks(f.Memo1, "; mine");
    QTest::keyClick(f.Memo1, Qt::Key_Return);
    const std::string outside = ReadBytes(p.Path("util.lsp")) + "(defun more ()\r\n  t)\r\n";
    p.Dir.Write("util.lsp", outside);
    QTRY_VERIFY(w.Find("more"));
    w.Idle();
    QVERIFY(f.lbFileState->isVisible());
    QCOMPARE(f.lbFileState->text(), QStringLiteral("Файл изменён другой программой"));
    QVERIFY(f.Memo1->toPlainText().startsWith("; mine\n"));
    QVERIFY(!f.Memo1->toPlainText().contains("(defun more"));

    auto no = AnswerNextDialog(QStringLiteral("&Нет"));
    QTest::keySequence(&f, QKeySequence("Ctrl+S"));
    QVERIFY(no->Shown);
    QCOMPARE(no->Text, QStringLiteral("Файл изменён другой программой. Перезаписать его?"));
    QCOMPARE(ReadBytes(p.Path("util.lsp")), outside);
    QVERIFY(f.FEditor->IsModified());

    auto yes = AnswerNextDialog(QStringLiteral("&Да"));
    w.Idle();
    f.acSave->trigger();
    QVERIFY(yes->Shown);
    QCOMPARE(ReadBytes(p.Path("util.lsp")).substr(0, 8), std::string("; mine\r\n"));
    QVERIFY(!f.FEditor->IsModified());
    w.Idle();
    QVERIFY(!f.lbFileState->isVisible());

    // The program's own save is no outside change: the next save asks nothing.
    QTest::keyClicks(f.Memo1, ";");
    auto unexpected = AnswerNextDialog(QStringLiteral("&Нет"));
    QTest::qWait(1500);  // the watcher has seen the save by now
    w.Idle();
    f.acSave->trigger();
    QVERIFY(!unexpected->Shown);
    QVERIFY(!f.FEditor->IsModified());
  }

  // A file deleted while the editor holds it keeps its text, marked
  // modified; the status bar says so, and Save writes it back.
  void aFileDeletedWhileOpenIsKeptForSave() {
    Project p;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(p.Dir.Path());
    w.Click(w.Find("helper"));
    const std::string util = ReadBytes(p.Path("util.lsp"));
    QCOMPARE(::unlink(p.Path("util.lsp").c_str()), 0);
    QTRY_VERIFY(!w.Find("helper"));
    w.Idle();
    QVERIFY(f.FEditor->IsModified());
    QVERIFY(f.lbFileState->isVisible());
    QCOMPARE(f.lbFileState->text(), QStringLiteral("Файл удалён"));
    QCOMPARE(f.windowTitle(), "Kelmora -" + Q(p.Path("util.lsp")));
    auto unexpected = AnswerNextDialog(QStringLiteral("&Нет"));
    f.acSave->trigger();
    QVERIFY(!unexpected->Shown);
    QCOMPARE(ReadBytes(p.Path("util.lsp")), util);
    QVERIFY(!f.FEditor->IsModified());
    // The file joins the list and the tree again, and the editor follows it.
    QTRY_VERIFY(w.Find("helper"));
    w.Idle();
    QVERIFY(!f.lbFileState->isVisible());
    p.Dir.Write("util.lsp", util + "(defun more ()\r\n");
    QTRY_VERIFY(f.Memo1->toPlainText().contains("(defun more ()"));
  }

  void revertCanBeUndone() {
    Project p;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(p.Dir.Path());
    w.Click(w.Find("helper"));
    const QString original = f.Memo1->toPlainText();
    CaretToLine(f, 0);
    QTest::keyClicks(f.Memo1, "typed ");
    QTest::keyClick(f.Memo1, Qt::Key_Return);
    QTest::keyClicks(f.Memo1, "more");
    w.Idle();
    f.acCancel->trigger();
    QCOMPARE(f.Memo1->toPlainText(), original);
    QVERIFY(!f.FEditor->IsModified());
    QTest::keyClick(f.Memo1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.Memo1->toPlainText(), "typed \nmore" + original);
    QVERIFY(f.FEditor->IsModified());
  }

  // Saving a rename of the selected definition: the patch deletes its node,
  // and the editor keeps its file; the tree selects the renamed definition.
  void aPatchNeverOpensAnotherFile() {
    Project p;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(p.Dir.Path());
    w.Click(w.Find("helper"));
    const std::string geom = ReadBytes(p.Path("geom.lsp"));
    QTextCursor caret = f.Memo1->textCursor();
    QCOMPARE(caret.selectedText(), QString());
    caret.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 6);
    QCOMPARE(caret.selectedText(), QStringLiteral("helper"));
    f.Memo1->setTextCursor(caret);
    f.Memo1->setFocus();
    QTest::keyClicks(f.Memo1, "aide");
    w.Idle();
    QTest::keySequence(&f, QKeySequence("Ctrl+S"));
    QTRY_VERIFY(w.Find("aide") && !w.Find("helper"));
    QCOMPARE(f.FEditor->CurrentFile()->FileName, p.Path("util.lsp"));
    QVERIFY(f.Memo1->toPlainText().contains("(defun aide ()"));
    QCOMPARE(f.windowTitle(), "Kelmora -" + Q(p.Path("util.lsp")));
    QCOMPARE(f.Selected(), w.Find("aide"));
    QTest::keyClicks(f.Memo1, "2");
    w.Idle();
    QTest::keySequence(&f, QKeySequence("Ctrl+S"));
    QVERIFY(ReadBytes(p.Path("util.lsp")).find("(defun aide2 ()") != std::string::npos);
    QCOMPARE(ReadBytes(p.Path("geom.lsp")), geom);
  }

  // The caption names the editor's file only while the editor holds it.
  void theCaptionNamesOnlyTheFileShown() {
    Project p;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(p.Dir.Path());
    w.Click(w.Find("helper"));
    QCOMPARE(f.windowTitle(), "Kelmora -" + Q(p.Path("util.lsp")));
    w.Scan(p.Dir.Path());
    QVERIFY(f.Memo1->toPlainText().isEmpty());
    QCOMPARE(f.windowTitle(), QStringLiteral("Kelmora"));
  }
};

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  // The tests read the Russian texts, whatever the system's language.
  SetInterfaceLanguage(TLanguage::Russian);
  NavigatorTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "navigator_test.moc"
