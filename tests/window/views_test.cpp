#include "support/tempdir.h"
#include "window/application.h"
#include "window/fixture.h"
#include "window/form2.h"
#include "window/modal.h"
#include "window/translation.h"
#include "workers/changethread.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

using namespace kelmora;
using kelmora::testing::AnswerNextDialog;
using kelmora::testing::Describe;
using kelmora::testing::FreshScan;
using kelmora::testing::Project;
using kelmora::testing::Q;
using kelmora::testing::ReadBytes;
using kelmora::testing::ShowTree;
using kelmora::testing::TempDir;
using kelmora::testing::Window;
using kelmora::testing::WindowShows;

namespace {

const char* const kByFunctions = "c:Line2[geom.lsp] helper[util.lsp] mid[]{geom.lsp[geom.lsp],util.lsp[util.lsp]}";
const char* const kByFiles = "empty.lsp[empty.lsp] geom.lsp[geom.lsp]{c:Line2[geom.lsp],mid[geom.lsp]} util.lsp[util.lsp]{helper[util.lsp],MID[util.lsp]}";

}  // namespace

class ViewsTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { kelmora::testing::CancelPendingAnswers(); }

  void switchingTwiceReturnsTheSameTreeWithTheSameRecords() {
    Project p;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(p.Dir.Path());
    QCOMPARE(ShowTree(*f.FTree), QString(kByFunctions));
    const TFileRecord helperRecord = w.Find("helper")->Record;

    QTest::mouseClick(f.ToolButton6, Qt::LeftButton);
    QCOMPARE(ShowTree(*f.FTree), QString(kByFiles));
    QVERIFY(!f.FByFunctions);
    QVERIFY(f.ToolButton6->isChecked() && !f.ToolButton5->isChecked());
    QVERIFY(f.FOtherView);

    QTest::mouseClick(f.ToolButton5, Qt::LeftButton);
    QCOMPARE(ShowTree(*f.FTree), QString(kByFunctions));
    QCOMPARE(w.Find("helper")->Record, helperRecord);
    QVERIFY(f.ToolButton5->isChecked());

    // The view that is already shown: nothing changes.
    QTest::mouseClick(f.ToolButton5, Qt::LeftButton);
    QCOMPARE(ShowTree(*f.FTree), QString(kByFunctions));
    QCOMPARE(ShowTree(*f.FOtherView), QString(kByFiles));
    QVERIFY(f.ToolButton5->isChecked());
  }

  // The first switch after a scan asks the save question. Cancel, or Yes with
  // a save that fails, abandons the switch: mode, buttons, saved view, tree,
  // selection, expanded nodes and text all stay as they were, and the watcher
  // goes on patching the tree by its own view's rules.
  void anAbandonedFirstSwitchChangesNothing_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("cancel") << "Cancel";
    QTest::newRow("save fails") << "&Yes";
  }
  void anAbandonedFirstSwitchChangesNothing() {
    QFETCH(QString, answer);
    Project p;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(p.Dir.Path());
    f.TreeView1->expand(f.FTreeModel->IndexOf(w.Find("mid")));
    w.Click(w.Find("helper"));
    QTest::keyClick(f.Memo1, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(f.Memo1, "x");
    if (answer == "&Yes")
      kelmora::testing::MakeReadOnly(p.Path("util.lsp"));
    // A failed save is told once the busy state is over.
    bool idleMeanwhile = false;
    const auto seen = kelmora::testing::AnswerDialogsInTurn(
        answer == "&Yes" ? QStringList{answer, "OK"} : QStringList{answer},
        [&] { idleMeanwhile = !f.FBusy && f.isEnabled() && !f.Form2->isVisible(); });
    QTest::mouseClick(f.ToolButton6, Qt::LeftButton);
    QVERIFY(seen.back()->Shown);
    if (answer == "&Yes") {
      QCOMPARE(seen[1]->Text, "Не удалось сохранить файл " + Q(p.Path("util.lsp")) + ": только для чтения.");
      QVERIFY(idleMeanwhile);
    }
    QVERIFY(f.FByFunctions);
    QVERIFY(f.ToolButton5->isChecked() && !f.ToolButton6->isChecked());
    QVERIFY(!f.FOtherView);
    QCOMPARE(ShowTree(*f.FTree), QString(kByFunctions));
    QCOMPARE(f.Selected(), w.Find("helper"));
    QVERIFY(f.TreeView1->isExpanded(f.FTreeModel->IndexOf(w.Find("mid"))));
    QVERIFY(f.Memo1->toPlainText().startsWith("x(defun MID"));
    QVERIFY(f.FEditor->IsModified());
    QVERIFY(!f.FBusy && f.isEnabled());

    // A name added to another file becomes a root of its own, as the view by
    // functions has it.
    p.Dir.Write("empty.lsp", "(defun added ()\r\n");
    QTRY_VERIFY(w.Find("added"));
    QCOMPARE(w.Find("added")->Parent(), nullptr);
    QCOMPARE(RecordFileName(w.Find("added")->Record), std::string("empty.lsp"));
  }

  void laterSwitchesAskNothingAndKeepTheEditor() {
    Project p;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(p.Dir.Path());
    QTest::mouseClick(f.ToolButton6, Qt::LeftButton);
    w.Click(w.Find("helper"));
    QTest::keyClick(f.Memo1, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(f.Memo1, "x");
    auto unexpected = AnswerNextDialog("Cancel");
    QTest::mouseClick(f.ToolButton5, Qt::LeftButton);
    QTest::qWait(20);
    QVERIFY(!unexpected->Shown);
    QCOMPARE(ShowTree(*f.FTree), QString(kByFunctions));
    QVERIFY(f.Memo1->toPlainText().startsWith("x(defun MID"));
    QVERIFY(f.FEditor->IsModified());
  }

  // Each view keeps a widget of its own; a later switch shows the other one.
  // What the user sees is a freshly shown tree: its own rows, no current node,
  // nothing expanded, the keyboard still in the tree; clicks, the keyboard and
  // live patches act on the tree shown.
  void aLaterSwitchShowsTheOtherViewAsNew() {
    Project p;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(p.Dir.Path());
    QTest::mouseClick(f.ToolButton6, Qt::LeftButton);
    QTreeView* const byFiles = f.TreeView1;
    byFiles->expand(f.FTreeModel->IndexOf(w.Find("geom.lsp")));
    w.Click(w.Find("mid"));
    QTest::mouseClick(f.ToolButton5, Qt::LeftButton);
    w.Click(w.Find("helper"));
    f.TreeView1->setFocus();
    QTest::mouseClick(f.ToolButton6, Qt::LeftButton);
    w.Idle();

    QCOMPARE(f.TreeView1, byFiles);
    QCOMPARE(f.findChild<QTreeView*>("TreeView1"), byFiles);
    const QList<QTreeView*> views = f.findChildren<QTreeView*>();
    QCOMPARE(std::count_if(views.begin(), views.end(), [](QTreeView* v) { return v->isVisible(); }), 1);
    QVERIFY(byFiles->isVisible());
    QCOMPARE(ShowTree(*f.FTree), QString(kByFiles));
    QCOMPARE(f.TreeView1->model()->rowCount(), 3);
    QVERIFY(!f.TreeView1->currentIndex().isValid());
    QVERIFY(!f.TreeView1->isExpanded(f.FTreeModel->IndexOf(w.Find("geom.lsp"))));
    QCOMPARE(QApplication::focusWidget(), f.TreeView1);
    QVERIFY(f.Memo1->toPlainText().startsWith("(defun MID"));  // util.lsp, opened at helper

    QTest::keyClick(f.TreeView1, Qt::Key_Down);
    QCOMPARE(f.Selected(), w.Find("empty.lsp"));
    w.Click(w.Find("util.lsp"));
    QTest::keyClick(f.TreeView1, Qt::Key_Right);
    QVERIFY(f.TreeView1->isExpanded(f.FTreeModel->IndexOf(w.Find("util.lsp"))));
    p.Dir.Write("util.lsp", "(defun helper ()\r\n(defun MID ()\r\n(defun fresh ()\r\n");
    QTRY_VERIFY(w.Find("fresh"));
    const QModelIndex fresh = f.FTreeModel->IndexOf(w.Find("fresh"));
    QCOMPARE(f.TreeView1->model()->data(fresh).toString(), QStringLiteral("fresh"));
    QVERIFY(f.TreeView1->visualRect(fresh).isValid());
  }

  void anEmptySavedViewEmptiesTheTree() {
    TempDir dir;
    dir.Write("a.lsp", "; nothing\r\n");
    dir.Write("b.lsp", "");
    Window w;
    TForm1& f = *w.Form;
    QTest::mouseClick(f.ToolButton6, Qt::LeftButton);  // empty tree, no copy: only the mode changes
    QVERIFY(!f.FByFunctions && !f.FOtherView);
    w.Scan(dir.Path());
    const QString files = "a.lsp[a.lsp] b.lsp[b.lsp]";
    QCOMPARE(ShowTree(*f.FTree), files);
    QTest::mouseClick(f.ToolButton5, Qt::LeftButton);
    QCOMPARE(ShowTree(*f.FTree), QString());
    QTest::mouseClick(f.ToolButton6, Qt::LeftButton);
    QCOMPARE(ShowTree(*f.FTree), files);
    QTest::mouseClick(f.ToolButton5, Qt::LeftButton);
    QCOMPARE(ShowTree(*f.FTree), QString());
  }

  void savingFromTheEditorMakesTheTreeFollow() {
    Project p;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(p.Dir.Path());
    QTRY_COMPARE(f.StatusBar1->currentMessage(), QStringLiteral("Функций:  4 . Из них команд:  1"));
    w.Click(w.Find("helper"));
    QTest::keyClick(f.Memo1, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(f.Memo1, "(defun c:Added ()");
    QTest::keyClick(f.Memo1, Qt::Key_Return);
    w.Idle();
    QTest::keySequence(&f, QKeySequence("Ctrl+S"));
    QCOMPARE(Q(ReadBytes(p.Path("util.lsp")).substr(0, 19)), QString("(defun c:Added ()\r\n"));
    QTRY_VERIFY(w.Find("c:Added"));
    QCOMPARE(w.Find("c:Added")->Record->FileName, p.Path("util.lsp"));
    QTRY_COMPARE(f.StatusBar1->currentMessage(), QStringLiteral("Функций:  5 . Из них команд:  2"));
    QVERIFY(f.Memo1->toPlainText().startsWith("(defun c:Added ()\n"));
  }

  // A change reaches the saved view too, by that view's rules: switching back
  // shows the new function, its widget included, and the counts agree.
  void theSavedViewFollowsChanges() {
    Project p;
    Window w;
    TForm1& f = *w.Form;
    QAbstractItemModelTester tester0(f.FTreeModels[0], QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester tester1(f.FTreeModels[1], QAbstractItemModelTester::FailureReportingMode::Fatal);
    w.Scan(p.Dir.Path());
    QTest::mouseClick(f.ToolButton6, Qt::LeftButton);
    p.Dir.Write("geom.lsp", "(defun c:Line2 ()\r\n(defun mid ()\r\n(defun fresh ()\r\n");
    QTRY_VERIFY(w.Find("fresh"));
    QCOMPARE(w.Find("fresh")->Parent(), w.Find("geom.lsp"));
    QTRY_VERIFY2(WindowShows(f) == FreshScan(p.Dir.Path()), qPrintable(Describe(WindowShows(f))));
    QCOMPARE(f.StatusBar1->currentMessage(), QStringLiteral("Функций:  5 . Из них команд:  1"));

    QTest::mouseClick(f.ToolButton5, Qt::LeftButton);
    QCOMPARE(ShowTree(*f.FTree), QStringLiteral("c:Line2[geom.lsp] fresh[geom.lsp] helper[util.lsp] "
                                                "mid[]{geom.lsp[geom.lsp],util.lsp[util.lsp]}"));
    QCOMPARE(f.TreeView1->model()->rowCount(), 4);
    const QModelIndex fresh = f.FTreeModel->IndexOf(w.Find("fresh"));
    QCOMPARE(f.TreeView1->model()->data(fresh).toString(), QStringLiteral("fresh"));
    QVERIFY(f.TreeView1->visualRect(fresh).isValid());
  }

  // Files that appear in the folder join the list in its order, both views
  // and the counts; files that go leave them; a rename from one source file's
  // name to another's is both. Either view may be shown meanwhile.
  void filesJoinAndLeaveWithTheFolder_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("byFiles");
    for (const bool byFiles : {false, true})
      for (const char* change : {"new", "deleted", "renamed away", "renamed", "new and deleted"})
        QTest::newRow((std::string(change) + (byFiles ? ", by files" : ", by functions")).c_str())
            << QString(change) << byFiles;
  }
  void filesJoinAndLeaveWithTheFolder() {
    QFETCH(QString, change);
    QFETCH(bool, byFiles);
    Project p;
    Window w;
    TForm1& f = *w.Form;
    QAbstractItemModelTester tester0(f.FTreeModels[0], QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester tester1(f.FTreeModels[1], QAbstractItemModelTester::FailureReportingMode::Fatal);
    w.Scan(p.Dir.Path());
    QTest::mouseClick(f.ToolButton6, Qt::LeftButton);
    if (!byFiles)
      QTest::mouseClick(f.ToolButton5, Qt::LeftButton);
    QTRY_VERIFY2(WindowShows(f) == FreshScan(p.Dir.Path()), qPrintable(Describe(WindowShows(f))));
    const TFileRecord util = f.FFileList->Record(2);
    QCOMPARE(RecordFileName(util), std::string("util.lsp"));

    QStringList names;  // the files listed afterwards
    if (change.startsWith("new")) {
      p.Dir.Write("added.lsp", "(defun c:New ()\r\n(defun helper ()\r\n");
      names = {"added.lsp", "empty.lsp", "geom.lsp", "util.lsp"};
    }
    if (change == "deleted" || change == "new and deleted") {
      QCOMPARE(::unlink(p.Path("util.lsp").c_str()), 0);
      names.removeAll("util.lsp");
      if (names.isEmpty())
        names = {"empty.lsp", "geom.lsp"};
    }
    if (change == "renamed away") {
      QCOMPARE(::rename(p.Path("util.lsp").c_str(), p.Path("util.bak").c_str()), 0);
      names = {"empty.lsp", "geom.lsp"};
    }
    if (change == "renamed") {
      QCOMPARE(::rename(p.Path("util.lsp").c_str(), p.Path("z-util.lsp").c_str()), 0);
      names = {"empty.lsp", "geom.lsp", "z-util.lsp"};
    }
    QStringList paths;
    for (const QString& name : names)
      paths << Q(p.Path(name.toStdString()));
    QTRY_COMPARE(WindowShows(f).Paths, paths);
    QTRY_VERIFY2(WindowShows(f) == FreshScan(p.Dir.Path()), qPrintable(Describe(WindowShows(f))));
    // The record of a file that went is no longer listed, a renamed one's included.
    bool utilListed = false;
    for (int i = 0; i < f.FFileList->Count(); ++i)
      utilListed = utilListed || f.FFileList->Record(i) == util;
    QCOMPARE(utilListed, change == "new");
  }

  void theWatcherWatchesThePathFieldAsItIsWhenTheBusyStateEnds() {
    Project p;
    TempDir other;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(p.Dir.Path());
    QCOMPARE(f.FChangeThread->Folder(), p.Dir.Path());
    f.edPath->setText(Q(other.Path()));
    QTest::mouseClick(f.ToolButton6, Qt::LeftButton);
    QCOMPARE(f.FChangeThread->Folder(), other.Path());
    QVERIFY(w.Find("geom.lsp"));  // the tree is still the scanned folder's
  }

  void deletingTheSelectedNodeKeepsUnsavedText() {
    Project p;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(p.Dir.Path());
    w.Click(w.Find("helper"));
    QTest::keyClick(f.Memo1, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(f.Memo1, "unsaved ");
    p.Dir.Write("util.lsp", "(defun MID (x)\r\n  x)\r\n");
    QTRY_VERIFY(!w.Find("helper"));
    QVERIFY(f.Memo1->toPlainText().contains("unsaved "));
    QVERIFY(f.FEditor->IsModified());
    QCOMPARE(f.FEditor->CurrentFile()->FileName, p.Path("util.lsp"));
  }

  // After a live patch moved the selection to another file's node, Revert
  // reloads the file whose text the editor holds, and a later save writes
  // that file only.
  void revertAfterThePatchMovedTheSelectionReloadsTheEditorsFile() {
    Project p;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(p.Dir.Path());
    w.Click(w.Find("c:Line2"));
    QTest::keyClick(f.Memo1, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(f.Memo1, "unsaved ");
    const std::string geom = ";; gone\r\n(defun mid (a b)\r\n  (mapcar '+ a b))\r\n";
    p.Dir.Write("geom.lsp", geom);
    QTRY_VERIFY(!w.Find("c:Line2"));
    QVERIFY2(!f.Selected() || f.Selected()->Record == f.FEditor->CurrentFile(), "no node of another file");
    QCOMPARE(f.windowTitle(), "Kelmora -" + Q(p.Path("geom.lsp")));
    const std::string util = kelmora::testing::ReadBytes(p.Path("util.lsp"));

    w.Idle();
    QVERIFY(f.acCancel->isEnabled());
    f.acCancel->trigger();
    QCOMPARE(f.FEditor->Text(), geom);
    QVERIFY(!f.FEditor->IsModified());
    QCOMPARE(f.windowTitle(), "Kelmora -" + Q(p.Path("geom.lsp")));

    f.Memo1->moveCursor(QTextCursor::Start);
    QTest::keyClicks(f.Memo1, ";");
    QTest::keyClick(f.Memo1, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(kelmora::testing::ReadBytes(p.Path("geom.lsp")), ";" + geom);
    QCOMPARE(kelmora::testing::ReadBytes(p.Path("util.lsp")), util);
  }

  void aTouchedFileWithTheSameNamesLeavesTheTree() {
    Project p;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(p.Dir.Path());
    const QString tree = ShowTree(*f.FTree);
    const uint64_t stamp = w.FileRecord("util.lsp")->FileTime.Ticks();
    p.Dir.Write("util.lsp", "(defun MID (x)\r\n  (* x 2))\r\n(defun helper ()\r\n  nil)\r\n");
    QTRY_VERIFY(w.FileRecord("util.lsp")->FileTime.Ticks() != stamp);
    QCOMPARE(ShowTree(*f.FTree), tree);
  }
};

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  // The tests read the Russian texts, whatever the system's language.
  SetInterfaceLanguage(TLanguage::Russian);
  ViewsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "views_test.moc"
