// The editor pane as a code view: colours, line numbers, the caret's line,
// matching parentheses, the font and its tab stops, in the real window.

#include "support/tempdir.h"
#include "window/application.h"
#include "window/codeeditor.h"
#include "window/fixture.h"
#include "window/form1.h"
#include "window/lisphighlighter.h"
#include "window/modal.h"
#include "window/translation.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHelpEvent>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QLabel>
#include <QStatusBar>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTextBlock>
#include <QTextLayout>
#include <fstream>
#include <iterator>

using namespace kelmora;
using kelmora::testing::AnswerNextDialog;
using kelmora::testing::TempDir;
using kelmora::testing::Window;

// Lets the token kind travel through a QVariant, which is how QTest stores a data column, so
// addColumn<TLispToken> and QFETCH can carry it. The macro has to stand outside any namespace,
// which is why it comes before the unnamed one.
Q_DECLARE_METATYPE(kelmora::TLispToken)

namespace {

// The lines end in CR LF, but the document counts one position per line end, so byte offsets in
// this text are not document positions. The tests look a token up by its text instead. The
// semicolon inside the string and the code after "|;" on the same line are there to catch a lexer
// that starts or ends a comment in the wrong place.
const char kSample[] =
    ";; Zooms twice\r\n"
    "(defun c:Zoom2 (/ a b)\r\n"
    "  (setq a \"x;y\\n\" b '(1 2.5))\r\n"
    "  ;| a block\r\n"
    "     comment |; (princ 'done)\r\n"
    "  (helper a))\r\n";

// The colour the pane shows at `position`, and whether any is set there.
QColor ColourAt(QPlainTextEdit* editor, int position, bool* set = nullptr) {
  const QTextBlock block = editor->document()->findBlock(position);
  const int column = position - block.position();
  // The highlighter's colours lie in the block's layout, not in the document's own character
  // formats, so reading the format at a text cursor would miss them. A range covers start up to
  // but not including start + length, and the first range that holds the column decides.
  for (const QTextLayout::FormatRange& range : block.layout()->formats())
    if (column >= range.start && column < range.start + range.length) {
      if (set)
        *set = true;
      return range.format.foreground().color();
    }
  // With no range at the column the colour returned is an invalid QColor. The flag lets a caller
  // tell "no colour of its own" from a real colour.
  if (set)
    *set = false;
  return {};
}

// Relative luminance: each sRGB channel is made linear, then weighted by how bright the eye finds
// it. White gives 1 and black gives 0.
double Luminance(const QColor& c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The order of the two colours does not matter, since the lighter one goes on top. Equal colours
// give 1; black and white give (1 + 0.05) / (0 + 0.05) = 21. The added 0.05 also keeps black from
// dividing by zero.
double Contrast(const QColor& a, const QColor& b) {
  const double x = Luminance(a), y = Luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QPalette Palette(const char* base, const char* text, const char* window) {
  QPalette palette;
  palette.setColor(QPalette::Base, QColor(base));
  palette.setColor(QPalette::Text, QColor(text));
  palette.setColor(QPalette::Window, QColor(window));
  palette.setColor(QPalette::WindowText, QColor(text));
  palette.setColor(QPalette::Highlight, QColor("#3d7ad6"));
  return palette;
}

// A text written to a temporary file and loaded straight into the editor, without a scan or a
// click in the tree. Dir is declared before W so that the window is destroyed first, while its
// folder is still there.
struct Opened {
  TempDir Dir;
  Window W;
  TCodeEditor* Editor;
  explicit Opened(const std::string& text) {
    const std::string path = Dir.Write("sample.lsp", text);
    W.Form->FEditor->LoadFile(path);
    // Loading may go on in pieces after LoadFile returns, so it is brought to its end here; the
    // tests look up positions in the whole text.
    W.Form->FEditor->FinishLoading();
    Editor = W.Form->Memo1;
    W.Idle();
  }
  // Gives the document position of an occurrence, counted from 0, or -1 when the text does not
  // hold it at all. Starting at -1 makes the first search begin at position 0, and each later one
  // begins one character past the last hit. Plain text has one character per line end, so the
  // index is also a valid cursor position.
  int Find(const QString& what, int nth = 0) const {
    const QString text = Editor->document()->toPlainText();
    int at = -1;
    for (int i = 0; i <= nth; ++i)
      at = text.indexOf(what, at + 1);
    return at;
  }
};

// A folder whose c:Go calls a name defined once, one defined twice and one
// defined nowhere.
struct Calls {
  // The order of these three members matters: F is bound through W, so W must be built before it,
  // and Dir outlives them both because members are destroyed in reverse.
  TempDir Dir;
  Window W;
  TForm1& F = *W.Form;
  Calls() {
    Dir.Write("a.lsp", "(defun c:Go ( / p)\r\n  (helper 1)\r\n  (twice 2)\r\n  (nowhere 3))\r\n");
    Dir.Write("b.lsp", "; helps\r\n(defun helper (x)\r\n  x)\r\n(defun twice ()\r\n  nil)\r\n");
    Dir.Write("c.lsp", "(defun twice ()\r\n  t)\r\n");
    W.Scan(Dir.Path());
  }
  // Opens c:Go and puts the caret inside `name` on its line.
  void CaretOn(const QString& name) {
    W.Click(W.Find("c:Go"));
    const int at = F.Memo1->document()->toPlainText().indexOf(name);
    // A failed QVERIFY returns from this helper, not from the test that called it: the failure is
    // recorded, and the test runs on with the caret where the click left it.
    QVERIFY(at > 0);
    QTextCursor caret = F.Memo1->textCursor();
    // Two characters into the name, so that F12 has to find the whole word around the caret and
    // not just read on from it.
    caret.setPosition(at + 2);
    F.Memo1->setTextCursor(caret);
    F.Memo1->setFocus();
  }
  QString Shown() const { return F.Memo1->document()->toPlainText(); }
  QString Caption(const char* file) const {
    return QStringLiteral("Kelmora -") + QString::fromStdString(Dir.Path() + kelmora::testing::kSep + file);
  }
};


// A file of some thirty thousand lines, Cyrillic comments and a non-breaking
// space among them, with c:First on its first line and c:Last near its end.
struct LongFile {
  TempDir Dir;
  Window W;
  TForm1& F = *W.Form;
  std::string Bytes;
  int LastLine = 0;
  // The default length is past the point where a file is loaded in pieces;
  // aFileOfTwentyThousandLinesOpensWholeAtOnce passes 20000 to stay below it.
  explicit LongFile(const char* lineEnd = "\r\n", int lines = 29000) {
    const std::string end = lineEnd;
    Bytes = "(defun c:First ()" + end;
    int line = 1;
    for (; line < lines - 2; ++line)
      Bytes += "  (setq a " + std::to_string(line) + ") ; \xf1\xf7\xb8\xf2\xa0" + end;
    LastLine = line;
    Bytes += "(defun c:Last ()" + end + "  nil)" + end;
    Dir.Write("long.lsp", Bytes);
    Dir.Write("short.lsp", "(defun c:Short ()" + end + "  t)" + end);
    W.Scan(Dir.Path());
  }
  std::string Path(const char* name) const { return Dir.Path() + kelmora::testing::kSep + name; }
  // The wait runs the event loop, and the remaining pieces arrive through it; a plain busy loop on
  // IsLoading would never see them come.
  void WaitLoaded() { QTRY_VERIFY_WITH_TIMEOUT(!F.FEditor->IsLoading(), 30000); }
};

}  // namespace

class CodeViewTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs after each test and each data row. A test such as aPlaceInTheOpenFileAsksNothing arms an
  // answer that it expects nobody to need, and that answer must not wait on into the next test and
  // press a button there.
  void cleanup() { kelmora::testing::CancelPendingAnswers(); }

  // The colour is read at the first character of the text sought. So "'(" checks the quote mark
  // and not the parenthesis, and ";y" checks the semicolon itself. Each row uses the first
  // occurrence, so a new row must take a text that does not stand earlier in the sample.
  void tokensHaveTheirColours_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("nth");
    QTest::addColumn<TLispToken>("kind");
    QTest::newRow("line comment") << "Zooms" << 0 << TLispToken::Comment;
    QTest::newRow("defun") << "defun" << 0 << TLispToken::Defun;
    QTest::newRow("defined name") << "Zoom2" << 0 << TLispToken::DefinedName;
    QTest::newRow("built-in") << "setq" << 0 << TLispToken::BuiltIn;
    QTest::newRow("string") << "x;y" << 0 << TLispToken::String;
    QTest::newRow("semicolon in a string") << ";y" << 0 << TLispToken::String;
    QTest::newRow("escape") << "\\n" << 0 << TLispToken::Escape;
    QTest::newRow("number") << "2.5" << 0 << TLispToken::Number;
    QTest::newRow("quote before a list") << "'(" << 0 << TLispToken::QuotedSymbol;
    QTest::newRow("block comment, first line") << "a block" << 0 << TLispToken::Comment;
    QTest::newRow("block comment, next line") << "comment |;" << 0 << TLispToken::Comment;
    QTest::newRow("quoted symbol after a block comment") << "'done" << 0 << TLispToken::QuotedSymbol;
    QTest::newRow("built-in after a block comment") << "princ" << 0 << TLispToken::BuiltIn;
  }
  void tokensHaveTheirColours() {
    QFETCH(QString, text);
    QFETCH(int, nth);
    QFETCH(TLispToken, kind);
    Opened o(kSample);
    const int at = o.Find(text, nth);
    QVERIFY(at >= 0);
    // The expected colour comes from the highlighter's own format for the kind, so the test holds
    // under whatever palette the window starts with and survives a change of shades.
    QCOMPARE(ColourAt(o.Editor, at), o.Editor->Highlighter()->Format(kind).foreground().color());
  }

  void plainSymbolsAndParenthesesKeepTheTextColour() {
    Opened o(kSample);
    for (const QString& text : {QStringLiteral("helper"), QStringLiteral("(helper")}) {
      // Starts as true, the wrong answer, so that the check passes only if ColourAt has really
      // written false.
      bool set = true;
      ColourAt(o.Editor, o.Find(text), &set);
      QVERIFY2(!set, qPrintable(text));
    }
  }

  void coloursFollowALightAndADarkPalette_data() {
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << Palette("#ffffff", "#000000", "#f0f0f0");
    QTest::newRow("dark") << Palette("#1e1e1e", "#d4d4d4", "#2d2d2d");
  }
  void coloursFollowALightAndADarkPalette() {
    QFETCH(QPalette, palette);
    Opened o(kSample);
    // The palette is changed after the text has been loaded and coloured, so the test also covers
    // recolouring of text already shown, not just the formats made for new text.
    o.Editor->setPalette(palette);
    o.W.Idle();
    const QColor base = palette.color(QPalette::Base);
    TLispHighlighter* h = o.Editor->Highlighter();
    for (const TLispToken kind : {TLispToken::Comment, TLispToken::String, TLispToken::Escape, TLispToken::Number,
                                  TLispToken::QuotedSymbol, TLispToken::Defun, TLispToken::DefinedName,
                                  TLispToken::BuiltIn}) {
      const QColor colour = h->Format(kind).foreground().color();
      // A floor on legibility rather than a fixed colour: shades may be changed freely as long as
      // each kind keeps a ratio of 3 to the background, on a scale from 1 to 21.
      QVERIFY2(Contrast(colour, base) >= 3.0,
               qPrintable(QString("kind %1: %2 on %3").arg(int(kind)).arg(colour.name(), base.name())));
    }
    // The text already shown takes the new colours.
    QCOMPARE(ColourAt(o.Editor, o.Find("x;y")), h->Format(TLispToken::String).foreground().color());
  }

  void lightAndDarkColoursDiffer() {
    Opened o(kSample);
    TLispHighlighter* h = o.Editor->Highlighter();
    o.Editor->setPalette(Palette("#ffffff", "#000000", "#f0f0f0"));
    // Read right after setPalette with no event loop in between, so the formats must be rebuilt
    // while the palette change is being delivered, not at some later idle time.
    const QColor light = h->Format(TLispToken::String).foreground().color();
    o.Editor->setPalette(Palette("#1e1e1e", "#d4d4d4", "#2d2d2d"));
    QVERIFY(h->Format(TLispToken::String).foreground().color() != light);
  }

  void aVeryLongLineIsColouredAtItsStartAndReadWhole() {
    // The piece is 11 characters long, so 2728 of them make a line of 30008. Position 25004 is
    // 2273 * 11 + 1, the "s" of a "setq", just as position 1 is. The first has the built-in colour
    // and the far one has none. The string opened past that point must still colour the next line,
    // which shows that the line is read to its end even where it is not coloured.
    std::string line;
    while (line.size() < 30000)
      line += "(setq a 1) ";
    Opened o(line + "\"opens\r\nstill a string\"\r\n");
    TLispHighlighter* h = o.Editor->Highlighter();
    QCOMPARE(ColourAt(o.Editor, 1), h->Format(TLispToken::BuiltIn).foreground().color());
    bool set = true;
    ColourAt(o.Editor, 25004, &set);  // a "setq" far out on the line
    QVERIFY(!set);
    QCOMPARE(ColourAt(o.Editor, o.Find("still")), h->Format(TLispToken::String).foreground().color());
  }

  void lineNumbersStandInTheMargin() {
    std::string text;
    // The last line end opens an empty line, so the highest number is 1201, the one the margin's
    // width is measured against.
    for (int i = 0; i < 1200; ++i)
      text += "(princ)\r\n";
    Opened o(text);
    QWidget* margin = o.Editor->LineNumberArea();
    QVERIFY(margin->isVisible());
    // The text starts right of the margin.
    QCOMPARE(o.Editor->viewport()->geometry().left(), margin->geometry().right() + 1);
    // Four digits of the widest number fit.
    QVERIFY(margin->width() >= o.Editor->fontMetrics().horizontalAdvance(QStringLiteral("1201")));
    // The margin paints something other than its background: the numbers.
    const QImage image = margin->grab().toImage();
    // The pixel near the corner stands for the background, which supposes that no digit is painted
    // there. One pixel of another colour is enough to prove that something was drawn.
    const QRgb background = image.pixel(1, 1);
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; ++y)
      for (int x = 0; x < image.width() && !drawn; ++x)
        drawn = image.pixel(x, y) != background;
    QVERIFY(drawn);
  }

  void theCaretsLineIsMarked() {
    Opened o(kSample);
    QTextCursor caret = o.Editor->textCursor();
    caret.setPosition(o.Find("helper"));
    o.Editor->setTextCursor(caret);
    const QList<QTextEdit::ExtraSelection> marks = o.Editor->extraSelections();
    QVERIFY(!marks.isEmpty());
    // The mark of the caret's line must be the first of the extra selections; marks for
    // parentheses may follow it.
    QCOMPARE(marks[0].cursor.blockNumber(), caret.blockNumber());
    QVERIFY(marks[0].format.property(QTextFormat::FullWidthSelection).toBool());
  }

  // Positions count characters from 0, with one for a line end. In "(a (b) c)" the parentheses
  // stand at 0, 3, 5 and 8. A caret at 5 is before the inner closing one, giving 5 and then 3; a
  // caret at 9 is after the last one, giving 8 and then 0. The parenthesis at the caret comes
  // first and its partner second, whichever way the search goes.
  void theMatchingParenthesisIsMarked_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("first");   // the marked pair, -1 when none
    QTest::addColumn<int>("second");
    QTest::newRow("before an opening one") << "(a (b) c)" << 0 << 0 << 8;
    QTest::newRow("before a closing one") << "(a (b) c)" << 5 << 5 << 3;
    QTest::newRow("after a closing one") << "(a (b) c)" << 9 << 8 << 0;
    QTest::newRow("across lines") << "(a\n  (b)\n  c)" << 0 << 0 << 12;
    QTest::newRow("backwards across lines") << "(a\n  (b)\n  c)" << 12 << 12 << 0;
    QTest::newRow("parentheses in strings do not count") << "(a \")\" b)" << 0 << 0 << 8;
    QTest::newRow("nor in comments") << "(a ; )\n b)" << 0 << 0 << 9;
    QTest::newRow("nor in block comments") << "(a ;| ) |; b)" << 0 << 0 << 12;
    QTest::newRow("one in a string has none") << "(a \")\" b)" << 4 << -1 << -1;
    // The inner pair matches itself, so the outer parenthesis at 0 is left without a partner, and
    // neither is marked.
    QTest::newRow("unbalanced") << "((a)" << 0 << -1 << -1;
    QTest::newRow("not at one") << "(abc)" << 2 << -1 << -1;
  }
  void theMatchingParenthesisIsMarked() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(int, first);
    QFETCH(int, second);
    Opened o(text.toStdString());
    QTextCursor cursor = o.Editor->textCursor();
    cursor.setPosition(caret);
    o.Editor->setTextCursor(cursor);
    QList<int> marked;
    // The mark of the caret's line has a cursor without a selection, so this condition leaves just
    // the marks of parentheses, in the order the editor set them.
    for (const QTextEdit::ExtraSelection& mark : o.Editor->extraSelections())
      if (mark.cursor.hasSelection())
        marked << mark.cursor.selectionStart();
    const QList<int> expected = first < 0 ? QList<int>() : QList<int>({first, second});
    QCOMPARE(marked, expected);
  }

  void aFixedWidthFontWithTabStopsOfFour() {
    Window w;
    TCodeEditor* editor = w.Form->Memo1;
    // QFontInfo tells which font was really matched, while the editor's QFont would only repeat
    // what was asked for.
    const QFontInfo info(editor->font());
    // The offscreen platform under Wine sees no system fonts at all.
    const QStringList families = QFontDatabase::families();
    if (std::any_of(families.begin(), families.end(), [](const QString& f) { return QFontDatabase::isFixedPitch(f); }))
      QVERIFY2(info.fixedPitch(), qPrintable(info.family()));
#ifndef _WIN32
    // Outside Windows the family is checked by name, so this test needs that font to be available
    // where it runs.
    QCOMPARE(info.family(), QStringLiteral("DejaVu Sans Mono"));
#endif
    QCOMPARE(editor->tabStopDistance(),
             4 * QFontMetricsF(editor->font()).horizontalAdvance(QLatin1Char(' ')));
    // The rest of the window keeps the interface font.
    QCOMPARE(w.Form->edPath->font().family(), w.Form->font().family());
    QVERIFY(w.Form->edPath->font().family() != editor->font().family());
  }

  void aLongTextIsColouredWhereItIsShownFirstAndWholeLater() {
    std::string text = "(defun first ()\r\n";
    for (int i = 0; i < 20000; ++i)
      text += "  (setq a 1) ; counting\r\n";
    text += "(defun last ())\r\n";
    Opened o(text);
    TLispHighlighter* h = o.Editor->Highlighter();
    const QColor comment = h->Format(TLispToken::Comment).foreground().color();
    const QColor string = h->Format(TLispToken::String).foreground().color();
    // characterCount includes the separator that closes the last block, so one less is the last
    // position a cursor can take.
    const int end = o.Editor->document()->characterCount() - 1;
    // Scrolled to the end at once: the shown lines are coloured before any idle time.
    o.Editor->verticalScrollBar()->setValue(o.Editor->verticalScrollBar()->maximum());
    // No event loop runs between the scroll and this check, so the colouring of the lines scrolled
    // to has to happen in the scroll itself. The line halfway up is checked only once nothing is
    // pending.
    QCOMPARE(ColourAt(o.Editor, o.Find("counting", 19999)), comment);
    QTRY_VERIFY(!h->Pending());
    QCOMPARE(ColourAt(o.Editor, o.Find("counting", 10000)), comment);

    // A quote typed at the top turns everything after it into a string, in time.
    o.Editor->verticalScrollBar()->setValue(0);
    QTextCursor caret(o.Editor->document());
    o.Editor->setTextCursor(caret);
    o.Editor->setFocus();
    QTest::keyClicks(o.Editor, "\"");
    // The top line, which is on screen, must change colour with the keystroke. The far end may
    // take its time, hence the retrying check that follows.
    QCOMPARE(ColourAt(o.Editor, o.Find("first")), string);
    // The end was measured before the quote was typed, so end - 3 now falls on the "(" of "())" in
    // the last definition. A parenthesis has no colour of its own, so the string colour can come
    // only from the quote at the top.
    QTRY_COMPARE(ColourAt(o.Editor, end - 3), string);
    QTest::keyClick(o.Editor, Qt::Key_Backspace);
    QTRY_COMPARE(ColourAt(o.Editor, o.Find("counting", 15000)), comment);
    QVERIFY(!o.Editor->document()->toPlainText().startsWith(u'"'));
  }

  void aLongFileShowsAtOnceAndFillsInBetweenEvents() {
    LongFile l;
    l.W.Click(l.W.Find("c:Last"));
    // The click comes back with the first lines shown and the rest to come.
    QVERIFY(l.F.FEditor->IsLoading());
    // Without this the test could pass on a file loaded whole: fewer blocks than the line of
    // c:Last means that the definition clicked is not in the document yet.
    QVERIFY(l.F.Memo1->document()->blockCount() < l.LastLine);
    QCOMPARE(l.F.lbFileState->text(), QStringLiteral("Файл загружается…"));
    l.WaitLoaded();
    l.W.Idle();
    QVERIFY(l.F.lbFileState->isHidden());
    // Compared as bytes, line ends included. Qt's toPlainText turns a non-breaking space into a
    // plain one, and each counted line of this file has one, so text taken that way would differ
    // here.
    QCOMPARE(l.F.FEditor->Text(), l.Bytes);
    // The definition's line had not arrived when the node was clicked, so its place must be
    // remembered and the caret put there once the line exists.
    QCOMPARE(l.F.Memo1->textCursor().blockNumber(), l.LastLine);
    QVERIFY(l.F.Memo1->cursorRect().intersects(l.F.Memo1->viewport()->rect()));
    QVERIFY(!l.F.FEditor->IsModified());
    // The pieces are not steps of the undo history; what is typed after is.
    QVERIFY(!l.F.Memo1->document()->isUndoAvailable());
    QTest::keyClicks(l.F.Memo1, "x");
    QVERIFY(l.F.Memo1->document()->isUndoAvailable());
  }

  void aFileOfTwentyThousandLinesOpensWholeAtOnce() {
    LongFile l("\r\n", 20000);
    l.W.Click(l.W.Find("c:Last"));
    QVERIFY(!l.F.FEditor->IsLoading());
    // Twenty thousand lines and the empty block after the last line end.
    QCOMPARE(l.F.Memo1->document()->blockCount(), 20001);
    QCOMPARE(l.F.Memo1->textCursor().blockNumber(), l.LastLine);
  }

  void whatIsTypedWhileItLoadsIsSaved_data() {
    QTest::addColumn<QString>("lineEnd");
    QTest::newRow("CR LF") << "\r\n";
    QTest::newRow("LF") << "\n";
  }
  void whatIsTypedWhileItLoadsIsSaved() {
    QFETCH(QString, lineEnd);
    LongFile l(lineEnd.toLatin1().constData());
    // c:First stands on the first line, so its text can be edited while the rest of the file is
    // still to come.
    l.W.Click(l.W.Find("c:First"));
    QVERIFY(l.F.FEditor->IsLoading());
    l.F.Memo1->setFocus();
    QTest::keyClick(l.F.Memo1, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(l.F.Memo1, "; ");
    l.W.Idle();
    QVERIFY(l.F.FEditor->IsModified());
    // A save must first bring in what has not loaded yet, or the file on disk would be cut off at
    // the last piece shown. Loading is therefore expected to be over as soon as the action
    // returns.
    l.F.acSave->trigger();
    QVERIFY(!l.F.FEditor->IsLoading());
    QVERIFY(!l.F.FEditor->IsModified());
    // Opened as binary so that Windows does not turn CR LF into LF on reading, which would hide a
    // change of line ends.
    std::ifstream in(l.Path("long.lsp"), std::ios::binary);
    const std::string saved{std::istreambuf_iterator<char>(in), {}};
    QCOMPARE(saved, "; " + l.Bytes);
  }

  void anOutsideChangeToALongFileKeepsTheCaretsLine() {
    LongFile l;
    l.W.Click(l.W.Find("c:Last"));
    l.WaitLoaded();
    QCOMPARE(l.F.Memo1->textCursor().blockNumber(), l.LastLine);
    const std::string changed = "; changed\r\n" + l.Bytes;
    l.Dir.Write("long.lsp", changed);
    QTRY_VERIFY_WITH_TIMEOUT(l.F.Memo1->document()->firstBlock().text() == QStringLiteral("; changed"), 30000);
    l.WaitLoaded();
    QCOMPARE(l.F.FEditor->Text(), changed);
    // The caret keeps its line number, not its text: the line added on top moves c:Last down to
    // LastLine + 1, while the caret stays on LastLine.
    QCOMPARE(l.F.Memo1->textCursor().blockNumber(), l.LastLine);
    QVERIFY(l.F.Memo1->cursorRect().intersects(l.F.Memo1->viewport()->rect()));
    QVERIFY(!l.F.FEditor->IsModified());
  }

  void anotherFileOpenedWhileOneLoadsIsShownAlone() {
    LongFile l;
    l.W.Click(l.W.Find("c:Last"));
    QVERIFY(l.F.FEditor->IsLoading());
    l.W.Click(l.W.Find("c:Short"));
    QVERIFY(!l.F.FEditor->IsLoading());
    // Gives pieces of the first file that are still queued several chances to arrive. If opening
    // the second file did not drop them, they would be added to its text and the comparisons below
    // would fail.
    for (int i = 0; i < 5; ++i)
      l.W.Idle();
    QCOMPARE(l.F.Memo1->document()->toPlainText(), QStringLiteral("(defun c:Short ()\n  t)\n"));
    QCOMPARE(l.F.FEditor->Text(), std::string("(defun c:Short ()\r\n  t)\r\n"));
  }

  void definitionNodesHaveTooltips_data() {
    QTest::addColumn<bool>("byFiles");
    QTest::addColumn<QString>("node");    // the node's text
    QTest::addColumn<QString>("parent");  // its parent's, empty for a root
    QTest::addColumn<QString>("tip");     // empty: none
    QTest::newRow("root of one definition") << false << "helper" << "" << "b.lsp\n(defun helper (x)\n; helps";
    QTest::newRow("file under a root") << false << "c.lsp" << "twice" << "c.lsp\n(defun twice ()";
    // A name defined in several files: its tooltip names them.
    QTest::newRow("root of several") << false << "twice" << "" << "Определена в нескольких файлах:\nb.lsp\nc.lsp";
    QTest::newRow("function under its file") << true << "helper" << "b.lsp" << "b.lsp\n(defun helper (x)\n; helps";
    QTest::newRow("file root") << true << "b.lsp" << "" << "";
  }
  void definitionNodesHaveTooltips() {
    QFETCH(bool, byFiles);
    QFETCH(QString, node);
    QFETCH(QString, parent);
    QFETCH(QString, tip);
    Calls c;
    if (byFiles) {
      c.F.acFiles->trigger();
      c.W.Idle();
    }
    TTreeNode* under = parent.isEmpty() ? nullptr : c.W.Find(parent.toStdString());
    TTreeNode* target = c.W.Find(node.toStdString(), under);
    QVERIFY(target);
    if (under)
      c.F.TreeView1->expand(c.F.FTreeModel->IndexOf(under));
    // A tooltip left over from the row before would satisfy the visibility check, so it has to be
    // gone before the hover is sent.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    QWidget* viewport = c.F.TreeView1->viewport();
    const QPoint at = c.F.TreeView1->visualRect(c.F.FTreeModel->IndexOf(target)).center();
    // The help event is sent directly instead of resting the mouse on the node, so the test
    // depends neither on the real pointer nor on the delay before a tooltip.
    QHelpEvent hover(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &hover);
    if (tip.isEmpty()) {
      c.W.Idle();
      QVERIFY(!QToolTip::isVisible());
      return;
    }
    QTRY_VERIFY(QToolTip::isVisible());
    // The tooltip is rich text; passing it through a document fragment leaves the words and line
    // breaks that the user reads.
    QCOMPARE(QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText(), tip);
  }

  void aScanDropsTheTooltipsRead() {
    Calls c;
    auto tipOf = [&](const char* name) {
      QToolTip::hideText();
      QWidget* viewport = c.F.TreeView1->viewport();
      const QPoint at = c.F.TreeView1->visualRect(c.F.FTreeModel->IndexOf(c.W.Find(name))).center();
      QHelpEvent hover(QEvent::ToolTip, at, viewport->mapToGlobal(at));
      QApplication::sendEvent(viewport, &hover);
      // QVERIFY returns without a value, so it cannot stand in a lambda that gives a QString. A
      // tooltip that does not come yields an empty text, and the caller's comparison fails on
      // that.
      if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }))
        return QString();
      return QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText();
    };
    QCOMPARE(tipOf("helper"), QStringLiteral("b.lsp\n(defun helper (x)\n; helps"));
    c.Dir.Write("b.lsp", "; helps more\r\n(defun helper (y)\r\n  y)\r\n");
    c.W.Scan(c.Dir.Path());
    QCOMPARE(tipOf("helper"), QStringLiteral("b.lsp\n(defun helper (y)\n; helps more"));
  }

  void goToDefinitionSelectsTheNameAndOpensIt_data() {
    QTest::addColumn<bool>("click");
    QTest::newRow("F12") << false;
    QTest::newRow("Ctrl+click") << true;
  }
  void goToDefinitionSelectsTheNameAndOpensIt() {
    QFETCH(bool, click);
    Calls c;
    c.CaretOn("helper");
    const QString counts = c.F.StatusBar1->currentMessage();
    if (click) {
      // The caret already stands inside the name, so clicking at its rectangle, which is in
      // viewport coordinates, hits the same word that F12 would take.
      const QRect caret = c.F.Memo1->cursorRect();
      QTest::mouseClick(c.F.Memo1->viewport(), Qt::LeftButton, Qt::ControlModifier, caret.center());
    } else {
      QTest::keyClick(c.F.Memo1, Qt::Key_F12);
    }
    QCOMPARE(c.F.Selected(), c.W.Find("helper"));
    QVERIFY(c.Shown().contains("(defun helper (x)"));
    QCOMPARE(c.F.windowTitle(), c.Caption("b.lsp"));
    QVERIFY(c.F.FByFunctions);
    QCOMPARE(c.F.StatusBar1->currentMessage(), counts);
  }

  // The group is selected and expanded, and the first of its files opens
  // at the definition, after the save question of a click.
  void aNameOfSeveralFilesSelectsItsRootAndOpensTheFirstFile() {
    Calls c;
    c.CaretOn("twice");
    // A QTextCursor follows edits to its document: the space typed at the start moves this one
    // along by a character, so it still stands inside the name when it is put back.
    const QTextCursor onTwice = c.F.Memo1->textCursor();
    c.F.Memo1->moveCursor(QTextCursor::Start);
    QTest::keyClicks(c.F.Memo1, " ");
    c.F.Memo1->setTextCursor(onTwice);
    // Armed before the key is pressed, because the dialog is modal and keyClick does not return
    // until it has been answered.
    auto asked = AnswerNextDialog("&No");
    QTest::keyClick(c.F.Memo1, Qt::Key_F12);
    QVERIFY(asked->Shown);
    TTreeNode* root = c.W.Find("twice");
    QCOMPARE(c.F.Selected(), root);
    QVERIFY(c.F.TreeView1->isExpanded(c.F.FTreeModel->IndexOf(root)));
    QCOMPARE(c.F.windowTitle(), c.Caption("b.lsp"));
    QVERIFY(c.Shown().startsWith("; helps"));
    QCOMPARE(c.F.Memo1->textCursor().blockNumber(), 3);
    QCOMPARE(c.F.Memo1->textCursor().positionInBlock(), 7);
    QVERIFY(!c.F.FEditor->IsModified());
  }

  // A definition in the file shown, modified or not, only moves the caret:
  // no save question, the text stays as typed; Alt+Left comes back.
  void aPlaceInTheOpenFileAsksNothing() {
    Calls c;
    // In the view by files F12 selects the definition in the file shown.
    QTest::mouseClick(c.F.ToolButton6, Qt::LeftButton);
    c.W.Click(c.W.Find("helper"));
    c.F.Memo1->setFocus();
    // b.lsp has five lines and an empty one after them, so the typing lands on block 5, the place
    // Alt+Left must come back to.
    QTest::keyClick(c.F.Memo1, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(c.F.Memo1, "(twice)");
    QVERIFY(c.F.FEditor->IsModified());
    // Two steps left from the end of "(twice)" pass the parenthesis and the "e", which puts the
    // caret inside the name.
    c.F.Memo1->moveCursor(QTextCursor::Left);
    c.F.Memo1->moveCursor(QTextCursor::Left);
    // Armed to detect a question, not to answer one: Shown has to stay false through both the jump
    // and the way back.
    auto unexpected = AnswerNextDialog("Cancel");
    QTest::keyClick(c.F.Memo1, Qt::Key_F12);
    QVERIFY(!unexpected->Shown);
    QVERIFY(c.Shown().endsWith("(twice)"));
    QVERIFY(c.F.FEditor->IsModified());
    QCOMPARE(c.F.Memo1->textCursor().blockNumber(), 3);
    QCOMPARE(c.F.Selected()->Record->FileName, c.Dir.Path() + kelmora::testing::kSep + "b.lsp");
    QCOMPARE(c.F.Selected()->Text.str(), std::string("twice"));
    c.W.Idle();
    QTest::keyClick(c.F.Memo1, Qt::Key_Left, Qt::AltModifier);
    QVERIFY(!unexpected->Shown);
    QCOMPARE(c.F.Memo1->textCursor().blockNumber(), 5);
    QVERIFY(c.F.FEditor->IsModified());
  }

  void aNameNoFileDefinesOnlyGetsANote() {
    Calls c;
    c.CaretOn("nowhere");
    TTreeNode* selected = c.F.Selected();
    const QString counts = c.F.StatusBar1->currentMessage();
    const QString before = c.Shown();
    QTest::keyClick(c.F.Memo1, Qt::Key_F12);
    QCOMPARE(c.F.Selected(), selected);
    QCOMPARE(c.Shown(), before);
    QCOMPARE(c.F.lbNote->text(), QStringLiteral("Нет определения: nowhere"));
    QCOMPARE(c.F.StatusBar1->currentMessage(), counts);
    // A jump that found nothing must not leave a place to go back to.
    QVERIFY(!c.F.acBack->isEnabled());
  }

  void altLeftGoesBackWhereF12WasPressed() {
    Calls c;
    c.CaretOn("helper");
    QTest::keyClick(c.F.Memo1, Qt::Key_F12);
    QVERIFY(c.Shown().contains("(defun helper"));
    c.W.Idle();
    QVERIFY(c.F.acBack->isEnabled());
    QTest::keyClick(c.F.Memo1, Qt::Key_Left, Qt::AltModifier);
    QVERIFY(c.Shown().startsWith("(defun c:Go"));
    QCOMPARE(c.F.windowTitle(), c.Caption("a.lsp"));
    QCOMPARE(c.F.Memo1->textCursor().blockNumber(), 1);
    c.W.Idle();
    // The one place remembered has been used up by going back.
    QVERIFY(!c.F.acBack->isEnabled());
  }

  void goToDefinitionAsksTheSaveQuestionFirst() {
    Calls c;
    c.CaretOn("helper");
    // The "x" is typed at the end of the text, behind this cursor, so the cursor's position still
    // falls inside the name.
    const QTextCursor onHelper = c.F.Memo1->textCursor();
    c.F.Memo1->moveCursor(QTextCursor::End);
    QTest::keyClicks(c.F.Memo1, "x");
    c.F.Memo1->setTextCursor(onHelper);
    TTreeNode* selected = c.F.Selected();
    auto seen = AnswerNextDialog("Cancel");
    QTest::keyClick(c.F.Memo1, Qt::Key_F12);
    QVERIFY(seen->Shown);
    QCOMPARE(c.F.Selected(), selected);
    QVERIFY(c.F.FEditor->IsModified());
    QVERIFY(c.Shown().endsWith("x"));

    // The user comes back to the window the dialog left.
    c.F.activateWindow();
    // The closed dialog had taken the focus; the second F12 is sent only after the window is
    // active again.
    QVERIFY(QTest::qWaitForWindowActive(&c.F));
    c.F.Memo1->setFocus();
    auto again = AnswerNextDialog("&No");
    QTest::keyClick(c.F.Memo1, Qt::Key_F12);
    QVERIFY(again->Shown);
    QCOMPARE(c.F.Selected(), c.W.Find("helper"));
    QVERIFY(c.Shown().contains("(defun helper"));
  }

  void inTheViewByFilesTheDefinitionItselfIsSelected() {
    Calls c;
    c.F.acFiles->trigger();
    c.W.Idle();
    QVERIFY(!c.F.FByFunctions);
    c.W.Click(c.W.Find("c:Go"));
    const int at = c.Shown().indexOf("helper");
    QTextCursor caret = c.F.Memo1->textCursor();
    caret.setPosition(at);
    c.F.Memo1->setTextCursor(caret);
    c.F.Memo1->setFocus();
    QTest::keyClick(c.F.Memo1, Qt::Key_F12);
    TTreeNode* node = c.F.Selected();
    // A parent tells the definition under its file from the root node that F12 selects in the view
    // by functions.
    QVERIFY(node && node->Parent());
    QCOMPARE(node->Text.str(), std::string("helper"));
    QCOMPARE(RecordFileName(node->Record), std::string("b.lsp"));
    QVERIFY(c.Shown().contains("(defun helper"));
  }
};

// The application object must exist before the first window is built, and the language is set
// before the tests compare captions. The result of qExec, the number of failed tests, becomes the
// exit code, so zero means success.
int main(int argc, char** argv) {
  TApplication app(argc, argv);
  // The tests read the Russian texts, whatever the system's language.
  SetInterfaceLanguage(TLanguage::Russian);
  // Tooltips show at once rather than fading in, which the offscreen platform never ends.
  QApplication::setEffectEnabled(Qt::UI_FadeTooltip, false);
  QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
  CodeViewTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "codeview_test.moc"
