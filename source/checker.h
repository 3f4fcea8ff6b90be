#pragma once
// The library checker: what a library's files do wrong as AutoLISP reads them
// (source/lispreader.h): parentheses, strings and block comments left open,
// variables set without being declared local, locals never used, calls of
// functions that nothing defines and functions that nothing uses.
//
// Every datum at the top level of a file is code. In code, a list is a form,
// read by its first element:
//  - quote (and 'X), function: what follows is data. Data is never a call or
//    an assignment, but every symbol in it is a mention; a list in data that
//    starts with the symbol lambda is code;
//  - defun, defun-q: (defun NAME ARGS BODY...); ARGS is a list (or a symbol
//    such as nil): the symbols before "/" are the arguments, those after it
//    the locals; BODY is code in a scope where both are bound. A NAME that is
//    no symbol is code and defines nothing;
//  - lambda: (lambda ARGS BODY...), the same without a name;
//  - setq: the 1st, 3rd, 5th... arguments are assignment targets when they
//    are symbols; the others are code;
//  - foreach, vlax-for: (foreach VAR EXPR BODY...): VAR is bound in BODY;
//  - cond: each clause is a list whose elements are all code (no call);
//  - any other list: its first element, when a symbol, is a call of that name;
//    every element is code.
// A mention of a name is any occurrence of the symbol other than as the NAME
// of a defun or defun-q. Names are compared in the program's UTF-8 form (each
// file's bytes read in its own encoding) by the tree's case-blind rule; what
// a finding reports is written as its file writes it.
// Safe on any thread.

#include "source/encoding.h"
#include "source/knownnames.h"

#include <atomic>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

enum class TFindingKind : uint8_t {
  UnclosedParen,    // a "(" still open at the end: the first of them
  ExtraParen,       // a ")" with no "(" open
  UnclosedString,   // a string that runs to the end, where it opens
  UnclosedComment,  // a block comment that runs to the end, where it opens
  Undeclared,       // set inside a defun, not bound there: once per outermost defun and name
  UnusedLocal,      // a local of a defun or lambda that its body never mentions
  UnknownFunction,  // a call of a name nothing defines or sets: once per file and name
  UnusedFunction,   // a defun of a name nothing mentions ("c:" and s::startup apart)
};

// "unclosed-paren", "extra-paren", "unclosed-string", "unclosed-comment",
// "undeclared", "unused-local", "unknown-function", "unused-function".
std::string_view FindingKindText(TFindingKind kind);

// A finding in words, as a report gives it.
struct TFinding {
  int Line = 0;
  TFindingKind Kind = TFindingKind::UnclosedParen;
  std::string Name;      // the symbol as written at the place; empty for the four of syntax
  std::string Function;  // the outermost defun's name as written, or empty
  friend bool operator==(const TFinding&, const TFinding&) = default;
};

// By line, by kind (as its text sorts), by name (bytes), by function.
bool FindingBefore(const TFinding& a, const TFinding& b);

struct TFileFindings {
  // A finding whose name and function are kept in Texts, each text of the
  // file once: a library may have a million findings.
  struct TEntry {
    int Line = 0;
    TFindingKind Kind = TFindingKind::UnclosedParen;
    uint32_t Name = 0, Function = 0;  // indices into Texts
  };

  int File = 0;      // its index in the list of paths
  bool Read = true;  // false when it could not be read: it then has no findings
  int Error = 0;     // errno when !Read
  TEncoding Encoding = TEncoding::Ansi;
  std::vector<TEntry> Entries;  // in the order of FindingBefore
  std::vector<std::string> Texts{std::string()};  // Texts[0] is empty

  TFinding Finding(size_t i) const {
    const TEntry& entry = Entries[i];
    return {entry.Line, entry.Kind, Texts[entry.Name], Texts[entry.Function]};
  }
};

// Checks the files at `paths` as one library, reading them on a few threads
// at once, and gives every file's findings, in the order of `paths`. Files
// not yet begun when `cancel` is set are not read (they come back with no
// findings, Read left true); what the others report then is incomplete.
std::vector<TFileFindings> CheckLibrary(const std::vector<std::string>& paths, const TKnownNames& known,
                                        const std::atomic<bool>* cancel = nullptr);

// The same, a file at a time, so that a large library's findings never stand
// in memory all at once: calls `unread` with the files that could not be
// read (it may stop the check by returning false), then `each` with every
// file's findings in the order of `paths`. Returns whether it went on.
bool CheckLibraryEach(const std::vector<std::string>& paths, const TKnownNames& known,
                      const std::function<bool(const std::vector<const TFileFindings*>&)>& unread,
                      const std::function<void(const TFileFindings&)>& each);

// A library checked once and then kept current a file at a time: a file that
// changes, appears or goes is read alone, and the findings that need the
// whole library are decided again in the files whose findings they may have
// changed. Gives what CheckLibrary would give for the library as it is now.
// One thread at a time.
class TLibraryCheck {
 public:
  explicit TLibraryCheck(TKnownNames known);
  ~TLibraryCheck();
  TLibraryCheck(const TLibraryCheck&) = delete;
  TLibraryCheck& operator=(const TLibraryCheck&) = delete;

  // Checks the files at `paths` as the library, in place of what was checked
  // before, as CheckLibrary does (on a few threads). When `cancel` is set
  // meanwhile, what it gives until the next CheckAll is incomplete.
  void CheckAll(const std::vector<std::string>& paths, const std::atomic<bool>* cancel = nullptr);
  // Reads the file at `path` again; one the library does not hold joins it,
  // at place `at` among its files (at the end when `at` is beyond it).
  void Update(const std::string& path, size_t at = SIZE_MAX);
  // The file at `path` leaves the library.
  void Remove(const std::string& path);

  // The files of CheckAll in their order, those that joined since where they
  // joined, each with its findings, which stay as they are: a change gives
  // the files it touches new ones. (Their File means nothing here.) Valid
  // until the next change.
  size_t Count() const;
  const std::string& Path(size_t file) const;
  const std::shared_ptr<const TFileFindings>& Findings(size_t file) const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> F;
};

// The definitions of a library and what their bodies use, read as the
// checker reads them and kept current a file at a time as TLibraryCheck
// keeps its findings: what following a function's calls needs
// (source/needs.h). A definition is a defun or defun-q whose NAME is a
// symbol; its body is what follows its ARGS. One thread at a time.
class TLibraryDefinitions {
 public:
  explicit TLibraryDefinitions(TKnownNames known);
  ~TLibraryDefinitions();
  TLibraryDefinitions(const TLibraryDefinitions&) = delete;
  TLibraryDefinitions& operator=(const TLibraryDefinitions&) = delete;

  // Reads the files at `paths` as the library, in place of what was read
  // before, on a few threads. With `skim`, only the names each file defines
  // and sets are read at first; a file's bodies are read when
  // DefinitionsOf asks for them. When `cancel` is set meanwhile, what it
  // gives until the next ReadAll is incomplete.
  void ReadAll(const std::vector<std::string>& paths, bool skim = false,
               const std::atomic<bool>* cancel = nullptr);
  // Reads the files at `paths` as the library as ReadAll with `skim` does,
  // but cheaper: a file whose code (all but its strings and comments) is
  // ASCII and whose every defun stands at the top level is only looked at
  // for where its definitions begin and end. Their bodies are read when
  // DefinitionsOf asks for them, a definition at a time; what such a file
  // sets, when SettleSets asks about it.
  void IndexAll(const std::vector<std::string>& paths);
  // Makes Set give the right answer for `names`: the files IndexAll only
  // looked at that may set one of them are read for what they set.
  void SettleSets(const std::vector<uint32_t>& names);
  // Reads the file at `path` again; one the library does not hold joins it,
  // at place `at` among its files (at the end when `at` is beyond it).
  void Update(const std::string& path, size_t at = SIZE_MAX);
  // The file at `path` leaves the library.
  void Remove(const std::string& path);

  // The files, in the order of ReadAll, those that joined since where they joined.
  size_t Count() const;
  const std::string& Path(size_t file) const;
  // Whether the file could be read, and the errno when it could not.
  bool Read(size_t file) const;
  int Error(size_t file) const;
  // What the file's bytes were read in: the texts below are in it.
  TEncoding Encoding(size_t file) const;
  // The file's texts: its names as it writes them (after IndexAll, those of
  // what DefinitionsOf has given so far).
  const std::vector<std::string>& Texts(size_t file) const;

  // A name of the library by its number.
  static constexpr uint32_t kNone = UINT32_MAX;
  // The number of `name` (the program's UTF-8 form), compared by the tree's
  // case-blind rule; kNone when no file of the library has it.
  uint32_t Find(std::string_view name) const;
  // Whether a definition of the library defines it; whether a setq of the
  // library sets it (after IndexAll, once SettleSets has been asked about it).
  bool Defined(uint32_t name) const;
  bool Set(uint32_t name) const;

  // A call in a body that no scope there binds and no known name is.
  struct TCall {
    uint32_t Name;
    int Line;         // of its "("
    uint32_t Written;  // into the file's Texts: the name as written there
  };
  struct TDefinition {
    size_t File;   // its place among the files
    size_t Index;  // its place among the file's definitions, which stand in text order
    int Line;      // of its "("
    uint32_t Written;  // into the file's Texts
    std::span<const uint32_t> Mentions;  // the names its body mentions, each once
    std::span<const TCall> Calls;        // the names its body calls so, each once: the first call, in text order
  };
  // The definitions of `names`, by file in the library's order and in text
  // order; the bodies of skimmed files among them are read first, all at
  // once. What they give stays valid until ReadAll, Update or Remove.
  std::vector<TDefinition> DefinitionsOf(const std::vector<uint32_t>& names);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> F;
};

// The same for texts held in memory, each a file of the library in the
// encoding DetectEncoding finds for it; on the calling thread.
std::vector<std::vector<TFinding>> CheckTexts(const std::vector<std::string>& texts, const TKnownNames& known);

}  // namespace kelmora
