#include "window/editordocument.h"

#include "source/sourcetext.h"
#include "window/dialogs.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

namespace kelmora {

TEditorDocument::TEditorDocument(QPlainTextEdit* editor) : FEditor(editor) {}

bool TEditorDocument::IsModified() const { return FEditor->document()->isModified(); }

void TEditorDocument::SetModified(bool modified) { FEditor->document()->setModified(modified); }

std::string TEditorDocument::Text(bool* lossless) const {
  // The raw text keeps every character as it was set; the plain text would
  // turn non-breaking spaces into spaces.
  return TextToLines(FEditor->document()->toRawText(), FEncoding, lossless);
}

namespace {

void CheckEditorCanTake(const std::string& path, const std::string& bytes) {
  if (!EditorTakes(bytes))
    throw ETextTooLarge("The text of \"" + path + "\" is too large for the editor.");
}

// The file's text with CR LF line ends, refused when the editor could not take it.
std::string ReadForEditor(const std::string& path) {
  // The size is checked on the open file before anything is read, so that a
  // huge file never takes the memory of its whole text.
  std::string bytes = LoadSourceText(path, kMaxEditorBytes);
  CheckEditorCanTake(path, bytes);
  return bytes;
}

}  // namespace

std::string TEditorDocument::LoadFile(const std::string& path) {
  std::string bytes = ReadForEditor(path);
  const TEncoding encoding = DetectEncoding(bytes);
  if (encoding == FEncoding && bytes == Text()) {
    FHoldsFile = true;
    return bytes;
  }
  Show(bytes, encoding);
  return bytes;
}

bool TEditorDocument::ReopenAs(TEncoding encoding) {
  if (!FCurrentFile || !FHoldsFile)
    return false;
  std::string bytes = ReadForEditor(FCurrentFile->FileName);
  if (encoding != TEncoding::Ansi)
    encoding = bytes.starts_with("\xEF\xBB\xBF") ? TEncoding::Utf8Bom : TEncoding::Utf8;
  if (!CanDecode(bytes, encoding))
    return false;
  const int line = FEditor->textCursor().blockNumber();
  Show(bytes, encoding);
  QTextCursor cursor(FEditor->document()->findBlockByNumber(line));
  if (!cursor.isNull()) {
    FEditor->setTextCursor(cursor);
    FEditor->centerCursor();
  }
  return true;
}

void TEditorDocument::Show(const std::string& bytes, TEncoding encoding) {
  FEncoding = encoding;
  FHoldsFile = true;
  FEditor->setPlainText(LinesToText(bytes, encoding));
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
  bool lossless = true;
  std::string bytes = Text(&lossless);
  TEncoding encoding = FEncoding;
  if (!lossless) {
    // Never a "?" for a character the code page lacks, nor two encodings in one file.
    if (!FAskSaveAsUtf8 || !FAskSaveAsUtf8())
      throw ESaveAbandoned();
    encoding = TEncoding::Utf8;
    bytes = TextToLines(FEditor->document()->toRawText(), encoding);
  }
  SaveSourceText(FCurrentFile->FileName, bytes);
  FEncoding = encoding;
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
  FHoldsFile = false;
  SetModified(false);
}

}  // namespace kelmora
