// The window as someone who uses it every day meets it: it starts where it
// was left, takes folders from the command line, a drop or a list of recent
// ones, and every command has a key that its tooltip names.

#include "platform/profile.h"
#include "support/tempdir.h"
#include "window/application.h"
#include "window/fixture.h"
#include "window/modal.h"
#include "window/checkpanel.h"
#include "window/functionfinder.h"
#include "window/needspanel.h"
#include "window/usespanel.h"
#include "window/translation.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <filesystem>
#include <QToolButton>
#include <QUrl>

using namespace kelmora;
using kelmora::testing::AnswerNextDialog;
using kelmora::testing::kSep;
using kelmora::testing::Project;
using kelmora::testing::Q;
using kelmora::testing::TempDir;
using kelmora::testing::Window;

class DesktopTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { kelmora::testing::CancelPendingAnswers(); }

  void theLastFolderIsScannedAtStart_data() {
    QTest::addColumn<QString>("settings");  // %1 stands for the folder
    QTest::addColumn<bool>("scanned");
    QTest::newRow("last folder") << "[Config]\r\nLastPath=%1\r\n" << true;
    QTest::newRow("turned off") << "[Config]\r\nLastPath=%1\r\nScanOnStart=0\r\n" << false;
    QTest::newRow("no settings") << "" << false;
    QTest::newRow("a folder that is gone") << "[Config]\r\nLastPath=%1-gone\r\n" << false;
  }
  void theLastFolderIsScannedAtStart() {
    QFETCH(QString, settings);
    QFETCH(bool, scanned);
    Project p;
    Window w(settings.arg(Q(p.Dir.Path())).toStdString());
    w.Idle();
    w.Idle();
    QCOMPARE(w.Find("helper") != nullptr, scanned);
    if (scanned)
      QTRY_COMPARE(w.Form->StatusBar1->currentMessage(), QStringLiteral("Функций:  4 . Из них команд:  1"));
    QVERIFY(w.Form->isEnabled());
  }

  void aFolderOnTheCommandLineIsScannedAndKept() {
    Project p;
    TempDir home;
    const std::string config = home.Path() + kSep + "config.ini";
    {
      TForm1 form(TForm1::TOptions{home.Path() + kSep, config, p.Dir.Path(), kelmora::testing::kTestCodePage});
      form.show();
      QVERIFY(QTest::qWaitForWindowExposed(&form));
      QTRY_VERIFY(form.FTree->RootCount() > 0);
      QCOMPARE(form.edPath->text(), Q(p.Dir.Path()));
    }
    QCOMPARE(ReadProfileString(config, "Config", "LastPath", ""), p.Dir.Path());
  }

  // Size, place, panes and view come back; nothing is written when nothing changed.
  void theLayoutComesBackAsItWasLeft() {
    TempDir home;
    const std::string config = home.Write("config.ini", "[Config]\r\nScanOnStart=0\r\n");
    auto open = [&] {
      auto form = std::make_unique<TForm1>(TForm1::TOptions{home.Path() + kSep, config, {}, kelmora::testing::kTestCodePage});
      form->show();
      if (!QTest::qWaitForWindowExposed(form.get()))
        form.reset();
      return form;
    };
    {
      auto form = open();
      QVERIFY(form);
      form->setGeometry(40, 50, 900, 700);
      form->Splitter1->setSizes({320, 570});
      QTest::keySequence(form.get(), QKeySequence("Ctrl+2"));
      QVERIFY(!form->FByFunctions);
    }
    QCOMPARE(ReadProfileString(config, "Window", "View", ""), std::string("files"));
    const std::string written = kelmora::testing::ReadBytes(config);
    {
      auto form = open();
      QVERIFY(form);
      QCOMPARE(form->size(), QSize(900, 700));
      QCOMPARE(form->Splitter1->sizes().first(), 320);
      QVERIFY(!form->FByFunctions);
      QVERIFY(form->acFiles->isChecked());
    }
    QCOMPARE(kelmora::testing::ReadBytes(config), written);
  }

  // A panel asked for opens where it can be seen, also when the layout was
  // kept while it was closed.
  void panelsOpenWhereTheyCanBeSeen_data() {
    QTest::addColumn<QString>("settings");
    QTest::newRow("no layout kept") << "[Config]\r\nScanOnStart=0\r\n";
    QTest::newRow("kept with the panels closed")
        << "[Config]\r\nScanOnStart=0\r\n[Window]\r\nEditorPanes=500,0,0,0\r\n";
  }
  void panelsOpenWhereTheyCanBeSeen() {
    QFETCH(QString, settings);
    Project p;
    Window w(settings.toStdString());
    TForm1& f = *w.Form;
    w.Scan(p.Dir.Path());
    const auto seen = [&](const QWidget* panel) {
      w.Idle();
      return panel->isVisible() && panel->height() >= 60 && f.Memo1->height() >= 60;
    };
    f.FindUsesOf("helper");
    QVERIFY(seen(f.UsesPanel1));
    QTest::keyClick(&f, Qt::Key_F7);
    QVERIFY(seen(f.CheckPanel1));
    QVERIFY(seen(f.UsesPanel1));
    f.ShowNeedsOf("helper");
    QVERIFY(seen(f.NeedsPanel1));
    // Dragged as far as it goes, a panel stays open to be seen.
    QList<int> sizes = f.Splitter2->sizes();
    sizes[0] += sizes[2];
    sizes[2] = 0;
    f.Splitter2->setSizes(sizes);
    QVERIFY(f.CheckPanel1->height() > 0);
  }

  void recentFoldersAreListedAndKept() {
    Project first, second;
    Window w;
    w.Scan(first.Dir.Path());
    w.Scan(second.Dir.Path());
    w.Scan(first.Dir.Path());
    QStringList listed;
    for (QAction* action : w.Form->RecentMenu->actions())
      listed << action->text();
    QCOMPARE(listed, (QStringList{Q(first.Dir.Path()), Q(second.Dir.Path())}));
    // Choosing one scans it.
    w.Form->RecentMenu->actions()[1]->trigger();
    w.Idle();
    QCOMPARE(w.Form->edPath->text(), Q(second.Dir.Path()));
    QCOMPARE(w.Form->FFileList->Folder(), second.Dir.Path());
    const std::string config = w.ConfigFile();
    w.Destroy();
    QCOMPARE(ReadProfileString(config, "Recent", "Folder1", ""), second.Dir.Path());
    QCOMPARE(ReadProfileString(config, "Recent", "Folder2", ""), first.Dir.Path());
  }

  void aDroppedFolderIsScanned() {
    Project p;
    Window w;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Q(p.Dir.Path()))});
    QDragEnterEvent enter(QPoint(20, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.Form.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(20, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.Form.get(), &drop);
    QTRY_VERIFY(w.Find("helper"));
    QCOMPARE(w.Form->edPath->text(), Q(p.Dir.Path()));

    // A file is not a folder: nothing to take.
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(Q(p.Path("util.lsp")))});
    QDragEnterEvent other(QPoint(20, 200), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    other.ignore();
    QApplication::sendEvent(w.Form.get(), &other);
    QVERIFY(!other.isAccepted());
  }

  void everyCommandHasAKeyThatItsTooltipNames() {
    Project p;
    Window w;
    TForm1& f = *w.Form;
    f.edPath->setText(Q(p.Dir.Path()));
    w.Idle();
    QTest::keyClick(&f, Qt::Key_F5);
    QTRY_VERIFY(w.Find("helper"));
    QTest::keySequence(&f, QKeySequence("Ctrl+2"));
    QVERIFY(!f.FByFunctions);
    QVERIFY(w.Find("util.lsp"));
    QTest::keySequence(&f, QKeySequence("Ctrl+1"));
    QVERIFY(f.FByFunctions);
    QTest::keySequence(&f, QKeySequence("Ctrl+Shift+S"));
    QVERIFY(f.acSubfolders->isChecked());
    QCOMPARE(f.ToolButton1->toolTip(), QStringLiteral("Сканировать (Ctrl+R, F5)"));
    QCOMPARE(f.ToolButton9->toolTip(), QStringLiteral("Со вложенными папками (Ctrl+Shift+S)"));
    QCOMPARE(f.ToolButton5->toolTip(), QStringLiteral("По функциям (Ctrl+1)"));
    // The code's commands stand in a menu of the tool bar.
    const QList<QAction*> code = f.CodeMenu->actions();
    for (QAction* action : {f.acGoToDefinition, f.acBack, f.acUses, f.acNextClash})
      QVERIFY(code.contains(action));
    QVERIFY(code.contains(f.EncodingMenu->menuAction()));
    QCOMPARE(f.ToolButton10->menu(), f.CodeMenu);
  }

  // Ctrl+T finds a function by a part of its name and opens it, with the
  // save question of any move to another file.
  void ctrlTFindsAFunctionByAFewLetters() {
    TempDir dir;
    std::string lines;
    for (int i = 0; i < 30; ++i)
      lines += "(setq a 1)\r\n";
    dir.Write("a.lsp", "(defun _kpblc-acad-audit ()\r\n  (princ))\r\n");
    dir.Write("b.lsp", lines + "(defun _kpblc-acad-purge ()\r\n  (princ))\r\n");
    Window w;
    TForm1& f = *w.Form;
    w.Scan(dir.Path());
    w.Click(w.Find("_kpblc-acad-audit"));
    QTest::keyClick(f.Memo1, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(f.Memo1, "x");
    QTest::keySequence(&f, QKeySequence("Ctrl+T"));
    QVERIFY(f.FunctionFinder1->isVisible());
    QCOMPARE(QApplication::focusWidget(), f.FunctionFinder1->edFind);
    QTest::keyClicks(f.FunctionFinder1->edFind, "acpu");
    QCOMPARE(f.FunctionFinder1->lvFound->count(), 1);
    QTRY_COMPARE(f.FunctionFinder1->lvFound->item(0)->text(), QStringLiteral("_kpblc-acad-purge    b.lsp(31)"));
    QTest::keyClick(f.FunctionFinder1->edFind, Qt::Key_Backspace);
    QTest::keyClick(f.FunctionFinder1->edFind, Qt::Key_Backspace);
    QCOMPARE(f.FunctionFinder1->lvFound->count(), 2);
    QTest::keyClick(f.FunctionFinder1->edFind, Qt::Key_Down);
    QCOMPARE(f.FunctionFinder1->lvFound->currentRow(), 1);
    QTest::keyClick(f.FunctionFinder1->edFind, Qt::Key_Up);
    QTest::keyClicks(f.FunctionFinder1->edFind, "pu");
    auto asked = AnswerNextDialog("&No");
    QTest::keyClick(f.FunctionFinder1->edFind, Qt::Key_Return);
    QVERIFY(asked->Shown);
    QVERIFY(!f.FunctionFinder1->isVisible());
    QCOMPARE(f.windowTitle(), "Kelmora -" + Q(dir.Path() + kSep + "b.lsp"));
    QCOMPARE(f.Memo1->textCursor().blockNumber(), 30);
    QCOMPARE(f.Selected(), w.Find("_kpblc-acad-purge"));

    // Esc closes the list and opens nothing.
    QTest::keySequence(&f, QKeySequence("Ctrl+T"));
    QTest::keyClicks(f.FunctionFinder1->edFind, "audit");
    QTest::keyClick(f.FunctionFinder1->edFind, Qt::Key_Escape);
    QVERIFY(!f.FunctionFinder1->isVisible());
    QCOMPARE(f.windowTitle(), "Kelmora -" + Q(dir.Path() + kSep + "b.lsp"));

    // A function that a new file brings is found at the next Ctrl+T, and one
    // that went with its file is not.
    dir.Write("c.lsp", "(defun _kpblc-acad-new ()\r\n  (princ))\r\n");
    std::filesystem::remove(dir.Path() + kSep + "a.lsp");
    QTRY_VERIFY(w.Find("_kpblc-acad-new") && !w.Find("_kpblc-acad-audit"));
    w.Idle();
    f.acFindFunction->trigger();
    QVERIFY(f.FunctionFinder1->isVisible());
    QTest::keyClicks(f.FunctionFinder1->edFind, "acad");
    QCOMPARE(f.FunctionFinder1->lvFound->count(), 2);
    QTRY_COMPARE(f.FunctionFinder1->lvFound->item(0)->text(), QStringLiteral("_kpblc-acad-new    c.lsp(1)"));
    QTest::keyClick(f.FunctionFinder1->edFind, Qt::Key_Escape);
  }

  // A folder whose files all lie in subfolders says so; its link, or the
  // switch itself, scans again with the subfolders at once.
  void aFolderWithFilesOnlyInSubfoldersSaysSo() {
    TempDir dir;
    kelmora::testing::MakeFolders(dir.Path() + kSep + "sub");
    dir.Write("sub" + std::string(kSep) + "a.lsp", "(defun deep ()\r\n");
    Window w;
    TForm1& f = *w.Form;
    w.Scan(dir.Path());
    QCOMPARE(f.FTree->RootCount(), 0);
    QVERIFY(f.lbSubfoldersHint->isVisible());
    QVERIFY(f.lbSubfoldersHint->text().contains(QStringLiteral("только во вложенных папках")));
    emit f.lbSubfoldersHint->linkActivated(QStringLiteral("subfolders"));
    QTRY_VERIFY(w.Find("deep"));
    QVERIFY(f.acSubfolders->isChecked());
    QVERIFY(!f.lbSubfoldersHint->isVisible());
    // Off again from the tool bar: the folder alone, at once.
    QTest::mouseClick(f.ToolButton9, Qt::LeftButton);
    QTRY_VERIFY(!w.Find("deep"));
    QVERIFY(f.lbSubfoldersHint->isVisible());
  }

  void theFolderDialogStartsAtThePathFieldsFolder() {
    Project p;
    Window w;
    w.Form->edPath->setText(Q(p.Dir.Path()));
    QString shown;
    // The folder picker is Qt's: its buttons speak Qt's Russian.
    auto seen = AnswerNextDialog(QStringLiteral("Отмена"), [&] {
      if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
        shown = dialog->directory().absolutePath();
    });
    QTest::mouseClick(w.Form->Button1, Qt::LeftButton);
    QVERIFY(seen->Shown);
    QCOMPARE(shown, QDir(Q(p.Dir.Path())).absolutePath());
  }
};

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  // The tests read the Russian texts, whatever the system's language.
  SetInterfaceLanguage(TLanguage::Russian);
  DesktopTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "desktop_test.moc"
