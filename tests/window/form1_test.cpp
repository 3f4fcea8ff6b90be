#include "platform/profile.h"
#include "support/tempdir.h"
#include "window/application.h"
#include "window/form1.h"
#include "window/fixture.h"
#include "window/modal.h"
#include "window/translation.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <memory>
#include <sys/stat.h>

using namespace kelmora;
using kelmora::testing::AnswerNextDialog;
using kelmora::testing::kSep;
using kelmora::testing::MakeReadOnly;
using kelmora::testing::ReadBytes;
using kelmora::testing::TempDir;
using kelmora::testing::Window;
using kelmora::testing::Q;

class Form1Test : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { kelmora::testing::CancelPendingAnswers(); }

  void controlsAndCommands() {
    Window w;
    TForm1& f = *w.Form;
    QCOMPARE(f.windowTitle(), QStringLiteral("Kelmora"));
    QCOMPARE(f.Label1->text(), QStringLiteral("Путь к папке с lsp-файлами"));
    QCOMPARE(f.Button1->text(), QStringLiteral("..."));
    QVERIFY(f.StatusBar1->currentMessage().isEmpty());
    QCOMPARE(QApplication::focusWidget(), f.edPath);

    struct Expected {
      QAction* action;
      QString caption;
      QKeySequence shortcut;
      int tag;
      QString category;
      QToolButton* button;
    };
    const Expected commands[] = {
        {f.acScan, "Сканировать", QKeySequence("Ctrl+R"), 0, "", f.ToolButton1},
        {f.acSave, "Сохранить", QKeySequence("Ctrl+S"), 0, "", f.ToolButton2},
        {f.acCancel, "Отменить", {}, 0, "", f.ToolButton3},
        {f.acFunc, "По функциям", QKeySequence("Ctrl+1"), 1, "show", f.ToolButton5},
        {f.acFiles, "По файлам", QKeySequence("Ctrl+2"), 0, "show", f.ToolButton6},
        {f.acExit, "Выход", {}, 0, "", f.ToolButton8},
    };
    for (const Expected& e : commands) {
      QCOMPARE(e.action->text(), e.caption);
      QCOMPARE(e.action->shortcut(), e.shortcut);
      QCOMPARE(e.action->data().toInt(), e.tag);
      QCOMPARE(e.action->property("Category").toString(), e.category);
      QCOMPARE(e.button->defaultAction(), e.action);
      QCOMPARE(e.button->text(), e.caption);
    }
    QVERIFY(f.acFunc->isChecked() && f.ToolButton5->isChecked());
    QVERIFY(!f.acFiles->isChecked());
    QVERIFY(f.acExit->isEnabled() && f.acFunc->isEnabled() && f.acFiles->isEnabled());

    // Tab order, starting in the path field and coming back to it. In the
    // editor Tab types a tab: Ctrl+Tab moves on, Ctrl+Shift+Tab back.
    const QWidget* order[] = {f.Button1, f.TreeView1, f.edFastSearch, f.Memo1, f.edPath};
    for (const QWidget* next : order) {
      QWidget* from = QApplication::focusWidget();
      QTest::keyClick(from, Qt::Key_Tab, from == f.Memo1 ? Qt::ControlModifier : Qt::NoModifier);
      QCOMPARE(QApplication::focusWidget(), next);
    }
    QVERIFY(f.Memo1->toPlainText().isEmpty());
    QVERIFY(f.Memo1->lineWrapMode() == QPlainTextEdit::NoWrap);
  }

  void tabIsTypedInTheEditor() {
    Window w;
    TForm1& f = *w.Form;
    TempDir dir;
    const std::string path = dir.Write("a.lsp", "(defun a ()\r\n");
    w.OpenAndType(path, "");
    QTest::keyClick(f.Memo1, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(f.Memo1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.Memo1);
    QCOMPARE(f.Memo1->toPlainText(), QStringLiteral("\t(defun a ()\n"));
    QTest::keyClick(f.Memo1, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), f.edFastSearch);
    w.Idle();
    QTest::keySequence(&f, QKeySequence("Ctrl+S"));
    QCOMPARE(ReadBytes(path), std::string("\t(defun a ()\r\n"));
  }

  // The window is disabled while it is busy; the keyboard comes back to the
  // control that had it, so Tab counts from there.
  void theKeyboardStaysWhereItWasWhileTheWindowIsBusy() {
    kelmora::testing::Project project;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(project.Dir.Path());
    QVERIFY(f.FTree->RootCount() > 0);
    QCOMPARE(QApplication::focusWidget(), f.edPath);
    QTest::keyClick(f.edPath, Qt::Key_Tab);
    QTest::keyClick(f.Button1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.TreeView1);
    QTest::mouseClick(f.ToolButton6, Qt::LeftButton);
    w.Idle();
    QVERIFY(f.acFiles->isChecked());
    QCOMPARE(QApplication::focusWidget(), f.TreeView1);

    // A scan from the tree gives it the keyboard back, and opens nothing.
    f.acScan->trigger();
    w.Idle();
    QCOMPARE(QApplication::focusWidget(), f.TreeView1);
    QVERIFY(!f.TreeView1->currentIndex().isValid());
    QVERIFY(f.Memo1->toPlainText().isEmpty());
    QTest::keyClick(f.TreeView1, Qt::Key_Down);
    QCOMPARE(f.Selected(), f.FTree->Root(0));
  }

  void theWindowFirstAppearsInTheMiddleOfItsScreen() {
    Window w;
    const QPoint middle = w.Form->screen()->availableGeometry().center();
    const QPoint centre = w.Form->frameGeometry().center();
    QVERIFY2((centre - middle).manhattanLength() <= 2,
             qPrintable(QString("centre %1,%2; screen's middle %3,%4")
                            .arg(centre.x()).arg(centre.y()).arg(middle.x()).arg(middle.y())));
  }

  void controlsFollowTheWindowEdges() {
    Window w;
    TForm1& f = *w.Form;
    const QRect path = f.edPath->geometry(), button = f.Button1->geometry();
    const QRect panel = f.Panel1->geometry(), status = f.StatusBar1->geometry();
    f.resize(f.width() + 100, f.height() + 50);
    QTest::qWait(1);
    QCOMPARE(f.edPath->geometry(), path.adjusted(0, 0, 100, 0));
    QCOMPARE(f.Button1->geometry(), button.translated(100, 0));
    QCOMPARE(f.Panel1->geometry(), panel.adjusted(0, 0, 100, 50));
    QCOMPARE(f.StatusBar1->geometry(), status.adjusted(0, 50, 100, 50));
    QCOMPARE(f.Label1->geometry().topLeft(), QPoint(8, 32));
  }

  void scanIsEnabledOnlyForAnExistingFolder_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty") << "empty" << false;
    QTest::newRow("file") << "file" << false;
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("folder") << "folder" << true;
    QTest::newRow("folder with trailing slash") << "folder/" << true;
  }
  void scanIsEnabledOnlyForAnExistingFolder() {
    QFETCH(QString, kind);
    QFETCH(bool, enabled);
    Window w;
    TempDir dir;
    const std::string file = dir.Write("a.lsp", "");
    const QString text = kind == "empty"     ? QString()
                         : kind == "file"    ? Q(file)
                         : kind == "missing" ? Q(dir.Path() + kSep + "none")
                         : kind == "folder"  ? Q(dir.Path())
                                             : Q(dir.Path() + kSep);
    w.Form->edPath->setText(text);
    w.Idle();
    QCOMPARE(w.Form->acScan->isEnabled(), enabled);
    QCOMPARE(w.Form->ToolButton1->isEnabled(), enabled);
  }

  void enterInThePathFieldScansOnlyWhenScanIsEnabled() {
    Window w;
    TForm1& f = *w.Form;
    TempDir dir;
    dir.Write("a.lsp", "(defun c:one ()\r\n(defun two ()");
    f.edPath->setText(Q(dir.Path() + kSep + "none"));
    w.Idle();
    QTest::keyClick(f.edPath, Qt::Key_Return);
    QTest::qWait(20);
    QCOMPARE(f.FFileList->Count(), 0);
    QCOMPARE(f.edPath->text(), Q(dir.Path() + kSep + "none"));

    f.edPath->setText(Q(dir.Path()));
    w.Idle();
    QTest::keyClick(f.edPath, Qt::Key_Return);
    QTRY_COMPARE(f.StatusBar1->currentMessage(), QStringLiteral("Функций:  2 . Из них команд:  1"));
    QCOMPARE(f.FFileList->Count(), 1);
    QCOMPARE(f.edPath->text(), Q(dir.Path()));
  }

  void browseReplacesThePathOnlyWhenConfirmed() {
    Window w;
    TForm1& f = *w.Form;
    f.edPath->setText("unchanged");
    // The folder picker is Qt's: its buttons speak Qt's Russian.
    auto seen = AnswerNextDialog(QStringLiteral("Отмена"));
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QVERIFY(seen->Shown);
    QCOMPARE(seen->Title, QStringLiteral("Папка с файлами *.lsp"));
    QCOMPARE(f.edPath->text(), QStringLiteral("unchanged"));
  }

  void saveQuestionLooksAsItShould() {
    Window w;
    TempDir dir;
    w.OpenAndType(dir.Write("a.lsp", "(defun a ()"), "x");
    auto seen = AnswerNextDialog("Cancel");
    w.Form->acExit->trigger();
    QVERIFY(seen->Shown);
    QCOMPARE(seen->Title, QStringLiteral("Confirm"));
    QCOMPARE(seen->Text, QStringLiteral("Файл был изменен - сохранить изменения?"));
    QCOMPARE(seen->Buttons, (QStringList{"&Yes", "&No", "Cancel"}));
    QCOMPARE(seen->Default, QStringLiteral("&Yes"));
    QCOMPARE(seen->Icon, QMessageBox::Question);
  }

  // Exit and closing the window from its frame ask the same question.
  void exitAndCloseAskBeforeLosingEdits_data() {
    QTest::addColumn<bool>("fromFrame");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("onDisk");
    for (bool frame : {false, true}) {
      const char* where = frame ? "frame" : "exit";
      QTest::newRow(QByteArray(where) + " yes") << frame << "&Yes" << true << "x(defun a ()";
      QTest::newRow(QByteArray(where) + " no") << frame << "&No" << true << "(defun a ()";
      QTest::newRow(QByteArray(where) + " cancel") << frame << "Cancel" << false << "(defun a ()";
      QTest::newRow(QByteArray(where) + " esc") << frame << "<esc>" << false << "(defun a ()";
      QTest::newRow(QByteArray(where) + " close box") << frame << "<close>" << false << "(defun a ()";
    }
  }
  void exitAndCloseAskBeforeLosingEdits() {
    QFETCH(bool, fromFrame);
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    QFETCH(QString, onDisk);
    Window w;
    TempDir dir;
    const std::string path = dir.Write("a.lsp", "(defun a ()");
    w.OpenAndType(path, "x");
    auto seen = AnswerNextDialog(answer);
    if (fromFrame)
      w.Form->close();
    else
      w.Form->acExit->trigger();
    QVERIFY(seen->Shown);
    QCOMPARE(w.Form->isVisible(), !closes);
    QCOMPARE(Q(ReadBytes(path)), onDisk);
    if (!closes) {
      QCOMPARE(w.Form->Memo1->toPlainText(), QStringLiteral("x(defun a ()"));
      QVERIFY(w.Form->FEditor->IsModified());
      QCOMPARE(w.Form->FEditor->CurrentFile()->FileName, path);
    }
  }

  // The question asked before the tree's selection moves.
  void selectionChangeAsksBeforeLosingEdits_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("onDisk");
    QTest::addColumn<QString>("editor");
    QTest::newRow("yes") << "&Yes" << true << "x(defun a ()" << "";
    QTest::newRow("no") << "&No" << true << "(defun a ()" << "";
    QTest::newRow("cancel") << "Cancel" << false << "(defun a ()" << "x(defun a ()";
  }
  void selectionChangeAsksBeforeLosingEdits() {
    QFETCH(QString, answer);
    QFETCH(bool, allowed);
    QFETCH(QString, onDisk);
    QFETCH(QString, editor);
    Window w;
    TempDir dir;
    const std::string path = dir.Write("a.lsp", "(defun a ()");
    w.OpenAndType(path, "x");
    auto seen = AnswerNextDialog(answer);
    QCOMPARE(w.Form->TreeView1Changing(), allowed);
    QVERIFY(seen->Shown);
    QCOMPARE(Q(ReadBytes(path)), onDisk);
    QCOMPARE(w.Form->Memo1->toPlainText(), editor);
    QCOMPARE(w.Form->FEditor->IsModified(), !allowed);
    QCOMPARE(w.Form->FEditor->CurrentFile()->FileName, path);
  }

  void selectionChangeWithoutEditsAsksNothing() {
    Window w;
    QVERIFY(w.Form->TreeView1Changing());
  }

  void selectionStaysWhenTheSaveFails() {
    Window w;
    auto dir = std::make_unique<TempDir>();
    const std::string path = dir->Write("a.lsp", "(defun a ()");
    w.OpenAndType(path, "x");
    dir.reset();
    const auto seen = kelmora::testing::AnswerDialogsInTurn({"&Yes", "OK"});
    QVERIFY(!w.Form->TreeView1Changing());
    QVERIFY(seen[0]->Shown);
    // The user is told why nothing happened.
    QVERIFY(seen[1]->Shown);
    QVERIFY2(seen[1]->Text.startsWith("Не удалось сохранить файл " + Q(path) + ": "), qPrintable(seen[1]->Text));
    QCOMPARE(w.Form->Memo1->toPlainText(), QStringLiteral("x(defun a ()"));
    QVERIFY(w.Form->FEditor->IsModified());
  }

  // Revert reloads the editor's current file, through the real tree and its
  // selection guard; without a current file it does nothing.
  void revertReloadsTheEditorsFile_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("file there") << "there";
    QTest::newRow("file removed") << "removed";
    QTest::newRow("no current file") << "none";
  }
  void revertReloadsTheEditorsFile() {
    QFETCH(QString, how);
    Window w;
    TForm1& f = *w.Form;
    TempDir dir;
    const std::string path = dir.Write("a.lsp", "(defun a ()\n");
    w.Scan(dir.Path());
    if (how != "none")
      w.Click(w.Find("a"));
    QCOMPARE(f.FEditor->CurrentFile() != nullptr, how != "none");
    f.Memo1->setFocus();
    QTest::keyClick(f.Memo1, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(f.Memo1, "x");
    if (how == "removed")
      QCOMPARE(::unlink(path.c_str()), 0);
    w.Idle();
    QVERIFY(f.acCancel->isEnabled());
    auto failure = AnswerNextDialog("OK");
    f.acCancel->trigger();
    QCOMPARE(failure->Shown, how == "removed");
    if (how == "removed")
      QCOMPARE(failure->Text, "Не удалось прочитать файл " + Q(path) + ": нет такого файла или папки.");
    if (how == "there") {
      QCOMPARE(f.Memo1->toPlainText(), QStringLiteral("(defun a ()\n"));
      QVERIFY(!f.FEditor->IsModified());
      w.Idle();
      QVERIFY(!f.acCancel->isEnabled() && !f.acSave->isEnabled());
    } else {
      QVERIFY(f.Memo1->toPlainText().startsWith("x"));
      QVERIFY(f.FEditor->IsModified());
    }
  }

  void exitWithoutEditsClosesAtOnce() {
    Window w;
    w.Form->acExit->trigger();
    QVERIFY(!w.Form->isVisible());
  }

  // The user is told, and the text stays to be saved again.
  void failedSaveKeepsTheTextAndTheFile_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("why");
    QTest::newRow("read-only file") << "read-only" << "только для чтения";
    QTest::newRow("folder gone") << "folder gone" << "нет такого файла или папки";
  }
  void failedSaveKeepsTheTextAndTheFile() {
    QFETCH(QString, how);
    QFETCH(QString, why);
    Window w;
    TForm1& f = *w.Form;
    auto dir = std::make_unique<TempDir>();
    const std::string path = dir->Write("a.lsp", "(defun a ()");
    w.OpenAndType(path, "x");
    if (how == "read-only")
      MakeReadOnly(path);
    else
      dir.reset();
    w.Idle();
    QVERIFY(f.acSave->isEnabled());
    auto failure = AnswerNextDialog("OK");
    QTest::keySequence(&f, QKeySequence("Ctrl+S"));
    QVERIFY(failure->Shown);
    QCOMPARE(failure->Title, QStringLiteral("Kelmora"));
    QCOMPARE(failure->Icon, QMessageBox::Warning);
    QCOMPARE(failure->Buttons, QStringList{"OK"});
    QCOMPARE(failure->Text, "Не удалось сохранить файл " + Q(path) + ": " + why + ".");
    w.Idle();
    QVERIFY(f.FEditor->IsModified());
    QVERIFY(f.acSave->isEnabled());
    if (dir)
      QCOMPARE(ReadBytes(path), std::string("(defun a ()"));

    // Yes to Exit with a save that fails abandons the exit, and says why.
    const auto seen = kelmora::testing::AnswerDialogsInTurn({"&Yes", "OK"});
    f.acExit->trigger();
    QVERIFY(seen[0]->Shown);
    QCOMPARE(seen[1]->Text, failure->Text);
    QVERIFY(f.isVisible());
    QCOMPARE(f.Memo1->toPlainText(), QStringLiteral("x(defun a ()"));
  }

  // A file whose line ends are all LF keeps them, for typed lines too; every
  // other file is written with CR LF.
  void saveKeepsTheFilesLineEnds_data() {
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("LF only") << QByteArray("(defun a ()\n(defun b ()\n")
                             << QByteArray("x\n(defun a ()\n(defun b ()\n");
    QTest::newRow("LF only, no LF at the end") << QByteArray("(defun a ()\n(defun b ()")
                                               << QByteArray("x\n(defun a ()\n(defun b ()");
    QTest::newRow("CR LF") << QByteArray("(defun a ()\r\n(defun b ()")
                           << QByteArray("x\r\n(defun a ()\r\n(defun b ()");
    QTest::newRow("LF and CR LF") << QByteArray("(defun a ()\n(defun b ()\r\n")
                                  << QByteArray("x\r\n(defun a ()\r\n(defun b ()\r\n");
    QTest::newRow("lone CR") << QByteArray("(defun a ()\r(defun b ()")
                             << QByteArray("x\r\n(defun a ()\r\n(defun b ()");
    QTest::newRow("no line end") << QByteArray("(defun a ()") << QByteArray("x\r\n(defun a ()");
  }
  void saveKeepsTheFilesLineEnds() {
    QFETCH(QByteArray, original);
    QFETCH(QByteArray, saved);
    Window w;
    TForm1& f = *w.Form;
    TempDir dir;
    const std::string path = dir.Write("a.lsp", original.toStdString());
    w.OpenAndType(path, "x");
    QTest::keyClick(f.Memo1, Qt::Key_Return);
    w.Idle();
    QTest::keySequence(&f, QKeySequence("Ctrl+S"));
    QCOMPARE(ReadBytes(path), saved.toStdString());
    QVERIFY(!f.FEditor->IsModified());
    w.Idle();
    QVERIFY(!f.acSave->isEnabled());
  }

  void saveWithoutACurrentFileDoesNothing() {
    Window w;
    w.Form->Memo1->setFocus();
    QTest::keyClicks(w.Form->Memo1, "typed");
    QVERIFY(w.Form->FEditor->IsModified());
    w.Form->acSaveExecute();
    QVERIFY(w.Form->FEditor->IsModified());
  }

  // Every byte value, NUL included, comes back from load and save unchanged.
  void loadAndSaveKeepEveryByte() {
    Window w;
    TForm1& f = *w.Form;
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
      if (b != '\r' && b != '\n')
        bytes += char(b);
      if (b % 32 == 31)
        bytes += "\r\n";
    }
    TempDir dir;
    const std::string path = dir.Write("all.lsp", bytes);
    f.FEditor->LoadFile(path);
    f.FEditor->SetCurrentFile(std::make_shared<TFileFuncList>(path));
    f.FEditor->SetModified(true);
    f.acSaveExecute();
    QCOMPARE(ReadBytes(path), bytes);
  }

  void loadingEqualTextChangesNothing() {
    Window w;
    TForm1& f = *w.Form;
    TempDir dir;
    std::string text;
    for (int i = 0; i < 200; ++i)
      text += "(defun f" + std::to_string(i) + " ()\r\n";
    const std::string path = dir.Write("a.lsp", text);
    f.FEditor->LoadFile(path);
    QTextCursor cursor = f.Memo1->textCursor();
    cursor.setPosition(500);
    f.Memo1->setTextCursor(cursor);
    f.FEditor->SetModified(true);
    f.FEditor->LoadFile(path);
    QCOMPARE(f.Memo1->textCursor().position(), 500);
    QVERIFY(f.FEditor->IsModified());
  }

  void settings_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("restored");
    QTest::newRow("no file") << "" << "<exe>";
    QTest::newRow("key in other case") << "[Config]\r\nlastpath=/work/x\r\n" << "/work/x";
    QTest::newRow("empty value") << "[config]\r\nLastPath=\r\n" << "";
    QTest::newRow("quoted, blanks") << "[Config]\r\n  LastPath =  \" /a b \"  \r\n" << " /a b ";
    QTest::newRow("other section only") << "[Other]\r\nLastPath=/no\r\n" << "<exe>";
  }
  void settings() {
    QFETCH(QString, config);
    QFETCH(QString, restored);
    Window w(config.toStdString());
    if (restored == "<exe>")
      restored = Q(w.Home.Path() + kSep);
    QCOMPARE(w.Form->edPath->text(), restored);
  }

  void closingStoresAnExistingFolderAndOnlyThat() {
    const std::string config = "; settings\r\n[Other]\r\nKey = 1\r\n\r\n[Config]\r\nLastPath=/old\r\n";
    {
      Window w(config);
      w.Form->edPath->setText("/nonexistent/folder");
      const std::string file = w.ConfigFile();
      w.Destroy();
      QCOMPARE(ReadBytes(file), config);
    }
    {
      Window w(config);
      TempDir scanned;
      w.Form->edPath->setText(Q(scanned.Path()));
      const std::string file = w.ConfigFile();
      w.Destroy();
      QCOMPARE(ReadBytes(file), "; settings\r\n[Other]\r\nKey = 1\r\n\r\n[Config]\r\nLastPath=" +
                                    scanned.Path() + "\r\n");
    }
  }

  void firstStartWithoutSettingsStoresTheFolderOnExit() {
    Window w;
    TempDir folder;
    w.Form->edPath->setText(Q(folder.Path()));
    const std::string file = w.ConfigFile();
    w.Destroy();
    QCOMPARE(ReadProfileString(file, "Config", "LastPath", "none"), folder.Path());
  }

  // A failure that no handler of the program expected still reaches the
  // user, from wherever the event came; the program goes on.
  void anUnexpectedFailureIsShownAndTheProgramGoesOn() {
    Window w;
    TForm1& f = *w.Form;
    auto dir = std::make_unique<TempDir>();
    w.OpenAndType(dir->Write("a.lsp", "(defun a ()"), "x");
    struct TFailing : QObject {
      bool event(QEvent*) override { throw std::runtime_error("out of order"); }
    } failing;
    auto seen = AnswerNextDialog("OK");
    QEvent event(QEvent::User);
    QCOMPARE(QCoreApplication::sendEvent(&failing, &event), false);
    QVERIFY(seen->Shown);
    QCOMPARE(seen->Title, QStringLiteral("Kelmora"));
    QCOMPARE(seen->Text, QStringLiteral("Не удалось выполнить действие: out of order"));
    QVERIFY(f.isEnabled() && !f.FBusy);
    QTest::keyClicks(f.Memo1, "y");
    QCOMPARE(f.Memo1->toPlainText(), QStringLiteral("xy(defun a ()"));
  }
};

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  // The tests read the Russian texts, whatever the system's language.
  SetInterfaceLanguage(TLanguage::Russian);
  Form1Test test;
  return QTest::qExec(&test, argc, argv);
}

#include "form1_test.moc"
