#pragma once
// The editor pane's document: the text of one source file as 8-bit bytes with
// CR LF line ends, the file it belongs to (the pane's current file), and the
// rules for loading, saving and closing it. Main thread only.

#include "source/filerecord.h"
#include "source/sourcetext.h"

#include <functional>
#include <stdexcept>
#include <string>

class QPlainTextEdit;

namespace kelmora {

enum class TSaveAnswer;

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
  std::string Text() const;  // the bytes the pane holds now

  // Loads the file: lone CR and LF become CR LF. When the result equals the
  // pane's text nothing happens; otherwise it replaces the text, the caret and
  // the view go to the start and the modified flag is cleared.
  // Returns the loaded text, which is the pane's text in either case.
  // Throws EFOpenError, or ETextTooLarge for a text the pane would take far
  // too long to lay out; the pane is then unchanged.
  std::string LoadFile(const std::string& path);

  // Writes the pane's text to the current file and clears the modified flag;
  // does nothing without a current file. Throws EFCreateError (the flag stays).
  void SaveCurrentFile();

  // Asks `ask` when the text is modified: Cancel answers false and leaves
  // everything as it is; Yes saves first (a failed save throws and leaves
  // everything as it is); then the pane is emptied and true answered.
  bool CloseCurrentFile(const std::function<TSaveAnswer()>& ask);

  void Clear();

 private:
  QPlainTextEdit* FEditor;
  TFileRecord FCurrentFile;
};

}  // namespace kelmora
