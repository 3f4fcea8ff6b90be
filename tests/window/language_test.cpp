// The window in each interface language: its own texts from the program's
// translations (the Russian as written), Qt's texts from Qt's of the same language.

#include "platform/language.h"
#include "support/tempdir.h"
#include "window/application.h"
#include "window/fixture.h"
#include "window/modal.h"
#include "window/translation.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace kelmora;
using kelmora::testing::AnswerNextDialog;
using kelmora::testing::kSep;
using kelmora::testing::Project;
using kelmora::testing::Q;
using kelmora::testing::TempDir;
using kelmora::testing::Window;

Q_DECLARE_METATYPE(kelmora::TLanguage)

class LanguageTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    kelmora::testing::CancelPendingAnswers();
    SetInterfaceLanguage(TLanguage::Russian);
  }

  void windowSpeaksTheLanguage_data() {
    QTest::addColumn<TLanguage>("language");
    QTest::addColumn<QStringList>("controls");  // scan button, path label, "go" menu button, quick search
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QString>("saveTitle");
    QTest::addColumn<QStringList>("saveButtons");
    QTest::addColumn<QString>("noFolder");      // the message's first line
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("qtUndo");        // the editor's context menu
    QTest::addColumn<QStringList>("qtButtons");  // Qt's own Yes, No, Cancel
    QTest::newRow("ru") << TLanguage::Russian
                        << QStringList{"Сканировать", "Путь к папке с lsp-файлами", "Переход",
                                       "Переход по первым буквам имени"}
                        << "Функций:  4 . Из них команд:  1" << "Confirm"
                        << QStringList{"&Yes", "&No", "Cancel"} << "Такой директории не существет" << "OK"
                        << "&Отменить действие" << QStringList{"&Да", "&Нет", "Отмена"};
    QTest::newRow("en") << TLanguage::English
                        << QStringList{"Scan", "Path to the folder with lsp files", "Go",
                                       "Go to a name by its first letters"}
                        << "Functions: 4. Commands among them: 1" << "Confirm"
                        << QStringList{"&Yes", "&No", "Cancel"} << "No such folder" << "OK" << "&Undo"
                        << QStringList{"&Yes", "&No", "Cancel"};
    QTest::newRow("zh") << TLanguage::Chinese
                        << QStringList{"扫描", "lsp 文件所在文件夹的路径", "转到", "按名称开头的字母转到"}
                        << "函数：4，其中命令：1" << "确认" << QStringList{"是(&Y)", "否(&N)", "取消"}
                        << "文件夹不存在" << "确定" << "撤消(&U)" << QStringList{"是(&Y)", "否(&N)", "取消"};
  }
  void windowSpeaksTheLanguage() {
    QFETCH(TLanguage, language);
    QFETCH(QStringList, controls);
    QFETCH(QString, counts);
    QFETCH(QString, saveTitle);
    QFETCH(QStringList, saveButtons);
    QFETCH(QString, noFolder);
    QFETCH(QString, ok);
    QFETCH(QString, qtUndo);
    QFETCH(QStringList, qtButtons);
    SetInterfaceLanguage(language);
    Project p;
    Window w;
    TForm1& f = *w.Form;
    QCOMPARE((QStringList{f.ToolButton1->text(), f.Label1->text(), f.ToolButton10->text(),
                          f.edFastSearch->placeholderText()}),
             controls);

    // The counts come from the counting thread.
    w.Scan(p.Dir.Path());
    QTRY_COMPARE(f.StatusBar1->currentMessage(), counts);

    std::unique_ptr<QMenu> menu(f.Memo1->createStandardContextMenu());
    QCOMPARE(menu->actions().first()->text().section(QLatin1Char('\t'), 0, 0), qtUndo);

    QMessageBox box(QMessageBox::Question, {}, {}, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE((QStringList{box.button(QMessageBox::Yes)->text(), box.button(QMessageBox::No)->text(),
                          box.button(QMessageBox::Cancel)->text()}),
             qtButtons);

    const std::string missing = p.Path("missing");
    f.edPath->setText(Q(missing));
    auto message = AnswerNextDialog(ok);
    f.Button2Click();
    QVERIFY(message->Shown);
    QCOMPARE(message->Text, noFolder + QStringLiteral("\r\n") + Q(missing));
    QCOMPARE(message->Buttons, QStringList{ok});

    w.OpenAndType(p.Path("util.lsp"), "x");
    auto question = AnswerNextDialog(saveButtons.last());
    f.acExit->trigger();
    QVERIFY(question->Shown);
    QCOMPARE(question->Title, saveTitle);
    QCOMPARE(question->Buttons, saveButtons);
    QVERIFY(f.isVisible());  // cancelled
  }

  // At its first size the window shows every button of its bar whole, in
  // any language and with this system's fonts: no caption cut, nothing put
  // away behind the bar's arrow. (On a screen too narrow for the bar the
  // buttons squeeze.)
  void theBarShowsEveryButtonWhole_data() {
    QTest::addColumn<TLanguage>("language");
    QTest::newRow("ru") << TLanguage::Russian;
    QTest::newRow("en") << TLanguage::English;
    QTest::newRow("zh") << TLanguage::Chinese;
  }
  void theBarShowsEveryButtonWhole() {
    QFETCH(TLanguage, language);
    SetInterfaceLanguage(language);
    Window w("[Config]\r\nScanOnStart=0\r\n");
    w.Idle();
    TForm1& f = *w.Form;
    if (f.screen()->availableGeometry().width() < 1024)
      QSKIP("The screen is narrower than a desktop's.");
    for (const QToolButton* button : {f.ToolButton1, f.ToolButton2, f.ToolButton3, f.ToolButton5, f.ToolButton6,
                                      f.ToolButton9, f.ToolButton10, f.ToolButton8}) {
      QVERIFY2(button->isVisible(), qPrintable(button->text()));
      QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
      QVERIFY2(f.ToolBar1->rect().contains(button->geometry()), qPrintable(button->text()));
    }
  }

  // Language= in config.ini wins over the system's languages (Ukrainian
  // first here, see main), in any letter case; without it they decide.
  void settingOrSystemChoosesTheLanguage_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<TLanguage>("expected");
    QTest::newRow("english") << "[Config]\r\nLanguage=en\r\n" << TLanguage::English;
    QTest::newRow("chinese") << "[Config]\r\nLanguage=ZH\r\n" << TLanguage::Chinese;
    QTest::newRow("russian") << "[Config]\r\nLanguage=ru\r\n" << TLanguage::Russian;
#ifndef _WIN32
    QTest::newRow("unknown setting") << "[Config]\r\nLanguage=de\r\n" << TLanguage::Russian;
    QTest::newRow("no setting") << "[Config]\r\nCodePage=1251\r\n" << TLanguage::Russian;
    QTest::newRow("other section") << "[Window]\r\nLanguage=en\r\n" << TLanguage::Russian;
#endif
  }
  void settingOrSystemChoosesTheLanguage() {
    QFETCH(QString, config);
    QFETCH(TLanguage, expected);
    TempDir home;
    QCOMPARE(InterfaceLanguage(home.Write("config.ini", config.toStdString())), expected);
  }
};

int main(int argc, char** argv) {
  // The system's interface languages as a user of Linux sets them, whatever
  // the locale the tests run under: Ukrainian, then English.
  qputenv("LANGUAGE", "uk:en");
  TApplication app(argc, argv);
  LanguageTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "language_test.moc"
