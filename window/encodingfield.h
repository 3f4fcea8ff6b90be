#pragma once
// The status bar's encoding field: shows the encoding the editor's file was
// read in, and its menu (also offered in the editor's context menu) reads the
// file again in another encoding, after the save question when the text is
// modified. Main thread only.

#include "source/encoding.h"

#include <QToolButton>
#include <functional>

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
  };
  TEncodingField(TEditorDocument& document, THooks hooks, QWidget* parent);

  QMenu* Menu() const { return FMenu; }
  QAction* ReopenAnsi() const { return FReopenAnsi; }
  QAction* ReopenUtf8() const { return FReopenUtf8; }

  // Shows the editor file's encoding; hidden while the editor holds no file.
  void ShowEncoding();
  // Reads the editor's file again as `encoding`, asking the save question
  // first; says so when the file's bytes are not valid in that encoding.
  void ReopenIn(TEncoding encoding);

 private:
  TEditorDocument& FDocument;
  THooks FHooks;
  QMenu* FMenu;
  QAction* FReopenAnsi;
  QAction* FReopenUtf8;
};

}  // namespace kelmora
