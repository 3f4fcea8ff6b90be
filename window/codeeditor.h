#pragma once
// The editor pane as a code view for AutoLISP: a plain-text editor with the
// language's colours, line numbers in a margin, the caret's line marked and
// the parenthesis that matches the one at the caret marked, in a fixed-width
// font with tab stops four characters wide. Ctrl+click on a name asks for its
// definition, as F12 does through the window's command; the window's commands
// for the code (SetMenuActions) stand in its context menu.
// Main thread only.

#include "source/lisplexer.h"

#include <QPlainTextEdit>

namespace kelmora {

class TLispHighlighter;

class TCodeEditor : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TCodeEditor(QWidget* parent = nullptr);

  // "Consolas" on Windows, "DejaVu Sans Mono" elsewhere, 10 points; the
  // system's fixed-width font when neither is there.
  static QFont CodeFont();

  // Commands shown in the context menu below the editing ones.
  void SetMenuActions(QList<QAction*> actions) { FMenuActions = std::move(actions); }

  TLispHighlighter* Highlighter() const { return FHighlighter; }
  QWidget* LineNumberArea() const { return FLineNumbers; }
  int LineNumberAreaWidth() const;

  // The name the caret stands on or right after, outside strings and
  // comments; empty when there is none.
  QString NameAtCaret() const;
  // The position of the parenthesis that matches the one at `position`
  // (the character there), or -1.
  int MatchingParenthesis(int position) const;

 signals:
  // Ctrl+click on a name.
  void DefinitionWanted(const QString& name);

 protected:
  bool event(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  friend class TLineNumberArea;
  void PaintLineNumbers(QPaintEvent* event);
  void UpdateMargin();
  void ViewUpdated(const QRect& rect, int dy);
  void MarkCaret();

  TLispHighlighter* FHighlighter;
  QWidget* FLineNumbers;
  QList<QAction*> FMenuActions;
};

}  // namespace kelmora
