#pragma once
// The definition scanner: finds the names that a source file defines with
// "(defun ", after removing line comments (";") and block comments (";|" ... "|;").
//
// The rules, blind spots included, are those of reading the file line by line:
//  - the bytes are 8-bit characters; a line ends at CR, LF or CR LF; a NUL ends the text;
//  - a line is cut at its first ";" unless that ";" is its last character, or is
//    followed by "|", or is preceded by "|"; only the first ";" is examined;
//  - the lines are joined again, each followed by CR LF, and block comments are
//    removed by StripBlockComments;
//  - every "(defun " (ASCII letters in any case, one space) starts a name: the
//    characters 0-32 after it are passed over, and the name runs to the first
//    blank (space, tab, CR or LF) or "(" after them, whichever comes first; it
//    is trimmed of characters 0-32 and kept even when empty, but only when a
//    "(" follows somewhere (so «(defun LM:acdoc nil (x)» defines «LM:acdoc»);
//    the search goes on right after the "(defun ";
//  - a name longer than kMaxNameLength is left out.
// The work is linear in the length of the file: the text is streamed once,
// and no more of it is kept than the longest name that can be kept.

#include "source/encoding.h"
#include "source/filerecord.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelmora {

// Lets the interface process its pending events; called now and then during
// long work. May be empty.
using TProcessEvents = std::function<void()>;

// The file named by a record could not be opened or read.
class EFOpenError : public std::runtime_error {
 public:
  EFOpenError(std::string path, int error);
  const std::string& Path() const { return FPath; }
  int Error() const { return FError; }

 private:
  std::string FPath;
  int FError;
};

// The longest name kept: a tree node holds a text of at most this length.
inline constexpr size_t kMaxNameLength = UINT32_MAX;

// Turns a text, given in pieces of any size, into the names it defines.
class TDefinitionScanner {
 public:
  // Names longer than `nameLimit` bytes are left out.
  explicit TDefinitionScanner(size_t nameLimit = kMaxNameLength);
  ~TDefinitionScanner();
  TDefinitionScanner(const TDefinitionScanner&) = delete;
  TDefinitionScanner& operator=(const TDefinitionScanner&) = delete;

  // Returns false once a NUL byte has ended the text; later pieces are ignored.
  bool Feed(std::string_view piece);
  // Ends the text and hands over the names found, in file order.
  TNameList Finish();

 private:
  struct TPipeline;
  size_t FNameLimit;
  std::unique_ptr<TPipeline> FPipeline;
};

// Returns the text with its block comments removed. Nested comments go whole;
// a "|;" without an opening ";|" drives the depth below zero, after which the
// text is kept until the depth is back at zero and a further ";|" opens a comment.
std::string StripBlockComments(std::string_view text);

// What reading one file gave: the names, and the stamp taken from the same
// open file afterwards. Safe on any thread; touches no record.
struct TFileScan {
  bool Ok = false;
  int Error = 0;  // errno when !Ok
  TNameList Names;  // in the program's UTF-8 form (see NameFromFile)
  std::optional<TFileStamp> Stamp;  // none when the file could not be looked at afterwards
  TEncoding Encoding = TEncoding::Ansi;
  std::exception_ptr Failure = nullptr;  // what the scan threw (out of memory), when !Ok
};
TFileScan ScanFile(const std::string& path, const TProcessEvents& processEvents = {});

// Puts a finished scan into its record: clears the names, and when the scan
// failed throws EFOpenError, or what the scan threw (the record keeps no names
// and its old stamp);
// otherwise stores the names and the new stamp.
void ApplyFileScan(TFileFuncList& record, TFileScan scan);

// Reads the record's file and replaces its names and stamp. Runs on the main
// thread. Throws EFOpenError when the file cannot be opened or read; the
// record has lost its names by then and keeps its previous stamp.
void ReadFileFunctions(TFileFuncList& record, const TProcessEvents& processEvents = {});

}  // namespace kelmora
