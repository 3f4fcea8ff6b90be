#pragma once
// The editor pane's document: the text of one source file as bytes with CR LF
// line ends in the file's own encoding, the file it belongs to (the pane's
// current file), and the rules for loading, saving and closing it. Main thread only.

#include "source/encoding.h"
#include "source/filerecord.h"
#include "source/sourcetext.h"

#include <functional>
#include <stdexcept>
#include <string>

class QPlainTextEdit;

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

  // The record the pane was last loaded from (kept by the pane, like a tag);
  // emptying the pane does not clear it.
  const TFileRecord& CurrentFile() const { return FCurrentFile; }
  void SetCurrentFile(TFileRecord record) { FCurrentFile = std::move(record); }

  bool IsModified() const;
  void SetModified(bool modified);
  // The bytes the pane holds now; `lossless` (when given) is cleared when a
  // character has no byte in the file's code page.
  std::string Text(bool* lossless = nullptr) const;
  // The encoding the text was read in and will be written in.
  TEncoding Encoding() const { return FEncoding; }
  // The pane shows a file's text (it was loaded and not emptied since).
  bool HoldsFile() const { return FHoldsFile; }

  // Asked before a save when the text holds characters that the file's code
  // page lacks: true saves the file in UTF-8, false abandons the save.
  void SetAskSaveAsUtf8(std::function<bool()> ask) { FAskSaveAsUtf8 = std::move(ask); }

  // Loads the file: lone CR and LF become CR LF. When the result equals the
  // pane's text nothing happens; otherwise it replaces the text, the caret and
  // the view go to the start and the modified flag is cleared.
  // Returns the loaded text, which is the pane's text in either case.
  // Throws EFOpenError, or ETextTooLarge for a text the pane would take far
  // too long to lay out; the pane is then unchanged.
  // The encoding is decided from the file's bytes.
  std::string LoadFile(const std::string& path);

  // Reads the current file again as `encoding`, keeping the caret's line.
  // False, with nothing changed, when the file's bytes are not valid in that
  // encoding. Throws as LoadFile does.
  bool ReopenAs(TEncoding encoding);

  // Writes the pane's text to the current file and clears the modified flag;
  // does nothing without a current file. Throws EFCreateError, or
  // ESaveAbandoned when the user chose to go back to editing (the flag stays).
  void SaveCurrentFile();

  // Asks `ask` when the text is modified: Cancel answers false and leaves
  // everything as it is; Yes saves first (a failed save throws and leaves
  // everything as it is); then the pane is emptied and true answered.
  bool CloseCurrentFile(const std::function<TSaveAnswer()>& ask);

  void Clear();

 private:
  void Show(const std::string& bytes, TEncoding encoding);

  QPlainTextEdit* FEditor;
  TFileRecord FCurrentFile;
  TEncoding FEncoding = TEncoding::Ansi;
  bool FHoldsFile = false;
  std::function<bool()> FAskSaveAsUtf8;
};

}  // namespace kelmora
