#pragma once
// Colours AutoLISP in a plain-text editor, following the editor's palette.
//
// A block's state (QTextBlock::userState) is the lexer's state at the block's
// end, so a change re-colours the changed blocks and goes on only while the
// end state changes. In a long text the work is put off for what is not on
// screen: blocks the view does not show keep their colours and state for the
// moment and are coloured from the first such block on in small slices of
// idle time, so that loading a large file or typing a quote that turns the
// rest of the text into a string never waits for the whole text.
// Main thread only.

#include "source/lisplexer.h"

#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTimer>
#include <array>
#include <climits>

class QPalette;
class QPlainTextEdit;

namespace kelmora {

// `a` blended towards `b` by `share` (0: a, 1: b): the colours derived from the palette.
QColor Mix(const QColor& a, const QColor& b, double share);

class TLispHighlighter : public QSyntaxHighlighter {
 public:
  explicit TLispHighlighter(QPlainTextEdit* editor);

  // The colours of the token kinds for text drawn on the palette's base colour.
  void SetPalette(const QPalette& palette);
  QTextCharFormat Format(TLispToken kind) const { return FFormats[size_t(kind)]; }

  // The view shows the blocks `first` to `last`: they are coloured now when
  // they are not yet.
  void ShowBlocks(int first, int last);
  // Colouring is left to do in idle time.
  bool Pending() const;
  // Colours everything that is left, now.
  void Finish();

  const TLispLexer& Lexer() const { return FLexer; }
  // The lexer's state at the start of `block` as far as it is known.
  static TLispState StateBefore(const QTextBlock& block);

 protected:
  void highlightBlock(const QString& text) override;

 private:
  bool Now(int block) const;
  void PutOff(int block);
  void ColourSlice();
  void KnowStatesUpTo(int block);
  void Recolour(int first, int last);
  void TextChanged(int position);

  TLispLexer FLexer;
  std::array<QTextCharFormat, 11> FFormats;
  std::vector<TLispSpan> FSpans;
  QTimer FIdle;
  int FFirstShown = 0, FLastShown = -1;
  int FNowFrom = 0, FNowTo = -1;  // being coloured on purpose
  int FDirtyFrom = INT_MAX;       // the first block whose colours may be wrong
  int FStatesFrom = INT_MAX;      // the first block whose state may be wrong
  int FBlockCount = 1;
  bool FColouring = false;
  int FColouredFirst = -1, FColouredLast = -1;  // shown blocks coloured last
};

}  // namespace kelmora
