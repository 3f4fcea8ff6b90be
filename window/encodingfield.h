#pragma once
// The status bar's encoding field: shows the encoding the editor's file was
// read in, and its menu (also offered in the editor's context menu) reads the
// file again in another encoding, after the save question when the text is
// modified. Main thread only.

#include "source/encoding.h"

#include <QToolButton>
#include <QList>
#include <functional>
#include <optional>

class QAction;
class QMenu;

namespace kelmora {

class TEditorDocument;
enum class TSaveAnswer;

class TEncodingField : public QToolButton {
  Q_OBJECT

 public:
  struct THooks {
    std::function<TSaveAnswer()> AskSave;        // the save question
    std::function<void(const QString&)> Tell;   // a message box
    std::function<std::optional<unsigned>(unsigned)> AskCodePage;  // the list of every page
  };
  TEncodingField(TEditorDocument& document, THooks hooks, QWidget* parent);

  QMenu* Menu() const { return FMenu; }
  QAction* ReopenAnsi() const { return FReopenAnsi; }
  QAction* ReopenUtf8() const { return FReopenUtf8; }
  QAction* ReopenOther() const { return FReopenOther; }

  // Shows the editor file's encoding; hidden while the editor holds no file.
  void ShowEncoding();
  // Reads the editor's file again as `encoding`, asking the save question
  // first, and remembers the choice for the file; says so when the file's
  // bytes are not valid in that encoding. True when the file was read again.
  bool ReopenIn(TEncoding encoding);

 signals:
  // A line of the menu asks for the file in `encoding`.
  void ReopenAsked(kelmora::TEncoding encoding);

 private:
  TEditorDocument& FDocument;
  THooks FHooks;
  QMenu* FMenu;
  QAction* FReopenAnsi;
  QList<QAction*> FReopenPages;  // the other configured code pages
  QAction* FReopenUtf8;
  QAction* FReopenOther;  // "Другая кодировка…"
};

}  // namespace kelmora
