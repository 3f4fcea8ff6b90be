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

}  // namespace

std::string TEditorDocument::Read(const std::string& path) {
  // The stamp is taken before the text is read: a change in between makes
  // the stamp look old, which at worst asks once too often before a save.
  FRead.Stamp = ReadFileStamp(path);
  // The size is checked on the open file before anything is read, so that a
  // huge file never takes the memory of its whole text.
  std::string bytes = LoadSourceText(path, kMaxEditorBytes, TReadSharing::DenyWrite, &FRead.LfOnly);
  CheckEditorCanTake(path, bytes);
  return bytes;
}

void TEditorDocument::AdoptRead() {
  FLfOnly = FRead.LfOnly;
  FDiskStamp = FRead.Stamp;
  FDiskState = TDiskState::Same;
}

std::string TEditorDocument::LoadFile(const std::string& path) {
  std::string bytes = Read(path);
  const TEncoding encoding = FileEncoding(path, bytes);
  AdoptRead();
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
  std::string bytes = Read(FCurrentFile->FileName);
  if (IsUtf8(encoding))
    encoding = bytes.starts_with("\xEF\xBB\xBF") ? TEncoding::Utf8Bom : TEncoding::Utf8;
  if (!CanDecode(bytes, encoding))
    return false;
  AdoptRead();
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

void TEditorDocument::Replace(const std::string& bytes, TEncoding encoding) {
  const QString text = LinesToText(bytes, encoding);
  FEncoding = encoding;
  FHoldsFile = true;
  if (text != FEditor->document()->toRawText()) {
    // One step of the undo history, unlike setPlainText, which forgets it.
    QTextCursor cursor(FEditor->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.endEditBlock();
  }
  SetModified(false);
}

void TEditorDocument::Revert() {
  if (!FCurrentFile)
    return;
  const std::string bytes = Read(FCurrentFile->FileName);
  AdoptRead();
  Replace(bytes, FileEncoding(FCurrentFile->FileName, bytes));
  QTextCursor cursor = FEditor->textCursor();
  cursor.setPosition(0);
  FEditor->setTextCursor(cursor);
  FEditor->verticalScrollBar()->setValue(0);
  FEditor->horizontalScrollBar()->setValue(0);
}

void TEditorDocument::FileChangedOnDisk() {
  if (!FCurrentFile || !FHoldsFile)
    return;
  const std::optional<TFileStamp> stamp = ReadFileStamp(FCurrentFile->FileName);
  // Our own save, seen by the watcher a moment later, changes nothing.
  if (!stamp || (FDiskStamp && *stamp == *FDiskStamp && FDiskState == TDiskState::Same))
    return;
  if (IsModified()) {
    FDiskState = TDiskState::Changed;
    return;
  }
  const std::string bytes = Read(FCurrentFile->FileName);
  AdoptRead();
  // The caret stays on its line and the view where it was, as far as the new text allows.
  const QTextCursor before = FEditor->textCursor();
  const int line = before.blockNumber();
  const int column = before.positionInBlock();
  const int top = FEditor->verticalScrollBar()->value();
  const int left = FEditor->horizontalScrollBar()->value();
  Replace(bytes, FileEncoding(FCurrentFile->FileName, bytes));
  QTextBlock block = FEditor->document()->findBlockByNumber(line);
  if (!block.isValid())
    block = FEditor->document()->lastBlock();
  QTextCursor cursor(block);
  cursor.setPosition(block.position() + std::min(column, std::max(0, block.length() - 1)));
  FEditor->setTextCursor(cursor);
  FEditor->verticalScrollBar()->setValue(top);
  FEditor->horizontalScrollBar()->setValue(left);
}

void TEditorDocument::FileDeletedOnDisk() {
  if (!FCurrentFile || !FHoldsFile)
    return;
  FDiskState = TDiskState::Deleted;
  FDiskStamp.reset();
  SetModified(true);
}

void TEditorDocument::SaveCurrentFile() {
  if (!FCurrentFile)
    return;
  bool lossless = true;
  std::string bytes = Text(&lossless);
  TEncoding encoding = FEncoding;
  if (!lossless) {
    // Never a "?" for a character the code page lacks, nor two encodings in one file.
    const std::optional<TEncoding> utf8 = FAskSaveAsUtf8 ? FAskSaveAsUtf8() : std::nullopt;
    if (!utf8)
      throw ESaveAbandoned();
    encoding = *utf8;
    bytes = TextToLines(FEditor->document()->toRawText(), encoding);
  }
  if (FLfOnly)
    bytes = CrLfToLf(bytes);
  const std::string& path = FCurrentFile->FileName;
  // Another program's change to the file is never written over unasked.
  if (FHoldsFile) {
    const std::optional<TFileStamp> now = ReadFileStamp(path);
    const bool changed = now && (FDiskState == TDiskState::Changed || (FDiskStamp && *now != *FDiskStamp));
    if (changed && (!FAskOverwrite || !FAskOverwrite()))
      throw ESaveAbandoned();
  }
  SaveSourceText(path, bytes);
  FEncoding = encoding;
  FDiskStamp = ReadFileStamp(path);
  FDiskState = TDiskState::Same;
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
  FDiskStamp.reset();
  FDiskState = TDiskState::Same;
  SetModified(false);
}

}  // namespace kelmora
