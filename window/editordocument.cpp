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

namespace {

// The editor's layout takes about a second per megabyte of a single line.
constexpr size_t kMaxEditorBytes = size_t(32) << 20;
constexpr size_t kMaxEditorLine = size_t(1) << 20;

void CheckEditorCanTake(const std::string& path, const std::string& bytes) {
  bool tooLarge = bytes.size() > kMaxEditorBytes;
  for (size_t start = 0; !tooLarge && start < bytes.size();) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos)
      end = bytes.size();
    tooLarge = end - start > kMaxEditorLine;
    start = end + 1;
  }
  if (tooLarge)
    throw ETextTooLarge("The text of \"" + path + "\" is too large for the editor.");
}

}  // namespace

std::string TEditorDocument::LoadFile(const std::string& path) {
  // The size is checked on the open file before anything is read, so that a
  // huge file never takes the memory of its whole text.
  std::string bytes = LoadSourceText(path, kMaxEditorBytes);
  CheckEditorCanTake(path, bytes);
  if (bytes == Text())
    return bytes;
  FEditor->setPlainText(AnsiLinesToText(bytes));
  QTextCursor cursor = FEditor->textCursor();
  cursor.setPosition(0);
  FEditor->setTextCursor(cursor);
  FEditor->verticalScrollBar()->setValue(0);
  FEditor->horizontalScrollBar()->setValue(0);
  SetModified(false);
  return bytes;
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
