#pragma once
// What a function needs: every definition it depends on, directly or through
// others, the files that hold them, and the names it calls that nothing
// defines, read as the checker reads a library (source/checker.h).
//
// The rules:
//  - the definitions of a name are the defun and defun-q forms of that name
//    anywhere in the library (names compare by the tree's case-blind rule);
//  - a definition needs every name that its body mentions (calls,
//    (function name), quoted symbols such as 'name passed to mapcar) and
//    that the library defines;
//  - the needs of NAME are the definitions reached from NAME's own by
//    following "needs" until nothing new is reached, NAME's own among them;
//  - missing are the names called in those definitions that the checker
//    reports as unknown functions: no known name, bound by no scope around
//    the call, defined by no defun and set by no setq of the library.
// Safe on any thread; one library on one thread at a time.

#include "source/checker.h"
#include "source/encoding.h"

#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

struct TNeeds {
  // A definition needed: its file, the line of its "(defun" and its name
  // as the file writes it (in the file's encoding).
  struct TNeed {
    std::string Path;
    int Line = 0;
    std::string Name;
    TEncoding Encoding = TEncoding::Ansi;
    friend bool operator==(const TNeed&, const TNeed&) = default;
  };
  // A name called that nothing defines, as first written (in the order of
  // the needs, then of the text), in the encoding of that file.
  struct TMissing {
    std::string Name;
    TEncoding Encoding = TEncoding::Ansi;
    friend bool operator==(const TMissing&, const TMissing&) = default;
  };
  std::vector<TNeed> Needs;  // by file in the library's order, then in text order
  std::vector<std::string> Files;  // the files of Needs, each once, in the library's order
  std::vector<TMissing> Missing;   // each name once, by the tree's case-blind order
};

// The needs of `name` (the program's UTF-8 form) in `library`. A name that
// the library does not define needs nothing and misses nothing.
TNeeds FindNeeds(TLibraryDefinitions& library, std::string_view name);

}  // namespace kelmora
