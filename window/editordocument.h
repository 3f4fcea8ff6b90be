#pragma once
// The editor pane's document: the text of one source file as bytes with CR LF
// line ends in the file's own encoding, the file it belongs to (the pane's
// current file), and the rules for loading, saving and closing it. Main thread only.

#include "source/encoding.h"
#include "source/filerecord.h"
#include "source/sourcetext.h"
#include "platform/files.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

class QPlainTextEdit;
class QTimer;

namespace kelmora {

enum class TSaveAnswer;

// The user chose to go back to editing instead of saving; nothing was written.
class ESaveAbandoned : public std::runtime_error {
 public:
  ESaveAbandoned() : std::runtime_error("The save was abandoned.") {}
};

// The editor pane refuses a text (ETextTooLarge): more than 32 MiB, or a line
// longer than 1 MiB.

class TEditorDocument {
 public:
  explicit TEditorDocument(QPlainTextEdit* editor);
  ~TEditorDocument();

  // The record the pane was last loaded from (kept by the pane, like a tag);
  // emptying the pane does not clear it.
  const TFileRecord& CurrentFile() const { return FCurrentFile; }
  void SetCurrentFile(TFileRecord record) { FCurrentFile = std::move(record); }

  bool IsModified() const;
  void SetModified(bool modified);
  // The bytes the pane holds now; `lossless` (when given) is cleared when a
  // character has no byte in the file's code page.
  std::string Text(bool* lossless = nullptr);
  // The encoding the text was read in and will be written in.
  TEncoding Encoding() const { return FEncoding; }
  // The pane shows a file's text (it was loaded and not emptied since).
  bool HoldsFile() const { return FHoldsFile; }

  // Asked before a save when the text holds characters that the file's code
  // page lacks: UTF-8 (with or without its byte-order mark) saves the file
  // so, none abandons the save.
  void SetAskSaveAsUtf8(std::function<std::optional<TEncoding>()> ask) { FAskSaveAsUtf8 = std::move(ask); }
  // Asked before a save when another program changed the file since it was
  // read or saved here: true writes over it, false abandons the save.
  void SetAskOverwrite(std::function<bool()> ask) { FAskOverwrite = std::move(ask); }

  // The file's line ends were all LF when it was read: it is saved with LF
  // line ends, typed lines too. Otherwise every line ends with CR LF.
  bool LfOnly() const { return FLfOnly; }

  // What the file on disk is, as far as the pane knows, against its text.
  enum class TDiskState {
    Same,     // as it was read or saved here
    Changed,  // changed by another program while the text was modified
    Deleted,  // gone while the pane held its text
  };
  TDiskState DiskState() const { return FDiskState; }
  // The file changed on disk: unmodified text is read again, keeping the
  // caret's line and the view (a short text as one step of the undo
  // history, a long one loaded anew); modified text is kept and the state noted.
  // Throws as LoadFile does (unmodified text only).
  void FileChangedOnDisk();
  // The file was deleted: the text stays, marked modified, so that a save
  // writes it back.
  void FileDeletedOnDisk();

  // Loads the file: lone CR and LF become CR LF. When the result equals the
  // pane's text nothing happens; otherwise it replaces the text, the caret and
  // the view go to the start and the modified flag is cleared.
  // Throws EFOpenError, or ETextTooLarge for a text the pane would take far
  // too long to lay out; the pane is then unchanged.
  // The encoding is decided from the file's bytes.
  void LoadFile(const std::string& path);

  // Reads the current file again as `encoding`, keeping the caret's line.
  // False, with nothing changed, when the file's bytes are not valid in that
  // encoding. Throws as LoadFile does.
  bool ReopenAs(TEncoding encoding);

  // Reads the current file again in place of the text, as one step of the
  // pane's undo history (undo brings the text back, modified). Throws as
  // LoadFile does; the text is then unchanged.
  void Revert();

  // Writes the pane's text to the current file and clears the modified flag;
  // does nothing without a current file. Asks first when another program
  // changed the file meanwhile. Throws EFCreateError, or ESaveAbandoned when
  // the user chose to go back to editing or not to overwrite (the flag stays).
  void SaveCurrentFile();

  // Asks `ask` when the text is modified: Cancel answers false and leaves
  // everything as it is; Yes saves first (a failed save throws and leaves
  // everything as it is); then the pane is emptied and true answered.
  bool CloseCurrentFile(const std::function<TSaveAnswer()>& ask);

  void Clear();

  // A long text goes into the pane a piece at a time between events, so that
  // the window answers while it loads: the first lines show at once, and the
  // user may scroll, move and type in what is there. Loading: pieces are
  // still to come. Whatever needs the whole text in the pane finishes the
  // load first; the save, the text and a reading of the file again do.
  bool IsLoading() const { return FLoad != nullptr; }
  // Puts the rest of a loading text into the pane now.
  void FinishLoading();
  // The whole text as QTextDocument::toPlainText gives it, without waiting
  // for the rest of an unmodified loading text.
  QString PlainText();
  // Calls `shown` once line `line` (from 0) and a pane's height of lines
  // after it are in the pane: at once when they are, else when their piece
  // comes, unless the caret moved or another text came meanwhile. A later
  // call takes the place of an earlier one.
  void WhenLineLoaded(int line, std::function<void()> shown);

 private:
  void Show(std::string bytes, TEncoding encoding);
  // Reads the file: its text with CR LF line ends, checked against what the
  // pane can take; notes its line ends and its stamp.
  std::string Read(const std::string& path);
  // The pane's text now stands for what Read read last.
  void AdoptRead();
  // Puts the text in place of the pane's as one step of its undo history.
  void Replace(const std::string& bytes, TEncoding encoding);
  // Puts the next pieces of a loading text into the pane for a few
  // milliseconds, or all of them when `all`.
  void LoadPieces(bool all);
  // Forgets the rest of a loading text (another text takes its place).
  void StopLoading();


  // Line ends and stamp of the file whose text was read last; they become
  // the pane's once the text is shown.
  struct TReadState {
    bool LfOnly = false;
    std::optional<TFileStamp> Stamp;
  };
  TReadState FRead;

  QPlainTextEdit* FEditor;
  TFileRecord FCurrentFile;
  TEncoding FEncoding = TEncoding::Ansi;
  bool FHoldsFile = false;
  std::function<std::optional<TEncoding>()> FAskSaveAsUtf8;
  std::function<bool()> FAskOverwrite;
  bool FLfOnly = false;
  // The file's stamp when it was read or saved here; none when unknown.
  std::optional<TFileStamp> FDiskStamp;
  TDiskState FDiskState = TDiskState::Same;
  // The rest of a text that is still going into the pane, none when all is in.
  struct TLoad;
  std::unique_ptr<TLoad> FLoad;
  std::unique_ptr<QTimer> FLoadTimer;
};

}  // namespace kelmora
