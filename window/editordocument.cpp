#include "window/editordocument.h"

#include "source/sourcetext.h"
#include "window/dialogs.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <iterator>

namespace kelmora {

// The text that is still going into the pane, and what waits for it.
struct TEditorDocument::TLoad {
  // The whole text, and where its next piece starts: at a line break, or at its end.
  QString Text;
  qsizetype Next = 0;
  // The file's bytes that the text was decoded from.
  std::string Bytes;
  // Shown once line WantedLine is in the pane, if the caret is still at WantedCaret.
  int WantedLine = -1;
  int WantedCaret = 0;
  std::function<void()> Wanted;
};

namespace {

// Qt builds a text's lines at a few microseconds each. A text of up to
// kLinesAtOnce lines goes into the pane at once, in well under the time of a
// key typed; a longer one goes in pieces. Its first piece shows at once; each
// further one takes a millisecond or two, and a turn of the event loop puts
// in pieces for at most kPieceMilliseconds.
constexpr int kLinesAtOnce = 20000;
constexpr int kFirstPieceLines = 2000;
constexpr int kPieceLines = 1000;
constexpr qsizetype kPieceCharacters = 256 * 1024;
constexpr int kPieceMilliseconds = 25;
// A wanted line shows once this many lines after it are in too.
constexpr int kLinesAfterWanted = 300;

// Where a piece that starts at `from` ends: at the line break after its
// `lines`th line (which starts the next piece), after fewer lines when they
// are long, or at the end of the text. A piece other than the first starts
// with the line break before its first line.
qsizetype PieceEnd(const QString& text, qsizetype from, int lines) {
  qsizetype at = from == 0 ? -1 : from;
  for (int line = 0; line < lines && at - from < kPieceCharacters; ++line) {
    at = text.indexOf(u'\n', at + 1);
    // The editor takes CR LF as one line break: the two stay in one piece.
    while (at > 0 && text[at - 1] == u'\r')
      at = text.indexOf(u'\n', at + 1);
    if (at < 0)
      return text.size();
  }
  return at;
}

bool HasMoreLinesThan(std::string_view bytes, int lines) {
  size_t from = 0;
  for (int line = 0; line < lines; ++line) {
    from = bytes.find('\n', from);
    if (from == std::string_view::npos)
      return false;
    ++from;
  }
  return bytes.find('\n', from) != std::string_view::npos;
}

// The text as QTextDocument::toPlainText gives it back: shared, not copied,
// when it holds none of the characters that that changes.
QString AsPlainText(const QString& text) {
  constexpr char16_t kChanged[] = {QChar::Nbsp, QChar::ParagraphSeparator, QChar::LineSeparator, u'\r'};
  if (std::none_of(std::begin(kChanged), std::end(kChanged), [&](char16_t ch) { return text.contains(ch); }))
    return text;
  QString plain = text;
  for (QChar& ch : plain)
    if (std::find(std::begin(kChanged), std::end(kChanged), ch.unicode()) != std::end(kChanged))
      ch = ch == QChar::Nbsp ? u' ' : u'\n';
  return plain;
}

}  // namespace

TEditorDocument::TEditorDocument(QPlainTextEdit* editor) : FEditor(editor), FLoadTimer(std::make_unique<QTimer>()) {
  // A millisecond between turns lets the event loop come to rest, so that
  // what the window updates when idle (its commands, its status line)
  // follows the load.
  FLoadTimer->setInterval(1);
  QObject::connect(FLoadTimer.get(), &QTimer::timeout, FLoadTimer.get(), [this] { LoadPieces(false); });
}

TEditorDocument::~TEditorDocument() = default;

bool TEditorDocument::IsModified() const { return FEditor->document()->isModified(); }

void TEditorDocument::SetModified(bool modified) { FEditor->document()->setModified(modified); }

std::string TEditorDocument::Text(bool* lossless) {
  FinishLoading();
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

void TEditorDocument::LoadFile(const std::string& path) {
  std::string bytes = Read(path);
  const TEncoding encoding = FileEncoding(path, bytes);
  AdoptRead();
  // A text that is still loading unchanged goes on loading.
  const bool same = encoding == FEncoding && (FLoad && !IsModified() ? bytes == FLoad->Bytes : bytes == Text());
  if (same) {
    FHoldsFile = true;
    return;
  }
  Show(std::move(bytes), encoding);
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
  Show(std::move(bytes), encoding);
  const int caret = FEditor->textCursor().position();
  WhenLineLoaded(line, [this, line, caret] {
    QTextCursor cursor(FEditor->document()->findBlockByNumber(line));
    if (!cursor.isNull() && FEditor->textCursor().position() == caret) {
      FEditor->setTextCursor(cursor);
      FEditor->centerCursor();
    }
  });
  return true;
}

void TEditorDocument::Show(std::string bytes, TEncoding encoding) {
  StopLoading();
  FEncoding = encoding;
  FHoldsFile = true;
  QString text = LinesToText(bytes, encoding);
  const qsizetype firstEnd =
      HasMoreLinesThan(bytes, kLinesAtOnce) ? PieceEnd(text, 0, kFirstPieceLines) : text.size();
  if (firstEnd == text.size()) {
    FEditor->setPlainText(text);
  } else {
    FEditor->setPlainText(text.first(firstEnd));
    FLoad = std::make_unique<TLoad>();
    FLoad->Text = std::move(text);
    FLoad->Next = firstEnd;
    FLoad->Bytes = std::move(bytes);
    FLoadTimer->start();
  }
  QTextCursor cursor = FEditor->textCursor();
  cursor.setPosition(0);
  FEditor->setTextCursor(cursor);
  FEditor->verticalScrollBar()->setValue(0);
  FEditor->horizontalScrollBar()->setValue(0);
  SetModified(false);
}

void TEditorDocument::Replace(const std::string& bytes, TEncoding encoding) {
  FinishLoading();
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
  FinishLoading();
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
  std::string bytes = Read(FCurrentFile->FileName);
  AdoptRead();
  const TEncoding encoding = FileEncoding(FCurrentFile->FileName, bytes);
  // The caret stays on its line and the view where it was, as far as the new text allows.
  const QTextCursor before = FEditor->textCursor();
  const int line = before.blockNumber();
  const int column = before.positionInBlock();
  const int top = FEditor->verticalScrollBar()->value();
  const int left = FEditor->horizontalScrollBar()->value();
  const auto restore = [this, line, column, top, left] {
    QTextBlock block = FEditor->document()->findBlockByNumber(line);
    if (!block.isValid())
      block = FEditor->document()->lastBlock();
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + std::min(column, std::max(0, block.length() - 1)));
    FEditor->setTextCursor(cursor);
    FEditor->verticalScrollBar()->setValue(top);
    FEditor->horizontalScrollBar()->setValue(left);
  };
  if (FLoad || HasMoreLinesThan(bytes, kLinesAtOnce)) {
    // A long text is loaded again in pieces rather than put in place at
    // once; the place comes back when its line is in.
    Show(std::move(bytes), encoding);
    WhenLineLoaded(line, restore);
    return;
  }
  Replace(bytes, encoding);
  restore();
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
  StopLoading();
  FEditor->clear();
  FHoldsFile = false;
  FDiskStamp.reset();
  FDiskState = TDiskState::Same;
  SetModified(false);
}

void TEditorDocument::LoadPieces(bool all) {
  QElapsedTimer clock;
  clock.start();
  QTextDocument* document = FEditor->document();
  while (FLoad && (all || clock.elapsed() < kPieceMilliseconds)) {
    TLoad& load = *FLoad;
    // Asked for all at once, the rest goes in as one piece.
    const qsizetype end = all ? load.Text.size() : PieceEnd(load.Text, load.Next, kPieceLines);
    // A piece is no step of the undo history, lest an undo take it out
    // again; what was typed before it cannot be undone after it. It leaves
    // the modified flag as the typing left it.
    const bool modified = IsModified();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringView(load.Text).sliced(load.Next, end - load.Next).toString());
    document->clearUndoRedoStacks();
    // Cleared and set again, so that the flag is measured from the emptied history.
    SetModified(false);
    SetModified(modified);
    load.Next = end;
    const bool done = end == load.Text.size();
    if (load.Wanted && (done || load.WantedLine < document->blockCount())) {
      const std::function<void()> wanted = std::move(load.Wanted);
      load.Wanted = nullptr;
      if (FEditor->textCursor().position() == load.WantedCaret)
        wanted();
    }
    if (done) {
      FLoad.reset();
      FLoadTimer->stop();
    }
  }
}

void TEditorDocument::FinishLoading() { LoadPieces(true); }

void TEditorDocument::StopLoading() {
  if (!FLoad)
    return;
  FLoad.reset();
  FLoadTimer->stop();
}

QString TEditorDocument::PlainText() {
  if (FLoad && !IsModified())
    return AsPlainText(FLoad->Text);
  FinishLoading();
  return FEditor->document()->toPlainText();
}

void TEditorDocument::WhenLineLoaded(int line, std::function<void()> shown) {
  // The lines after it too, for as many as a pane shows, so that the view
  // can stand where it is put.
  line += kLinesAfterWanted;
  if (!FLoad || line < FEditor->document()->blockCount()) {
    if (FLoad)
      FLoad->Wanted = nullptr;
    shown();
    return;
  }
  FLoad->WantedLine = line;
  FLoad->WantedCaret = FEditor->textCursor().position();
  FLoad->Wanted = std::move(shown);
}

}  // namespace kelmora
