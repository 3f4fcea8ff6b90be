// Files in UTF-8 and in the 8-bit code page side by side: what the tree, the
// editor, the encoding field and the saved bytes show.

#include "support/tempdir.h"
#include "window/application.h"
#include "window/fixture.h"
#include "window/form1.h"
#include "window/modal.h"
#include "window/translation.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

namespace kelmora {
namespace {

using namespace testing;

// "Проверка" in each encoding.
const std::string kCheckAnsi = "\xcf\xf0\xee\xe2\xe5\xf0\xea\xe0";
const std::string kCheckUtf8 = "Проверка";

}  // namespace

class EncodingTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { CancelPendingAnswers(); }

  void eachFileIsShownInItsOwnEncoding() {
    TempDir dir;
    dir.Write("a.lsp", "; " + kCheckAnsi + "\r\n(defun \xf2\xe5\xf1\xf2 ()\r\n  1)\r\n");
    dir.Write("b.lsp", "; Комментарий\r\n(defun тест (x)\r\n  x)\r\n(defun c:中文 ()\r\n  2)\r\n");
    dir.Write("c.lsp", "\xEF\xBB\xBF(defun bom ()\r\n  3)\r\n");
    Window w;
    TForm1& f = *w.Form;
    w.Scan(dir.Path());
    // One name read from files of two encodings is one root.
    QCOMPARE(ShowTree(*f.FTree), QString("bom[c.lsp] c:中文[b.lsp] тест[]{a.lsp[a.lsp],b.lsp[b.lsp]}"));
    QTest::mouseClick(f.ToolButton6, Qt::LeftButton);
    QCOMPARE(ShowTree(*f.FTree), QString("a.lsp[a.lsp]{тест[a.lsp]} b.lsp[b.lsp]{c:中文[b.lsp],тест[b.lsp]} c.lsp[c.lsp]{bom[c.lsp]}"));
    QTest::mouseClick(f.ToolButton5, Qt::LeftButton);

    const struct {
      const char* Node;
      const char* Under;
      QString Encoding;
      QString Text;
    } opened[] = {
        {"a.lsp", "тест", "Windows-1251", "; Проверка\n(defun тест ()\n  1)\n"},
        {"b.lsp", "тест", "UTF-8", "; Комментарий\n(defun тест (x)\n  x)\n(defun c:中文 ()\n  2)\n"},
        {"c.lsp", "bom", "UTF-8 с BOM", "(defun bom ()\n  3)\n"},
    };
    for (const auto& o : opened) {
      // A name that one file defines is a root alone; others have a node per file.
      TTreeNode* node = w.Find(o.Node, w.Find(o.Under));
      w.Click(node ? node : w.Find(o.Under));
      w.Idle();
      QCOMPARE(f.Memo1->toPlainText(), o.Text);
      QCOMPARE(f.StatusEncoding->text(), o.Encoding);
      QVERIFY(f.StatusEncoding->isVisible());
    }
    QCOMPARE(f.StatusBar1->currentMessage(), QStringLiteral("Функций:  4 . Из них команд:  1"));
    w.Find("тест");
    edFastSearch(f)->setText(QStringLiteral("C:中"));
    QCOMPARE(f.Selected(), w.Find("c:中文"));
  }

  // The caret and the view go to the definition's line whatever the number of
  // bytes of the characters before it.
  void aDefinitionAfterMultiByteTextOpensAtItsLine() {
    TempDir dir;
    std::string ansi, utf8;
    for (int i = 0; i < 200; ++i) {
      ansi += "; " + kCheckAnsi + kCheckAnsi + "\r\n";
      utf8 += "; " + kCheckUtf8 + kCheckUtf8 + "\r\n";
    }
    dir.Write("ansi.lsp", ansi + "(defun target1 ()\r\n" + ansi);
    dir.Write("utf8.lsp", utf8 + "(defun target2 ()\r\n" + utf8);
    Window w;
    TForm1& f = *w.Form;
    w.Scan(dir.Path());
    w.Click(w.Find("target1"));
    const int line = f.Memo1->textCursor().blockNumber();
    const int top = f.Memo1->verticalScrollBar()->value();
    QCOMPARE(line, 200);
    w.Click(w.Find("target2"));
    w.Idle();
    QCOMPARE(f.StatusEncoding->text(), QString("UTF-8"));
    QCOMPARE(f.Memo1->textCursor().blockNumber(), line);
    QCOMPARE(f.Memo1->verticalScrollBar()->value(), top);
  }

  void typedTextIsWrittenInTheFilesEncoding() {
    TempDir dir;
    const std::string path = dir.Write("u.lsp", "; Комментарий\r\n(defun a ()\r\n");
    Window w;
    TForm1& f = *w.Form;
    w.Scan(dir.Path());
    w.Click(w.Find("a"));
    f.Memo1->moveCursor(QTextCursor::End);
    TypeText(f.Memo1, QStringLiteral("(defun слово ()"));
    w.Idle();  // the save command is enabled when the application is idle
    QTest::keySequence(&f, QKeySequence("Ctrl+S"));
    QCOMPARE(Q(ReadBytes(path)), QString("; Комментарий\r\n(defun a ()\r\n(defun слово ()"));
    QTRY_VERIFY(w.Find("слово"));
  }

  void aCharacterTheCodePageLacksIsNeverWrittenSilently() {
    TempDir dir;
    const std::string old = "; " + kCheckAnsi + "\r\n(defun a ()\r\n";
    const std::string path = dir.Write("a.lsp", old);
    Window w;
    TForm1& f = *w.Form;
    w.Scan(dir.Path());
    w.Click(w.Find("a"));
    f.Memo1->moveCursor(QTextCursor::End);
    TypeText(f.Memo1, QStringLiteral("; 中"));
    w.Idle();

    auto seen = AnswerNextDialog("Вернуться к правке");
    w.Idle();  // the save command is enabled when the application is idle
    QTest::keySequence(&f, QKeySequence("Ctrl+S"));
    QVERIFY(seen->Shown);
    QVERIFY(seen->Text.contains("Windows-1251"));
    QCOMPARE(ReadBytes(path), old);
    QVERIFY(f.FEditor->IsModified());

    seen = AnswerNextDialog("Сохранить в UTF-8");
    QTest::mouseClick(f.ToolButton2, Qt::LeftButton);
    QVERIFY(seen->Shown);
    QCOMPARE(Q(ReadBytes(path)), QString("; Проверка\r\n(defun a ()\r\n; 中"));
    QVERIFY(!f.FEditor->IsModified());
    w.Idle();
    QCOMPARE(f.StatusEncoding->text(), QString("UTF-8"));
  }

  // Opened and saved unedited, every file keeps every byte, whatever it holds.
  void unEditedFilesComeBackByteForByte_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::newRow("Windows-1251") << QByteArray("(defun a ()\r\n; \xf2\r\n") << "Windows-1251";
    QTest::newRow("UTF-8") << QByteArray("(defun a ()\r\n; т\r\n") << "UTF-8";
    QTest::newRow("the byte-order mark and a definition") << QByteArray("\xEF\xBB\xBF(defun a ()") << "UTF-8 с BOM";
    QTest::newRow("no valid encoding but the code page")
        << QByteArray("(defun a ()\r\n\xd0\x9f\xff\xfe\r\n") << "Windows-1251";
    QTest::newRow("a sequence cut by the end") << QByteArray("(defun a ()\r\n\xd0") << "Windows-1251";
    QTest::newRow("NUL bytes in UTF-8") << QByteArray("(defun a ()\r\n\0т\0\r\n", 17) << "UTF-8";
    // Characters that the editor's document takes for its own marks: such a
    // file is read in the code page, where each byte is a character of its own.
    QTest::newRow("the editor's line separator") << QByteArray("(defun a ()\r\n\xe2\x80\xa8т") << "Windows-1251";
    QTest::newRow("the editor's block separator") << QByteArray("(defun a ()\r\n\xe2\x80\xa9т") << "Windows-1251";
    QTest::newRow("the editor's frame marks")
        << QByteArray("(defun a ()\r\n;\xef\xb7\x90т\xef\xb7\x91\r\n") << "Windows-1251";
    QTest::newRow("the byte-order mark and a frame mark")
        << QByteArray("\xEF\xBB\xBF(defun a ()\xef\xb7\x91") << "Windows-1251";
    QTest::newRow("two byte-order marks") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF(defun a ()") << "UTF-8 с BOM";
    QTest::newRow("a byte-order mark after the first line")
        << QByteArray("(defun a ()\r\n\xEF\xBB\xBF; т") << "UTF-8";
    QTest::newRow("non-breaking spaces") << QByteArray("(defun a ()\r\n;\xc2\xa0т\xc2\xa0") << "UTF-8";
    QTest::newRow("a line of almost 1 MB") << (QByteArray("(defun a ()\r\n; ") + QByteArray((1 << 20) - 8, 'x') + "т")
                                    << "UTF-8";
  }
  void unEditedFilesComeBackByteForByte() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    TempDir dir;
    const std::string path = dir.Write("a.lsp", bytes.toStdString());
    Window w;
    TForm1& f = *w.Form;
    w.Scan(dir.Path());
    w.Click(w.Find("a"));
    w.Idle();
    QCOMPARE(f.StatusEncoding->text(), encoding);
    f.FEditor->SetModified(true);
    w.Idle();  // the save command is enabled when the application is idle
    QTest::keySequence(&f, QKeySequence("Ctrl+S"));
    QVERIFY(!f.FEditor->IsModified());
    QCOMPARE(QByteArray::fromStdString(ReadBytes(path)), bytes);
  }

  // Typed before and after the characters that the editor takes for its own
  // marks: "x" at the start, then Enter, Shift+Enter and "y" at the end.
  void textTypedAroundTheEditorsMarksIsSavedAsTyped_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("two byte-order marks") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF(defun a ()")
                                          << QByteArray("\xEF\xBB\xBFx\xEF\xBB\xBF(defun a ()\r\n\r\ny");
    QTest::newRow("frame marks") << QByteArray("(defun a ()\r\n;\xef\xb7\x90т\xef\xb7\x91")
                                 << QByteArray("x(defun a ()\r\n;\xef\xb7\x90т\xef\xb7\x91\r\n\r\ny");
    QTest::newRow("a line separator") << QByteArray("(defun a ()\xe2\x80\xa8")
                                      << QByteArray("x(defun a ()\xe2\x80\xa8\r\n\r\ny");
  }
  void textTypedAroundTheEditorsMarksIsSavedAsTyped() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, saved);
    TempDir dir;
    const std::string path = dir.Write("a.lsp", bytes.toStdString());
    Window w;
    TForm1& f = *w.Form;
    w.Scan(dir.Path());
    w.Click(w.Find("a"));
    w.Idle();
    f.Memo1->setFocus();
    f.Memo1->moveCursor(QTextCursor::Start);
    QTest::keyClicks(f.Memo1, "x");
    f.Memo1->moveCursor(QTextCursor::End);
    QTest::keyClick(f.Memo1, Qt::Key_Return);
    QTest::keyClick(f.Memo1, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(f.Memo1, "y");
    w.Idle();  // the save command is enabled when the application is idle
    QTest::keySequence(&f, QKeySequence("Ctrl+S"));
    QVERIFY(!f.FEditor->IsModified());
    QCOMPARE(QByteArray::fromStdString(ReadBytes(path)), saved);
  }

  // The settings may name another single-byte code page for files that are not UTF-8.
  void theSettingsNameTheCodePage_data() {
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << QByteArray() << "Windows-1251" << "(defun \u0439 ()";
    QTest::newRow("1252") << QByteArray("CodePage=1252") << "Windows-1252" << "(defun \u00e9 ()";
    QTest::newRow("1250") << QByteArray("CodePage=1250") << "Windows-1250" << "(defun \u00e9 ()";
    // In GBK the byte starts a pair that the blank after it does not end: it
    // shows as a mark of its own and is written back as it was.
    QTest::newRow("936: a byte that starts no character") << QByteArray("CodePage=936") << "Windows-936"
                                                          << QString::fromUcs4(U"(defun \U0010FEE9 ()");
    QTest::newRow("unknown here: kept at 1251") << QByteArray("CodePage=54936") << "Windows-1251"
                                                << "(defun \u0439 ()";
    QTest::newRow("not a number") << QByteArray("CodePage=latin") << "Windows-1251" << "(defun \u0439 ()";
  }
  void theSettingsNameTheCodePage() {
    QFETCH(QByteArray, setting);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    TempDir dir;
    const std::string bytes = "(defun \xe9 ()";
    const std::string path = dir.Write("a.lsp", bytes);
    Window w(setting.isEmpty() ? std::string() : "[Config]\r\n" + setting.toStdString() + "\r\n");
    TForm1& f = *w.Form;
    w.Scan(dir.Path());
    QCOMPARE(ShowTree(*f.FTree), shown.mid(7, shown.size() - 10) + "[a.lsp]");
    w.Click(f.FTree->Root(0));
    w.Idle();
    QCOMPARE(f.Memo1->toPlainText(), shown);
    QCOMPARE(f.StatusEncoding->text(), name);
    QCOMPARE(f.acReopenAnsi->text(), name);
    f.FEditor->SetModified(true);
    w.Idle();
    QTest::mouseClick(f.ToolButton2, Qt::LeftButton);
    QCOMPARE(ReadBytes(path), bytes);
    w.Destroy();
    const std::string config = ReadBytes(w.ConfigFile());
    if (!setting.isEmpty())
      QVERIFY(config.find(setting.toStdString()) != std::string::npos);
  }

  void aFileCanBeReopenedInAnotherEncoding() {
    TempDir dir;
    const std::string utf8 = "; Проверка\r\n(defun a ()\r\n";
    const std::string path = dir.Write("a.lsp", utf8);
    Window w;
    TForm1& f = *w.Form;
    w.Scan(dir.Path());
    w.Click(w.Find("a"));
    w.Idle();
    QCOMPARE(f.StatusEncoding->text(), QString("UTF-8"));

    // Modified text: the save question comes first, and Cancel changes nothing.
    QTest::keyClick(f.Memo1, Qt::Key_Home, Qt::ControlModifier);
    TypeText(f.Memo1, QStringLiteral("x"));
    auto seen = AnswerNextDialog("Cancel");
    f.acReopenAnsi->trigger();
    QVERIFY(seen->Shown);
    QVERIFY(f.FEditor->IsModified());
    QVERIFY(f.Memo1->toPlainText().startsWith("x; Проверка"));

    seen = AnswerNextDialog("&No");
    f.acReopenAnsi->trigger();
    QVERIFY(seen->Shown);
    w.Idle();
    QCOMPARE(f.StatusEncoding->text(), QString("Windows-1251"));
    QCOMPARE(f.Memo1->toPlainText(), QString::fromLatin1("; ").append(QStringLiteral("РџСЂРѕРІРµСЂРєР°")) +
                                         "\n(defun a ()\n");
    f.FEditor->SetModified(true);
    w.Idle();  // the save command is enabled when the application is idle
    QTest::mouseClick(f.ToolButton2, Qt::LeftButton);
    QVERIFY(!f.FEditor->IsModified());
    QCOMPARE(ReadBytes(path), utf8);

    f.acReopenUtf8->trigger();
    w.Idle();
    QCOMPARE(f.StatusEncoding->text(), QString("UTF-8"));
    QCOMPARE(f.Memo1->toPlainText(), QStringLiteral("; Проверка\n(defun a ()\n"));

    // Bytes that are no UTF-8 cannot be reopened as UTF-8: a message, and nothing changes.
    dir.Write("a.lsp", "; " + kCheckAnsi + "\r\n(defun a ()\r\n");
    f.acReopenAnsi->trigger();
    seen = AnswerNextDialog("OK");
    f.acReopenUtf8->trigger();
    QVERIFY(seen->Shown);
    QVERIFY(seen->Text.contains("UTF-8"));
    QCOMPARE(f.Memo1->toPlainText(), QStringLiteral("; Проверка\n(defun a ()\n"));
    w.Idle();
    QCOMPARE(f.StatusEncoding->text(), QString("Windows-1251"));
  }

  // A library in three code pages: each file shows in its own, names
  // included, and keeps every byte it does not have typed over.
  void eachFileTakesTheConfiguredPageItFitsBest() {
    TempDir dir;
    const std::string french = "; S\xe9lectionnez le point de d\xe9part\r\n(defun d\xe9part ()\r\n";
    const std::string gbk = ";\xc1\xac\xbd\xd3\xcf\xdf\xb6\xce\r\n(defun \xd6\xd0\xce\xc4 ()\r\n\x81)\r\n";
    const std::string russian = "; " + kCheckAnsi + "\r\n(defun \xef\xf3\xf2\xfc ()\r\n";
    const std::string frenchPath = dir.Write("fr.lsp", french);
    const std::string gbkPath = dir.Write("zh.lsp", gbk);
    dir.Write("ru.lsp", russian);
    Window w("[Config]\r\nCodePages=1251,1252,936\r\n");
    TForm1& f = *w.Form;
    w.Scan(dir.Path());
    QCOMPARE(ShowTree(*f.FTree), QStringLiteral("départ[fr.lsp] путь[ru.lsp] 中文[zh.lsp]"));
    const struct {
      const char* Name;
      QString Text;
      QString Encoding;
    } shown[] = {
        {"départ", "; Sélectionnez le point de départ\n(defun départ ()\n", "Windows-1252"},
        {"путь", "; Проверка\n(defun путь ()\n", "Windows-1251"},
        {"中文", QString::fromUcs4(U";连接线段\n(defun 中文 ()\n\U0010FE81)\n"), "Windows-936"},
    };
    for (const auto& one : shown) {
      w.Click(w.Find(one.Name));
      w.Idle();
      QCOMPARE(f.Memo1->toPlainText(), one.Text);
      QCOMPARE(f.StatusEncoding->text(), one.Encoding);
    }
    // The menu offers every configured page.
    QVERIFY(f.EncodingMenu->findChild<QAction*>("acReopenCp1252"));
    QVERIFY(f.EncodingMenu->findChild<QAction*>("acReopenCp936"));

    // Saved unedited, then after typing a character of the page: the other bytes stay.
    f.FEditor->SetModified(true);
    w.Idle();
    QTest::mouseClick(f.ToolButton2, Qt::LeftButton);
    QCOMPARE(ReadBytes(gbkPath), gbk);
    f.Memo1->moveCursor(QTextCursor::End);
    TypeText(f.Memo1, QStringLiteral("; 好"));
    w.Idle();
    QTest::keySequence(&f, QKeySequence("Ctrl+S"));
    QVERIFY(!f.FEditor->IsModified());
    QCOMPARE(ReadBytes(gbkPath), gbk + "; \xba\xc3");
    QCOMPARE(ReadBytes(frenchPath), french);
  }

  // "Другая кодировка…" lists every page; the one picked is kept for the
  // file, read again at the next start, and the tree's names follow it.
  void aPagePickedForAFileIsKept() {
    TempDir dir;
    const std::string path = dir.Write("a.lsp", "; S\xe9lectionnez\r\n(defun \xe9t\xe9 ()\r\n");
    Window w;
    TForm1* f = w.Form.get();
    w.Scan(dir.Path());
    QCOMPARE(ShowTree(*f->FTree), QStringLiteral("йtй[a.lsp]"));
    w.Click(f->FTree->Root(0));
    w.Idle();
    QCOMPARE(f->StatusEncoding->text(), QString("Windows-1251"));
    QStringList offered;
    auto seen = AnswerNextDialog("OK", [&] {
      auto* list = QApplication::activeModalWidget()->findChild<QListWidget*>("lbCodePages");
      for (int i = 0; i < list->count(); ++i)
        offered << list->item(i)->text();
      list->setCurrentItem(list->findItems("Windows-1252", Qt::MatchExactly).value(0));
    });
    f->StatusEncoding->ReopenOther()->trigger();
    QVERIFY(seen->Shown);
    for (const char* page : {"Windows-874", "Windows-932", "Windows-936", "Windows-949", "Windows-950",
                             "Windows-1250", "Windows-1258"})
      QVERIFY2(offered.contains(page), page);
    w.Idle();
    QCOMPARE(f->StatusEncoding->text(), QString("Windows-1252"));
    QCOMPARE(f->Memo1->toPlainText(), QStringLiteral("; Sélectionnez\n(defun été ()\n"));
    QCOMPARE(ShowTree(*f->FTree), QStringLiteral("été[a.lsp]"));

    w.Restart();
    f = w.Form.get();
    w.Scan(dir.Path());
    QCOMPARE(ShowTree(*f->FTree), QStringLiteral("été[a.lsp]"));
    w.Click(f->FTree->Root(0));
    w.Idle();
    QCOMPARE(f->StatusEncoding->text(), QString("Windows-1252"));
  }

  // Saving in UTF-8 offers the byte-order mark, and the choice is kept for next time.
  void utf8WithTheByteOrderMarkIsOfferedAndKept() {
    TempDir dir;
    const std::string path = dir.Write("a.lsp", "; " + kCheckAnsi + "\r\n(defun a ()\r\n");
    const std::string other = dir.Write("b.lsp", "; " + kCheckAnsi + "\r\n(defun b ()\r\n");
    Window w;
    TForm1& f = *w.Form;
    w.Scan(dir.Path());
    w.Click(w.Find("a"));
    f.Memo1->moveCursor(QTextCursor::End);
    TypeText(f.Memo1, QStringLiteral("; 中"));
    w.Idle();
    bool checkedBefore = true;
    auto seen = AnswerNextDialog("Сохранить в UTF-8", [&] {
      auto* box = QApplication::activeModalWidget()->findChild<QCheckBox*>("cbUtf8Bom");
      checkedBefore = box->isChecked();
      box->setChecked(true);
    });
    QTest::keySequence(&f, QKeySequence("Ctrl+S"));
    QVERIFY(seen->Shown);
    QVERIFY(!checkedBefore);
    QCOMPARE(Q(ReadBytes(path)), QString("\xEF\xBB\xBF; Проверка\r\n(defun a ()\r\n; 中"));
    w.Idle();
    QCOMPARE(f.StatusEncoding->text(), QString("UTF-8 с BOM"));

    w.Click(w.Find("b"));
    f.Memo1->moveCursor(QTextCursor::End);
    TypeText(f.Memo1, QStringLiteral("; 中"));
    w.Idle();
    QVERIFY(f.FEditor->IsModified());
    QCOMPARE(f.FEditor->CurrentFile()->FileName, other);
    seen = AnswerNextDialog("Вернуться к правке", [&] {
      checkedBefore = QApplication::activeModalWidget()->findChild<QCheckBox*>("cbUtf8Bom")->isChecked();
    });
    QTest::mouseClick(f.ToolButton2, Qt::LeftButton);
    QVERIFY(seen->Shown);
    QVERIFY(checkedBefore);
    QCOMPARE(ReadBytes(other), "; " + kCheckAnsi + "\r\n(defun b ()\r\n");
  }

 private:
  static QLineEdit* edFastSearch(TForm1& f) { return f.edFastSearch; }
};

}  // namespace kelmora

int main(int argc, char** argv) {
  kelmora::TApplication app(argc, argv);
  // The tests read the Russian texts, whatever the system's language.
  kelmora::SetInterfaceLanguage(kelmora::TLanguage::Russian);
  kelmora::EncodingTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "encoding_test.moc"
