#pragma once
// How AutoLISP reads its source, line by line, for the code view: which
// characters are comments, strings, numbers, quoted symbols, the word "defun"
// and the name it defines, and calls of the language's built-in functions.
//
// The rules are those of the AutoLISP reader, which are not those of the
// definition scanner: a ";" inside a string starts no comment, ";|" opens a
// block comment that the first "|;" after it closes (block comments do not
// nest), and a string may run over several lines. A line is lexed knowing only
// the state the line before it ended in, so an editor can re-lex a changed line
// and stop at the first line after it whose end state did not change.
// Safe on any thread once constructed.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace kelmora {

enum class TLispToken : uint8_t {
  Comment,       // ";" to the end of the line, or ";|" ... "|;"
  String,        // "..." with its quotes
  Escape,        // a backslash sequence inside a string: \" \\ \n \e \012 ...
  Number,        // 12, -3, 1.5, .5, 2e-3
  QuotedSymbol,  // 'name, or the quote alone before a list
  Defun,         // defun, defun-q
  DefinedName,   // the name after defun
  BuiltIn,       // a built-in function's name
  Symbol,        // any other symbol
  Open,          // (
  Close,         // )
};

struct TLispSpan {
  int Start;
  int Length;
  TLispToken Kind;
  bool operator==(const TLispSpan&) const = default;
};

// Where a line ends, as the next line starts.
enum class TLispState : int {
  Code = 0,
  BlockComment = 1,
  String = 2,
  DefunName = 3,  // after "defun", before the name it defines
};

// The names of AutoLISP's built-in functions, read from the list that comes
// with the program (one name a line, "#" starts a comment line), and the
// beginnings it gives for whole families of names (its "prefix X" lines).
std::vector<QString> AutoLispBuiltIns();
std::vector<QString> AutoLispBuiltInPrefixes();

class TLispLexer {
 public:
  // `builtIns` and `prefixes` are compared without regard to case.
  explicit TLispLexer(const std::vector<QString>& builtIns = AutoLispBuiltIns(),
                      const std::vector<QString>& prefixes = AutoLispBuiltInPrefixes());

  // Lexes one line (without its line end) that starts in `state`; appends its
  // spans, in order, to `spans` when given. Returns the state it ends in.
  // Linear in the line's length.
  TLispState Line(QStringView line, TLispState state, std::vector<TLispSpan>* spans) const;

  bool IsBuiltIn(QStringView symbol) const;

 private:
  std::unordered_set<std::string> FBuiltIns;  // lower-case ASCII
  std::vector<QString> FPrefixes;
  size_t FLongest = 0;
};

// The symbol of `spans` (as Line gives them) that covers column `column` or
// ends right at it; an empty span (Length 0) when the caret stands on none.
TLispSpan SymbolAt(const std::vector<TLispSpan>& spans, int column);

}  // namespace kelmora
