#include "window/codeeditor.h"

#include <QKeyEvent>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "window/lisphighlighter.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <algorithm>

namespace kelmora {
namespace {

// A parenthesis is looked for this many lines away at most.
constexpr int kMatchLines = 5000;

}  // namespace

// The margin at the editor's left that shows the line numbers.
class TLineNumberArea : public QWidget {
 public:
  explicit TLineNumberArea(TCodeEditor* editor) : QWidget(editor), FEditor(editor) {
    setObjectName(QStringLiteral("LineNumberArea"));
  }
  QSize sizeHint() const override { return {FEditor->LineNumberAreaWidth(), 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override { FEditor->PaintLineNumbers(event); }

 private:
  TCodeEditor* FEditor;
};

QFont TCodeEditor::CodeFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono")});
  font.setPointSize(10);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  if (!QFontInfo(font).fixedPitch()) {
    QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    system.setPointSize(10);
    return system;
  }
  return font;
}

TCodeEditor::TCodeEditor(QWidget* parent) : QPlainTextEdit(parent) {
  setFont(CodeFont());
  setTabStopDistance(4 * QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')));
  FLineNumbers = new TLineNumberArea(this);
  FHighlighter = new TLispHighlighter(this);
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateMargin(); });
  connect(this, &QPlainTextEdit::updateRequest, this, &TCodeEditor::ViewUpdated);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { MarkCaret(); });
  UpdateMargin();
  MarkCaret();
}

int TCodeEditor::LineNumberAreaWidth() const {
  int digits = 1;
  for (int count = std::max(1, blockCount()); count >= 10; count /= 10)
    ++digits;
  return 6 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(digits, 3);
}

void TCodeEditor::UpdateMargin() { setViewportMargins(LineNumberAreaWidth(), 0, 0, 0); }

void TCodeEditor::ViewUpdated(const QRect& rect, int dy) {
  if (dy)
    FLineNumbers->scroll(0, dy);
  else
    FLineNumbers->update(0, rect.y(), FLineNumbers->width(), rect.height());
  if (rect.contains(viewport()->rect()))
    UpdateMargin();
  // What comes into view is coloured first.
  const QTextBlock first = firstVisibleBlock();
  const int lines = viewport()->height() / std::max(1, fontMetrics().lineSpacing());
  FHighlighter->ShowBlocks(first.blockNumber(), first.blockNumber() + lines + 1);
}

void TCodeEditor::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect area = contentsRect();
  FLineNumbers->setGeometry(QRect(area.left(), area.top(), LineNumberAreaWidth(), area.height()));
}

void TCodeEditor::PaintLineNumbers(QPaintEvent* event) {
  QPainter painter(FLineNumbers);
  const QPalette& colours = palette();
  painter.fillRect(event->rect(), colours.color(QPalette::Window));
  const QColor number = Mix(colours.color(QPalette::Text), colours.color(QPalette::Window), 0.5);
  const QColor current = colours.color(QPalette::Text);
  const int caretBlock = textCursor().blockNumber();
  QTextBlock block = firstVisibleBlock();
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  int bottom = top + qRound(blockBoundingRect(block).height());
  const int width = FLineNumbers->width() - 3;
  while (block.isValid() && top <= event->rect().bottom()) {
    if (block.isVisible() && bottom >= event->rect().top()) {
      painter.setPen(block.blockNumber() == caretBlock ? current : number);
      painter.drawText(0, top, width, fontMetrics().height(), Qt::AlignRight,
                       QString::number(block.blockNumber() + 1));
    }
    block = block.next();
    top = bottom;
    bottom = top + qRound(blockBoundingRect(block).height());
  }
}

void TCodeEditor::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    FHighlighter->SetPalette(palette());
    MarkCaret();
    FLineNumbers->update();
  } else if (event->type() == QEvent::FontChange) {
    setTabStopDistance(4 * QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')));
    UpdateMargin();
  }
}

void TCodeEditor::MarkCaret() {
  const QPalette& colours = palette();
  const QColor base = colours.color(QPalette::Base);
  const QColor highlight = colours.color(QPalette::Highlight);
  QList<QTextEdit::ExtraSelection> marks;
  QTextEdit::ExtraSelection line;
  line.format.setBackground(Mix(base, highlight, 0.12));
  line.format.setProperty(QTextFormat::FullWidthSelection, true);
  line.cursor = textCursor();
  line.cursor.clearSelection();
  marks.append(line);

  // The parenthesis after the caret, else the one before it.
  const int caret = textCursor().position();
  for (const int at : {caret, caret - 1}) {
    const int match = at >= 0 ? MatchingParenthesis(at) : -1;
    if (match < 0)
      continue;
    for (const int position : {at, match}) {
      QTextEdit::ExtraSelection paren;
      paren.format.setBackground(Mix(base, highlight, 0.4));
      paren.format.setFontWeight(QFont::Bold);
      paren.cursor = QTextCursor(document());
      paren.cursor.setPosition(position);
      paren.cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
      marks.append(paren);
    }
    break;
  }
  setExtraSelections(marks);
  FLineNumbers->update();
}

int TCodeEditor::MatchingParenthesis(int position) const {
  const QTextBlock start = document()->findBlock(position);
  if (!start.isValid())
    return -1;
  const TLispLexer& lexer = FHighlighter->Lexer();
  std::vector<TLispSpan> spans;
  TLispState state = lexer.Line(start.text(), TLispHighlighter::StateBefore(start), &spans);
  const int column = position - start.position();
  const auto at = std::find_if(spans.begin(), spans.end(), [&](const TLispSpan& s) {
    return s.Start == column && (s.Kind == TLispToken::Open || s.Kind == TLispToken::Close);
  });
  if (at == spans.end())
    return -1;
  int depth = 0;
  if (at->Kind == TLispToken::Open) {
    // Forwards, each line lexed in the state the line before ended in.
    QTextBlock block = start;
    size_t from = size_t(at - spans.begin());
    for (int lines = 0;; ++lines) {
      for (size_t i = from; i < spans.size(); ++i) {
        if (spans[i].Kind == TLispToken::Open)
          ++depth;
        else if (spans[i].Kind == TLispToken::Close && --depth == 0)
          return block.position() + spans[i].Start;
      }
      block = block.next();
      if (!block.isValid() || lines >= kMatchLines)
        return -1;
      spans.clear();
      state = lexer.Line(block.text(), state, &spans);
      from = 0;
    }
  }
  // Backwards, each line lexed in the state its block before was left in.
  QTextBlock block = start;
  auto from = std::make_reverse_iterator(at + 1);
  for (int lines = 0; block.isValid() && lines < kMatchLines; ++lines) {
    for (auto span = from; span != spans.rend(); ++span) {
      if (span->Kind == TLispToken::Close)
        ++depth;
      else if (span->Kind == TLispToken::Open && --depth == 0)
        return block.position() + span->Start;
    }
    block = block.previous();
    spans.clear();
    if (block.isValid())
      lexer.Line(block.text(), TLispHighlighter::StateBefore(block), &spans);
    from = spans.rbegin();
  }
  return -1;
}

QString TCodeEditor::NameAtCaret() const {
  const QTextCursor caret = textCursor();
  const QTextBlock block = caret.block();
  std::vector<TLispSpan> spans;
  const QString text = block.text();
  FHighlighter->Lexer().Line(text, TLispHighlighter::StateBefore(block), &spans);
  const TLispSpan name = SymbolAt(spans, caret.positionInBlock());
  return text.mid(name.Start, name.Length);
}

bool TCodeEditor::event(QEvent* event) {
  // Tab and Shift+Tab indent as typed text; with Ctrl they move the keyboard
  // to the next or the previous control, as in code editors.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && (key->modifiers() & Qt::ControlModifier)) {
      const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
      QWidget::focusNextPrevChild(!back);
      return true;
    }
  }
  return QPlainTextEdit::event(event);
}

void TCodeEditor::dragEnterEvent(QDragEnterEvent* event) {
  // A folder dropped here is for the window (it scans it), not text to insert.
  const QMimeData* data = event->mimeData();
  if (data->hasUrls() && !data->urls().isEmpty() && data->urls()[0].isLocalFile() &&
      QFileInfo(data->urls()[0].toLocalFile()).isDir()) {
    event->ignore();
    return;
  }
  QPlainTextEdit::dragEnterEvent(event);
}

void TCodeEditor::mousePressEvent(QMouseEvent* event) {
  QPlainTextEdit::mousePressEvent(event);
  if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
    setTextCursor(cursorForPosition(event->position().toPoint()));
    emit DefinitionWanted(NameAtCaret());
  }
}

void TCodeEditor::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu(event->pos());
  if (!FMenuActions.isEmpty()) {
    menu->addSeparator();
    menu->addActions(FMenuActions);
  }
  menu->exec(event->globalPos());
  delete menu;
}

}  // namespace kelmora
