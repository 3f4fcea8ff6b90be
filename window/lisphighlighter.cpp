#include "window/lisphighlighter.h"

#include <QElapsedTimer>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

namespace kelmora {
namespace {

// A text of up to this many blocks is coloured at once, as a whole.
constexpr int kColourAtOnce = 2000;
// Blocks this far around the shown ones are coloured with them.
constexpr int kShownMargin = 8;
// Only so many characters of a line are coloured: laying out a line of a
// megabyte in hundreds of thousands of colour ranges takes seconds.
constexpr int kColouredColumns = 10000;
// One slice of idle-time colouring, in blocks.
constexpr int kSliceBlocks = 400;

}  // namespace

QColor Mix(const QColor& a, const QColor& b, double share) {
  return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                          float(a.greenF() * (1 - share) + b.greenF() * share),
                          float(a.blueF() * (1 - share) + b.blueF() * share));
}

TLispHighlighter::TLispHighlighter(QPlainTextEdit* editor) : QSyntaxHighlighter(static_cast<QObject*>(editor)) {
  QTextDocument* document = editor->document();
  // Connected before the highlighter's own slot, so that the bookkeeping of
  // put-off blocks follows the change before the changed blocks are coloured.
  connect(document, &QTextDocument::contentsChange, this,
          [this](int position, int, int) { TextChanged(position); });
  FBlockCount = document->blockCount();
  FIdle.setSingleShot(true);
  FIdle.setInterval(0);
  connect(&FIdle, &QTimer::timeout, this, [this] { ColourSlice(); });
  SetPalette(editor->palette());
  setDocument(document);
}

void TLispHighlighter::SetPalette(const QPalette& palette) {
  const QColor base = palette.color(QPalette::Base);
  const QColor text = palette.color(QPalette::Text);
  const bool dark = base.lightnessF() < 0.5;
  auto colour = [&](TLispToken kind, const char* light, const char* onDark, bool bold = false) {
    QTextCharFormat format;
    format.setForeground(QColor(QLatin1String(dark ? onDark : light)));
    if (bold)
      format.setFontWeight(QFont::Bold);
    FFormats[size_t(kind)] = format;
  };
  colour(TLispToken::String, "#a31515", "#ce9178");
  colour(TLispToken::Escape, "#b5006e", "#d7ba7d");
  colour(TLispToken::Number, "#09804f", "#b5cea8");
  colour(TLispToken::QuotedSymbol, "#7a3e9d", "#c586c0");
  colour(TLispToken::Defun, "#0000c0", "#569cd6", true);
  colour(TLispToken::DefinedName, "#795e26", "#dcdcaa", true);
  colour(TLispToken::BuiltIn, "#0451a5", "#9cdcfe");
  // Comments recede towards the background, in the palette's own grey.
  QTextCharFormat comment;
  comment.setForeground(Mix(text, base, 0.4));
  comment.setFontItalic(true);
  FFormats[size_t(TLispToken::Comment)] = comment;
  if (!document())
    return;
  if (document()->blockCount() <= kColourAtOnce) {
    rehighlight();
    return;
  }
  FDirtyFrom = 0;
  FColouredFirst = FColouredLast = -1;
  Recolour(FFirstShown, FLastShown);
  FIdle.start();
}

bool TLispHighlighter::Now(int block) const {
  return FBlockCount <= kColourAtOnce || (block >= FNowFrom && block <= FNowTo) ||
         (block >= FFirstShown - kShownMargin && block <= FLastShown + kShownMargin);
}

void TLispHighlighter::PutOff(int block) {
  FDirtyFrom = std::min(FDirtyFrom, block);
  FStatesFrom = std::min(FStatesFrom, block);
  if (!FIdle.isActive())
    FIdle.start();
}

TLispState TLispHighlighter::StateBefore(const QTextBlock& block) {
  const QTextBlock previous = block.previous();
  const int state = previous.isValid() ? previous.userState() : -1;
  return state < 0 ? TLispState::Code : TLispState(state);
}

void TLispHighlighter::highlightBlock(const QString& text) {
  const QTextBlock block = currentBlock();
  if (!Now(block.blockNumber())) {
    // Left as it is, colours and state, until its turn comes.
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
      setFormat(range.start, range.length, range.format);
    PutOff(block.blockNumber());
    return;
  }
  FSpans.clear();
  const TLispState end = FLexer.Line(text, StateBefore(block), &FSpans);
  for (const TLispSpan& span : FSpans) {
    if (span.Start >= kColouredColumns)
      break;
    const QTextCharFormat& format = FFormats[size_t(span.Kind)];
    if (format.isValid())
      setFormat(span.Start, std::min(span.Length, kColouredColumns - span.Start), format);
  }
  setCurrentBlockState(int(end));
}

void TLispHighlighter::TextChanged(int position) {
  QTextDocument* doc = document();
  if (!doc)
    return;
  const int changed = doc->findBlock(position).blockNumber();
  const int delta = doc->blockCount() - FBlockCount;
  FBlockCount = doc->blockCount();
  FColouredFirst = FColouredLast = -1;
  // Blocks after the change moved by the lines it added or removed.
  auto follow = [&](int& block) {
    if (block != INT_MAX && block > changed)
      block = std::max(changed, block + delta);
  };
  follow(FDirtyFrom);
  follow(FStatesFrom);
}

void TLispHighlighter::KnowStatesUpTo(int last) {
  if (FStatesFrom > last)
    return;
  QTextBlock block = document()->findBlockByNumber(FStatesFrom);
  TLispState state = StateBefore(block);
  for (; block.isValid() && block.blockNumber() <= last; block = block.next()) {
    state = FLexer.Line(block.text(), state, nullptr);
    block.setUserState(int(state));
  }
  FStatesFrom = last + 1;
}

void TLispHighlighter::Recolour(int first, int last) {
  QTextDocument* doc = document();
  first = std::max(first, 0);
  last = std::min(last, doc->blockCount() - 1);
  if (first > last)
    return;
  KnowStatesUpTo(first - 1);
  // Forgetting their states makes one pass go through all of them: each
  // block's new state then differs from the old one. The last keeps its state,
  // so the pass goes on past it only when its state really changed.
  QTextBlock block = doc->findBlockByNumber(first);
  for (QTextBlock b = block; b.isValid() && b.blockNumber() < last; b = b.next())
    b.setUserState(-1);
  FNowFrom = first;
  FNowTo = last;
  FColouring = true;
  rehighlightBlock(block);
  FColouring = false;
  FNowFrom = 0;
  FNowTo = -1;
  if (FStatesFrom >= first)
    FStatesFrom = std::max(FStatesFrom, last + 1);
}

void TLispHighlighter::ShowBlocks(int first, int last) {
  FFirstShown = first;
  FLastShown = last;
  // Colouring repaints, and a repaint tells again what is shown.
  if (FColouring || !document() || FDirtyFrom > last + kShownMargin)
    return;
  first = std::max(first - kShownMargin, FDirtyFrom);
  last += kShownMargin;
  if (first == FColouredFirst && last == FColouredLast)
    return;
  Recolour(first, last);
  FColouredFirst = first;
  FColouredLast = last;
}

bool TLispHighlighter::Pending() const { return document() && FDirtyFrom < document()->blockCount(); }

void TLispHighlighter::ColourSlice() {
  if (!Pending()) {
    FDirtyFrom = INT_MAX;
    return;
  }
  QElapsedTimer timer;
  timer.start();
  // Slices of about ten milliseconds keep typing and scrolling fluid meanwhile.
  while (Pending() && timer.elapsed() < 10) {
    const int first = FDirtyFrom;
    FDirtyFrom = INT_MAX;
    Recolour(first, first + kSliceBlocks - 1);
    FDirtyFrom = std::min(FDirtyFrom, first + kSliceBlocks);
  }
  if (Pending())
    FIdle.start();
  else
    FDirtyFrom = INT_MAX;
}

void TLispHighlighter::Finish() {
  while (Pending()) {
    const int first = FDirtyFrom;
    FDirtyFrom = INT_MAX;
    Recolour(first, first + kSliceBlocks - 1);
    FDirtyFrom = std::min(FDirtyFrom, first + kSliceBlocks);
  }
  FDirtyFrom = INT_MAX;
  FIdle.stop();
}

}  // namespace kelmora
