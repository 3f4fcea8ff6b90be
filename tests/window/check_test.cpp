// The check as the user meets it: F7 lists what the library does wrong below
// the editor, a line opens its place, the list follows the files on disk, and
// the context menu declares a variable local or takes an unused local away.

#include "support/tempdir.h"
#include "window/application.h"
#include "window/checkpanel.h"
#include "window/translation.h"
#include "window/usespanel.h"
#include "window/fixture.h"
#include "window/modal.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QTreeView>
#include <functional>
#include <tuple>
#include <vector>
#include <unistd.h>

using namespace kelmora;
using kelmora::testing::ReadBytes;
using kelmora::testing::Window;

namespace {

// A small library with a finding of every kind but the open block comment.
struct Library {
  kelmora::testing::TempDir Dir;
  Library() {
    Dir.Write("a.lsp",
              "(defun c:go (arg / unused)\r\n  (setq x arg)\r\n  (helper)\r\n  (nowhere))\r\n"
              // A variable named in Windows-1251.
              "(defun c:ru ()\r\n  (setq \xef\xe5\xf0 2))\r\n");
    Dir.Write("b.lsp", "(defun helper ()\r\n  (princ))\r\n(defun lonely ()\r\n  nil)\r\n)\r\n");
    Dir.Write("c.lsp", "(princ \"open\r\n");
  }
  std::string Path(const std::string& name) const { return Dir.Path() + kelmora::testing::kSep + name; }
};

// The panel's rows as the user reads them: a group, then its findings indented.
QStringList Rows(const TForm1& f) { return kelmora::testing::GroupedRows(f.CheckPanel1->tvCheck->model()); }

// The index of the finding row whose text is `text`.
QModelIndex RowNamed(const TForm1& f, const QString& text) {
  return kelmora::testing::GroupedRowNamed(f.CheckPanel1->tvCheck->model(), text);
}

// Starts the check from its action and waits for the whole library's findings.
bool RunCheck(TForm1& f) {
  f.acCheck->trigger();
  return QTest::qWaitFor([&] { return f.CheckPanel1->Checked(); }, 5000);
}

// Right-clicks the row and chooses `choice` from the menu that opens; gives
// the menu's items.
QStringList ChooseFromMenu(TForm1& f, const QModelIndex& row, const QString& choice) {
  QTreeView* view = f.CheckPanel1->tvCheck;
  view->scrollTo(row);
  const QPoint at = view->visualRect(row).center();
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
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
  QApplication::sendEvent(view->viewport(), &event);
  return items;
}

}  // namespace

class CheckTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { kelmora::testing::CancelPendingAnswers(); }

  // Hidden until F7; then the findings of the whole library, by kind.
  void f7ListsTheFindingsOfTheLibraryByKind() {
    Library l;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(l.Dir.Path());
    QVERIFY(!f.CheckPanel1->isVisible());
    QVERIFY(f.CodeMenu->actions().contains(f.acCheck));
    QCOMPARE(f.acCheck->text(), QStringLiteral("Проверка"));
    QCOMPARE(f.acCheck->shortcut(), QKeySequence(Qt::Key_F7));
    QTest::keyClick(&f, Qt::Key_F7);
    QVERIFY(f.CheckPanel1->isVisible());
    QTRY_VERIFY(f.CheckPanel1->Checked());
    QCOMPARE(Rows(f), QStringList({
                          "Не закрыта скобка (1)",
                          "  c.lsp(1): Не закрыта скобка",
                          "Лишняя закрывающая скобка (1)",
                          "  b.lsp(5): Лишняя закрывающая скобка",
                          "Не закрыта строка (1)",
                          "  c.lsp(1): Не закрыта строка",
                          "Переменные, не объявленные локальными (2)",
                          "  a.lsp(2): Переменная x не объявлена локальной в функции c:go",
                          "  a.lsp(6): Переменная пер не объявлена локальной в функции c:ru",
                          "Неиспользуемые локальные переменные (1)",
                          "  a.lsp(1): Локальная переменная unused не используется в функции c:go",
                          "Неопределённые функции (1)",
                          "  a.lsp(4): Функция nowhere нигде не определена",
                          "Невызываемые функции (1)",
                          "  b.lsp(3): Функция lonely нигде не вызывается",
                      }));
    QCOMPARE(f.CheckPanel1->lbCheck->text(), QStringLiteral("Замечаний: 8"));
    // The where-used panel may stand open beside it.
    f.FindUsesOf("helper");
    QVERIFY(f.UsesPanel1->isVisible());
    QVERIFY(f.CheckPanel1->isVisible());
    w.Idle();  // the panels laid out, as the user sees them before a click
    QTest::mouseClick(f.CheckPanel1->btCloseCheck, Qt::LeftButton);
    QVERIFY(!f.CheckPanel1->isVisible());
    QVERIFY(!f.CheckPanel1->Following());
  }

  // Enter on a finding opens its file at its line.
  void aFindingOpensItsPlace() {
    Library l;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(l.Dir.Path());
    QVERIFY(RunCheck(f));
    for (const auto& [row, file, line] : {std::tuple{"a.lsp(4): Функция nowhere нигде не определена", "a.lsp", 3},
                                          std::tuple{"b.lsp(5): Лишняя закрывающая скобка", "b.lsp", 4}}) {
      const QModelIndex index = RowNamed(f, QString::fromUtf8(row));
      QVERIFY2(index.isValid(), row);
      f.CheckPanel1->tvCheck->setCurrentIndex(index);
      f.CheckPanel1->tvCheck->setFocus();
      QTest::keyClick(f.CheckPanel1->tvCheck, Qt::Key_Return);
      QCOMPARE(f.FEditor->CurrentFile()->FileName, l.Path(file));
      QCOMPARE(f.Memo1->textCursor().blockNumber(), line);
    }
  }

  // Files that change, appear and go on disk change the list; the selected
  // finding stays selected.
  void theListFollowsTheFilesOnDisk() {
    Library l;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(l.Dir.Path());
    QVERIFY(RunCheck(f));
    const QString selected = "a.lsp(2): Переменная x не объявлена локальной в функции c:go";
    f.CheckPanel1->tvCheck->setCurrentIndex(RowNamed(f, selected));

    // lonely is called now, and the extra parenthesis has gone.
    l.Dir.Write("b.lsp", "(defun helper ()\r\n  (princ))\r\n(defun lonely ()\r\n  nil)\r\n(lonely)\r\n");
    QTRY_VERIFY(!Rows(f).contains("  b.lsp(5): Лишняя закрывающая скобка"));
    QCOMPARE(f.CheckPanel1->tvCheck->currentIndex().data().toString(), selected);
    QVERIFY(!Rows(f).contains("  b.lsp(3): Функция lonely нигде не вызывается"));

    // A new file defines nowhere; c.lsp goes.
    l.Dir.Write("d.lsp", "(defun nowhere () (lonely))\r\n");
    QCOMPARE(::unlink(l.Path("c.lsp").c_str()), 0);
    QTRY_COMPARE(Rows(f), QStringList({
                              "Переменные, не объявленные локальными (2)",
                              "  a.lsp(2): Переменная x не объявлена локальной в функции c:go",
                              "  a.lsp(6): Переменная пер не объявлена локальной в функции c:ru",
                              "Неиспользуемые локальные переменные (1)",
                              "  a.lsp(1): Локальная переменная unused не используется в функции c:go",
                          }));
    QCOMPARE(f.CheckPanel1->tvCheck->currentIndex().data().toString(), selected);
    QCOMPARE(f.CheckPanel1->lbCheck->text(), QStringLiteral("Замечаний: 3"));
  }

  // However the findings move (within a file, in files the change does not
  // touch, a file joining, leaving or losing them all), the list the panel
  // keeps is the list a fresh check gives, and every step it tells the
  // view holds together (Qt's model tester checks each one).
  void theFollowedListIsTheListOfAFreshCheck() {
    kelmora::testing::TempDir dir;
    dir.Write("a.lsp", "(defun a1 (/ u1 u2) (setq g1 1) (nowhere) (a2))\r\n(defun a2 () (setq g2 2))\r\n");
    dir.Write("b.lsp", "(defun b1 () (setq g3 1) (nowhere))\r\n)\r\n");
    dir.Write("c.lsp", "(defun c1 (/ u3) (setq g4 1))\r\n(defun c2 () (nowhere) (c1))\r\n");
    dir.Write("e.lsp", "(defun e1 () (setq g5 1 g6 2) (nowhere))\r\n");
    Window w;
    TForm1& f = *w.Form;
    w.Scan(dir.Path());
    QVERIFY(RunCheck(f));
    QAbstractItemModelTester tester(f.CheckPanel1->tvCheck->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    f.CheckPanel1->tvCheck->setCurrentIndex(RowNamed(f, "e.lsp(1): Переменная g6 не объявлена локальной в функции e1"));

    struct TStep {
      const char* Name;
      std::function<void()> Change;
      QString Shows;  // a row that shows once the change is followed; with a "-" before it, one that goes
    };
    const std::vector<TStep> steps = {
        {"findings grow in a file in the middle",
         [&] { dir.Write("c.lsp", "(defun c1 (/ u3) (setq g4 1 g7 2))\r\n(defun c2 () (nowhere) (c1))\r\n)\r\n"); },
         "  c.lsp(1): Переменная g7 не объявлена локальной в функции c1"},
        {"a file loses all its findings",
         [&] { dir.Write("b.lsp", "(defun c:b1 () (princ))\r\n"); },
         "-  b.lsp(2): Лишняя закрывающая скобка"},
        {"a file joins between two others",
         [&] { dir.Write("bb.lsp", "(defun bb () (setq g8 1) (nowhere2))\r\n"); },
         "  bb.lsp(1): Функция nowhere2 нигде не определена"},
        {"a definition ends findings in other files",
         [&] { dir.Write("e.lsp", "(defun e1 () (setq g5 1 g6 2) (nowhere))\r\n(defun nowhere () 1)\r\n"); },
         "-  e.lsp(1): Функция nowhere нигде не определена"},
        {"the first file goes", [&] { QCOMPARE(::unlink((dir.Path() + kelmora::testing::kSep + "a.lsp").c_str()), 0); },
         "-  a.lsp(2): Переменная g2 не объявлена локальной в функции a2"},
        {"a group empties", [&] { dir.Write("c.lsp", "(defun c1 (/ u3) u3 (setq g4 1 g7 2))\r\n(defun c:c2 () (c1))\r\n"); },
         "-Неиспользуемые локальные переменные (1)"},
    };
    for (const TStep& step : steps) {
      const QString shows = step.Shows.startsWith('-') ? step.Shows.mid(1) : step.Shows;
      step.Change();
      QTRY_VERIFY2(Rows(f).contains(shows) != step.Shows.startsWith('-'), step.Name);
      w.Idle();
      const QStringList followed = Rows(f);
      QCOMPARE(f.CheckPanel1->tvCheck->currentIndex().data().toString(),
               QStringLiteral("e.lsp(1): Переменная g6 не объявлена локальной в функции e1"));
      QVERIFY(RunCheck(f));
      QVERIFY2(Rows(f) == followed, qPrintable(step.Name + (": " + followed.join('|'))));
    }
  }

  // When the group of the selected finding goes, with groups after it, the
  // list stays whole and the selection falls on a line it shows.
  void theGroupOfTheSelectedFindingGoes() {
    Library l;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(l.Dir.Path());
    QVERIFY(RunCheck(f));
    f.CheckPanel1->tvCheck->setCurrentIndex(RowNamed(f, "b.lsp(5): Лишняя закрывающая скобка"));
    l.Dir.Write("b.lsp", "(defun helper ()\r\n  (princ))\r\n(defun lonely ()\r\n  nil)\r\n");
    QTRY_VERIFY(!Rows(f).contains("Лишняя закрывающая скобка (1)"));
    w.Idle();
    const QModelIndex current = f.CheckPanel1->tvCheck->currentIndex();
    if (current.isValid())
      QVERIFY2(Rows(f).contains(current.data().toString()) || Rows(f).contains("  " + current.data().toString()),
               qPrintable(current.data().toString()));
    QCOMPARE(Rows(f).first(), QStringLiteral("Не закрыта скобка (1)"));
    QCOMPARE(Rows(f).at(2), QStringLiteral("Не закрыта строка (1)"));
  }

  // The context menu declares an undeclared variable local, or takes an
  // unused local away, in the editor: one step of undo, the file unsaved.
  void theFixEditsTheArgumentListAsOneUndoableStep_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("edited");
    QTest::newRow("add") << "a.lsp(2): Переменная x не объявлена локальной в функции c:go"
                         << "Добавить x в локальные переменные" << 0 << "(defun c:go (arg / unused x)";
    QTest::newRow("add, no list") << "a.lsp(6): Переменная пер не объявлена локальной в функции c:ru"
                                  << "Добавить пер в локальные переменные" << 4 << "(defun c:ru ( / пер)";
    QTest::newRow("remove") << "a.lsp(1): Локальная переменная unused не используется в функции c:go"
                            << "Убрать unused из локальных переменных" << 0 << "(defun c:go (arg)";
  }
  void theFixEditsTheArgumentListAsOneUndoableStep() {
    QFETCH(QString, row);
    QFETCH(QString, choice);
    QFETCH(int, line);
    QFETCH(QString, edited);
    Library l;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(l.Dir.Path());
    // Another file is open to begin with: the fix opens its own.
    w.Click(w.Find("helper"));
    QVERIFY(RunCheck(f));
    const std::string onDisk = ReadBytes(l.Path("a.lsp"));
    const QModelIndex index = RowNamed(f, row);
    QVERIFY(index.isValid());
    const QStringList items = ChooseFromMenu(f, index, choice);
    QCOMPARE(items, QStringList({"Открыть", choice}));
    QCOMPARE(f.FEditor->CurrentFile()->FileName, l.Path("a.lsp"));
    QCOMPARE(f.Memo1->document()->findBlockByNumber(line).text(), edited);
    QVERIFY(f.FEditor->IsModified());
    QCOMPARE(ReadBytes(l.Path("a.lsp")), onDisk);
    f.Memo1->setFocus();
    QTest::keySequence(f.Memo1, QKeySequence::Undo);
    QCOMPARE(f.FEditor->Text(), onDisk);
  }

  // A save from the editor is checked at once.
  void aSaveIsChecked() {
    Library l;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(l.Dir.Path());
    QVERIFY(RunCheck(f));
    const QString row = "a.lsp(2): Переменная x не объявлена локальной в функции c:go";
    ChooseFromMenu(f, RowNamed(f, row), "Добавить x в локальные переменные");
    QVERIFY(RowNamed(f, row).isValid());
    w.Idle();
    f.acSave->trigger();
    QTRY_VERIFY(!RowNamed(f, row).isValid());
    QVERIFY(ReadBytes(l.Path("a.lsp")).starts_with("(defun c:go (arg / unused x)\r\n"));
  }

  // Findings of other kinds offer no fix.
  void otherFindingsOfferOnlyToOpen() {
    Library l;
    Window w;
    TForm1& f = *w.Form;
    w.Scan(l.Dir.Path());
    QVERIFY(RunCheck(f));
    const QModelIndex index = RowNamed(f, "a.lsp(4): Функция nowhere нигде не определена");
    QCOMPARE(ChooseFromMenu(f, index, "<none>"), QStringList({"Открыть"}));
  }
};

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  // The tests read the Russian texts, whatever the system's language.
  SetInterfaceLanguage(TLanguage::Russian);
  CheckTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "check_test.moc"
