#pragma once
// Where a function is used: the places in source texts where a name stands as
// a symbol, read as AutoLISP reads a file.
//
// The rules:
//  - ";|" opens a block comment that the next "|;" closes (they do not nest;
//    one left open runs to the end of the text); any other ";" starts a
//    comment that runs to the end of its line;
//  - '"' opens a string that the next '"' not escaped by "\" closes; a ";"
//    inside a string is no comment;
//  - a symbol is a run of characters ended by a blank or other character of
//    code 32 or less, a line end, "(", ")", "'", '"' or ";";
//  - a symbol is the name when both are equal as the tree groups names
//    (CompareTextCI, the symbol read in its file's encoding), so 'name,
//    (function name) and (NAME) count as uses; an ASCII name is compared with
//    its ASCII letters without case and its other bytes equal;
//  - a use is a definition when it is the symbol right after "(defun" (the
//    word in any case, with blanks, line ends or comments in between);
//  - lines count from 1; a line ends at CR LF, at LF or at a lone CR.
// Safe on any thread.

#include "source/encoding.h"
#include "source/scanner.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

struct TUse {
  int Line = 0;
  bool Definition = false;
  std::string Text;  // the line, without its line end
};

// Every use of `name` (in the program's UTF-8 form) in `text` (in
// `encoding`, which does not matter for an ASCII name), in text order. An
// empty name, or one holding a character that ends a symbol, has no uses.
// Without `lineTexts` the uses' Text stays empty.
std::vector<TUse> FindUses(std::string_view text, std::string_view name, TEncoding encoding,
                           bool lineTexts = true);

// The symbol that the position `at` of `line` stands in or right after (a
// caret between two characters); empty when there is none there.
std::string SymbolAt(std::string_view line, size_t at);

// The uses of one file of a search.
struct TFileUses {
  int File = 0;  // its index in the search's list of paths
  std::vector<TUse> Uses;
  bool Read = true;  // false when the file could not be read; it then has no uses
  bool TooLarge = false;  // not searched: larger than the editor takes (EditorTakes); no uses
  TEncoding Encoding = TEncoding::Ansi;  // of the uses' Text
};

// Searches the files at `paths` for `name` (in the program's UTF-8 form; each
// file is read in its own encoding) on a few threads at once and gives the
// files that use it, those that could not be read and those too large to be
// searched, in the order of `paths`. The files are read letting other programs
// write them meanwhile. Files not yet begun when `cancel` is set are not
// searched; the result then holds what was found so far.
std::vector<TFileUses> SearchUses(const std::vector<std::string>& paths, std::string_view name,
                                  const std::atomic<bool>* cancel = nullptr, bool lineTexts = true);

// The same search, handing each file that uses the name, that could not be
// read or that was too large, to `each` on the thread that searched it, as
// soon as it is searched:
// so the files come in no set order, and `each` may run on several threads at once.
void SearchUsesEach(const std::vector<std::string>& paths, std::string_view name,
                    const std::function<void(TFileUses&&)>& each, const std::atomic<bool>* cancel = nullptr,
                    bool lineTexts = true);

}  // namespace kelmora
