#include "window/editordocument.h"

#include "platform/codepage.h"
#include "source/sourcetext.h"
#include "window/dialogs.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>

namespace kelmora {

TEditorDocument::TEditorDocument(QPlainTextEdit* editor) : FEditor(editor) {}

bool TEditorDocument::IsModified() const { return FEditor->document()->isModified(); }

void TEditorDocument::SetModified(bool modified) { FEditor->document()->setModified(modified); }

std::string TEditorDocument::Text() const {
  // The raw text keeps every character as it was set; the plain text would
  // turn non-breaking spaces into spaces.
  return TextToAnsiLines(FEditor->document()->toRawText());
}

void TEditorDocument::LoadFile(const std::string& path) {
  const std::string bytes = LoadSourceText(path);
  if (bytes == Text())
    return;
  FEditor->setPlainText(AnsiLinesToText(bytes));
  QTextCursor cursor = FEditor->textCursor();
  cursor.setPosition(0);
  FEditor->setTextCursor(cursor);
  FEditor->verticalScrollBar()->setValue(0);
  FEditor->horizontalScrollBar()->setValue(0);
  SetModified(false);
}

void TEditorDocument::SaveCurrentFile() {
  if (!FCurrentFile)
    return;
  SaveSourceText(FCurrentFile->FileName, Text());
  SetModified(false);
}

bool TEditorDocument::CloseCurrentFile(const std::function<TSaveAnswer()>& ask) {
  if (IsModified()) {
    switch (ask()) {
      case TSaveAnswer::Cancel:
        return false;
      case TSaveAnswer::Yes:
        SaveCurrentFile();
        break;
      case TSaveAnswer::No:
        break;
    }
  }
  Clear();
  return true;
}

void TEditorDocument::Clear() {
  FEditor->clear();
  SetModified(false);
}

}  // namespace kelmora
