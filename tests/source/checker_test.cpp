#include "source/checker.h"

#include "source/lispreader.h"
#include "source/reference_checker.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>

namespace kelmora {
namespace {

// A finding as "LINE KIND[ NAME][ in FUNCTION]".
std::string Shown(const TFinding& finding) {
  std::string out = std::to_string(finding.Line) + " " + std::string(FindingKindText(finding.Kind));
  if (!finding.Name.empty())
    out += " " + finding.Name;
  if (!finding.Function.empty())
    out += " in " + finding.Function;
  return out;
}

std::vector<std::vector<std::string>> Shown(const std::vector<std::vector<TFinding>>& files) {
  std::vector<std::vector<std::string>> out;
  for (const auto& file : files) {
    out.emplace_back();
    for (const TFinding& finding : file)
      out.back().push_back(Shown(finding));
  }
  return out;
}

struct CheckCase {
  const char* Title;
  std::vector<std::string> Files;  // one library
  std::vector<std::vector<std::string>> Expected;
};

class Checker : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Checker, ReportsWhatTheLibraryDoesWrong) {
  const CheckCase& c = GetParam();
  TKnownNames known = AutoLispKnownNames();
  known.AddSetting("dos_*, my-lib-fn");
  EXPECT_EQ(Shown(CheckTexts(c.Files, known)), c.Expected) << c.Title;
  // The plain reading of the tests agrees on every case of the table.
  EXPECT_EQ(Shown(testing::TReferenceChecker(known).Check(c.Files)), c.Expected) << c.Title;
}

const CheckCase kCases[] = {
    // Parentheses, strings and comments.
    {"the first parenthesis left open", {"(defun c:f ()\n  (princ\n"}, {{"1 unclosed-paren"}}},
    {"a quoted list left open", {"(princ)\n'\n(a"}, {{"3 unclosed-paren"}}},
    {"each extra parenthesis", {"(princ))\n)"}, {{"1 extra-paren", "2 extra-paren"}}},
    {"parentheses in strings and comments", {"(princ \")\") ; )\n;| (\n) |; (princ \"(\")"}, {{}}},
    {"a file cut in the middle of a string",
     {"(defun c:f ()\n (princ \"abc\ndef"},
     {{"1 unclosed-paren", "2 unclosed-string"}}},
    {"an escaped quote stays in the string", {"(princ \"a\\\"b;c\")\n(setq"}, {{"2 unclosed-paren"}}},
    {"an escaped backslash before the closing quote", {"(princ \"a\\\\\") (princ)"}, {{}}},
    {"a quote escaped at the end leaves the string open", {"(princ \"a\\\")"},
     {{"1 unclosed-paren", "1 unclosed-string"}}},
    {"a block comment left open hides the rest", {"(princ)\n;| note\n(princ"}, {{"2 unclosed-comment"}}},
    {"\";|;\" closes nothing", {";|;\n(princ)"}, {{"1 unclosed-comment"}}},
    {"a block comment over lines", {";| a\nb |; (defun c:f (/ x) (setq y 1))"},
     {{"2 undeclared y in c:f", "2 unused-local x in c:f"}}},
    {"lines end at CR, CR LF and LF",
     {"(defun c:f ()\r(setq a 1)\r\n(setq b 2)\n(setq c 3)\r\r(setq d 4))"},
     {{"2 undeclared a in c:f", "3 undeclared b in c:f", "4 undeclared c in c:f", "6 undeclared d in c:f"}}},
    {"a string over lines counts its lines", {"(princ \"a\r\nb\rc\nd\")\n(foo)"}, {{"5 unknown-function foo"}}},
    {"a UTF-8 file's byte-order mark", {"\xEF\xBB\xBF(defun c:f () (setq a 1))"}, {{"1 undeclared a in c:f"}}},

    // Variables set without being declared.
    {"once per outermost defun and name, in any case",
     {"(defun c:f (/ a)\n (setq a 1 b 2)\n (setq B 3))\n(defun c:g () (setq b 1))"},
     {{"2 undeclared b in c:f", "4 undeclared b in c:g"}}},
    {"the line of the setq, the name as written there",
     {"(defun c:f ()\n (setq Aa 1\n  b 2))"},
     {{"2 undeclared Aa in c:f", "2 undeclared b in c:f"}}},
    {"globals by convention begin and end with a star",
     {"(defun c:f () (setq *error* nil *g* 1 *h 2 i* 3 * 4))"},
     {{"1 undeclared *h in c:f", "1 undeclared i* in c:f"}}},
    {"arguments and locals are bound", {"(defun c:f (a / b) (setq a 1 b 2))"}, {{}}},
    {"nil for the arguments", {"(defun c:f nil (setq a 1))"}, {{"1 undeclared a in c:f"}}},
    {"a setq outside every defun", {"(setq a 1)\n((lambda () (setq b 2)))"}, {{}}},
    {"foreach binds its variable in its body only",
     {"(defun c:f (l)\n (foreach x (setq x l) (setq x 1))\n (vlax-for y l (setq y 2)))"},
     {{"2 undeclared x in c:f"}}},
    {"a nested defun: the outer scope reaches in, the outermost defun is named",
     {"(defun c:f (/ a)\n (defun g (/ b)\n  (setq a 1 b 2 c 3))\n (setq b 4))"},
     {{"2 unused-function g in g", "3 undeclared c in c:f", "4 undeclared b in c:f"}}},
    {"a quoted lambda is code, its parameters bound",
     {"(defun c:f (l)\n (mapcar '(lambda (x / y) (setq x 1 y 2 z 3)) l))"},
     {{"2 undeclared z in c:f"}}},
    {"a lambda in (function ...) is code", {"(defun c:f () (function (lambda (/ v) (setq w 1))))"},
     {{"1 undeclared w in c:f", "1 unused-local v in c:f"}}},
    {"quoted data is no assignment", {"(defun c:f () '(setq a 1) (quote (setq b 2)) (setq 'c 3))"}, {{}}},
    {"a lambda deep in data is code", {"(defun c:f () '(1 (lambda () (setq a 1))))"}, {{"1 undeclared a in c:f"}}},
    {"cond clauses are code", {"(defun c:f () (cond ((setq a 1) (setq b 2)) (t nil)))"},
     {{"1 undeclared a in c:f", "1 undeclared b in c:f"}}},
    {"a semicolon in a string starts no comment", {"(defun c:f () (princ \"a;b\") (setq a 1))"},
     {{"1 undeclared a in c:f"}}},
    {"special forms in any case", {"(DEFUN c:f () (SETQ a 1) (Quote (setq b 2)))"}, {{"1 undeclared a in c:f"}}},

    // Locals never used.
    {"a local set or quoted is used", {"(defun c:f (/ a b c)\n (setq a 1)\n 'b)"}, {{"1 unused-local c in c:f"}}},
    {"the argument list mentions nothing", {"(defun c:f (a / a2 a) a)"}, {{"1 unused-local a2 in c:f"}}},
    {"a lambda outside every defun", {"(mapcar '(lambda (/ t1) 1) l)"}, {{"1 unused-local t1"}}},
    {"a lambda's locals, named by the outermost defun", {"(defun c:f ()\n (lambda (/ u) 1))"},
     {{"2 unused-local u in c:f"}}},
    {"a defun without a body", {"(defun c:f (/ a))"}, {{"1 unused-local a in c:f"}}},
    {"used in a nested lambda", {"(defun c:f (/ a) (function (lambda () a)))"}, {{}}},
    {"(function name) mentions the name", {"(defun c:f (/ g) (function g))"}, {{}}},
    {"a second slash is a local", {"(defun c:f (/ a /) a)"}, {{"1 unused-local / in c:f"}}},

    // Calls of functions nothing defines.
    {"once per file and name, at the first call",
     {"(defun c:f ()\n (foo)\n (Foo 1)\n (bar))\n(bar)"},
     {{"2 unknown-function foo in c:f", "4 unknown-function bar in c:f"}}},
    {"defined in another file, in another case", {"(DEFUN Foo () 1)", "(defun c:f () (foo))"}, {{}, {}}},
    {"set anywhere in the library", {"(setq fn car)", "(fn x)"}, {{}, {}}},
    {"a bound name", {"(defun c:f (fn) (fn 1))\n(lambda (g) (g))"}, {{}}},
    {"bound at the call only", {"(defun c:f (fn) (fn 1))\n(defun c:g () (fn 2))"}, {{"2 unknown-function fn in c:g"}}},
    {"known names and prefixes",
     {"(vl-load-com)(VLA-GET-ACTIVEDOCUMENT (vlax-get-acad-object))(acet-ss-drag-move)(dos_msgbox)(MY-LIB-FN)"},
     {{}}},
    {"a prefix is no name", {"(vla)(dos)(my-lib-fn2)"},
     {{"1 unknown-function dos", "1 unknown-function my-lib-fn2", "1 unknown-function vla"}}},
    {"quoted and (function name) are no calls", {"'(foo) (quote (bar)) (function baz) (mapcar 'qux l)"}, {{}}},
    {"the first element of a clause is no call", {"(cond ((foo) 1) (bar 2) (baz))"}, {{"1 unknown-function foo"}}},
    {"a list heading a list", {"((foo) 1)\n((lambda (x) x) 1)"}, {{"1 unknown-function foo"}}},
    {"numbers are no names; 1. and 1+ are symbols", {"(1 2) (-1.5e3 a) (.5) (1+ x) (1. x) (1e x)"},
     {{"1 unknown-function 1.", "1 unknown-function 1e"}}},
    {"a foreach variable is bound in its body", {"(foreach x l (x))\n(x)"}, {{"2 unknown-function x"}}},

    // Functions nothing uses.
    {"commands and s::startup are never unused",
     {"(defun helper () 1)\n(defun c:cmd () 1)\n(defun C:Cmd2 () 1)\n(defun S::STARTUP () 1)\n(defun used () 1) (used)"},
     {{"1 unused-function helper in helper"}}},
    {"one finding per defun form", {"(defun g () 1)\n(defun-q g () 2)"},
     {{"1 unused-function g in g", "2 unused-function g in g"}}},
    {"a mention in data, in another file", {"(defun g () 1)", "(mapcar 'G l)"}, {{}, {}}},
    {"comments and strings mention nothing", {"(defun g () 1) ; (g)\n(princ \"(g)\") ;| g |;"},
     {{"1 unused-function g in g"}}},
    {"a call from its own body is a mention", {"(defun g () (g))"}, {{}}},

    // Names in each file's own encoding.
    {"a name in the code page and in UTF-8 is one name",
     {"(defun \xf2\xe5\xf1\xf2 () 1)", "(\xd0\xa2\xd0\x95\xd0\xa1\xd0\xa2)"},
     {{}, {}}},
    {"reported as the file writes it", {"(\xf2\xe5\xf1\xf2)\n(defun c:f (/ \xc0) (setq \xe1 1))"},
     {{"1 unknown-function \xf2\xe5\xf1\xf2", "2 undeclared \xe1 in c:f", "2 unused-local \xc0 in c:f"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Checker, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Random libraries of two files made of the pieces that matter to the
// reading and to the forms, checked by the checker and by the plain reading
// of the tests.
TEST(Checker, AgreesWithAPlainReadingOnRandomTexts) {
  static const char* const kPieces[] = {
      "(", "(", "(", ")", ")", ")", "'", " ", " ", "\n", "\r", "\r\n", "\t", "\"", "\\", ";", ";|", "|;",
      "defun", "DEFUN", "defun-q", "lambda", "setq", "SetQ", "foreach", "vlax-for", "cond", "quote",
      "function", "/", "nil", "x", "X", "y", "fn", "*g*", "*h", "c:cmd", "s::startup", "car", "princ",
      "vla-x", "1", "1.", "-.5e2", "1+", "\xe0", "\xc0", "foo", "Foo", "\"s;\"", "(defun f (a / b) ",
      "(setq x ", "'(lambda (x / y) ", "(cond (", "(foreach x l "};
  std::mt19937 random(20270104);
  const TKnownNames& known = AutoLispKnownNames();
  for (int round = 0; round < 6000; ++round) {
    std::vector<std::string> files(1 + round % 2);
    for (std::string& text : files) {
      const int pieces = int(random() % (round % 3 ? 40 : 200));
      for (int i = 0; i < pieces; ++i)
        text += kPieces[random() % std::size(kPieces)];
    }
    const auto fast = Shown(CheckTexts(files, known));
    const auto plain = Shown(testing::TReferenceChecker(known).Check(files));
    ASSERT_EQ(fast, plain) << "file 1: " << files[0] << "\nfile 2: " << (files.size() > 1 ? files[1] : "");
  }
}

// Thousands of line ends inside strings and block comments, with a CR LF
// split at every place a block of the count could split it.
TEST(Checker, CountsTheLinesInLongStringsAndComments) {
  std::string text;
  int line = 1;
  std::vector<std::string> expected;
  static const char* const kEnds[] = {"\r\n", "\n", "\r"};
  for (int i = 0; i < 3000; ++i) {
    const bool comment = i % 2;
    text += comment ? ";|" : "(princ \"";
    for (int k = 0; k < 5; ++k) {
      text.append(size_t((i + k) % 19), 'x');
      text += kEnds[(i + k) % 3];
      ++line;
    }
    text += comment ? "|;" : "\")";
    if (i % 500 == 499) {
      text += "(foo" + std::to_string(i) + ")";
      expected.push_back(std::to_string(line) + " unknown-function foo" + std::to_string(i));
    }
  }
  EXPECT_EQ(Shown(CheckTexts({text}, AutoLispKnownNames())), std::vector<std::vector<std::string>>{expected});
}

// The reader's tokens as "KIND@LINE", a symbol with its bytes.
struct TTokenLog {
  std::vector<std::string> Tokens;
  void Add(std::string token, int line) { Tokens.push_back(token + "@" + std::to_string(line)); }
  void Open(int line) { Add("(", line); }
  void Close(int line) { Add(")", line); }
  void Quote(int line) { Add("'", line); }
  void Atom(int line) { Add("atom", line); }
  void Symbol(std::string_view bytes, int line) { Add("symbol " + std::string(bytes), line); }
  void UnclosedString(int line) { Add("unclosed string", line); }
  void UnclosedComment(int line) { Add("unclosed comment", line); }
};

std::vector<std::string> ReferenceLog(std::string_view text) {
  TTokenLog log;
  for (const testing::TReferenceToken& token : testing::ReferenceTokens(text)) {
    switch (token.Kind) {
      case testing::kOpen: log.Open(token.Line); break;
      case testing::kClose: log.Close(token.Line); break;
      case testing::kQuote: log.Quote(token.Line); break;
      case testing::kSymbol: log.Symbol(token.Bytes, token.Line); break;
      case testing::kOther: log.Atom(token.Line); break;
      case testing::kUnclosedString: log.UnclosedString(token.Line); break;
      case testing::kUnclosedComment: log.UnclosedComment(token.Line); break;
    }
  }
  return log.Tokens;
}

// Texts of a few kilobytes, so that every construct stands across the
// reader's blocks of 64 bytes: long symbols, strings and comments, and a CR
// LF split between two blocks.
TEST(LispReader, AgreesWithAPlainReadingOnLongRandomTexts) {
  static const char* const kPieces[] = {
      "(", ")", "'", " ", "  ", "\t", "\n", "\r", "\r\n", "\"", "\\", "\\\"", ";", ";|", "|;", "|", "x", "ab",
      "1", "-2.5e3", "1.", ".5", "+", "\xe0\xe1", "\x7f", "\x01", "setq", "defun", "a-rather-long-symbol-name",
      "\"a string; with (parens)\"", "; a line comment (\n", ";| a block\r\ncomment |;",
      "symbol-of-more-than-sixty-four-bytes-which-no-block-holds-whole-from-its-start"};
  std::mt19937 random(20270105);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const int pieces = int(random() % (round % 4 ? 300 : 1500));
    for (int i = 0; i < pieces; ++i)
      text += kPieces[random() % std::size(kPieces)];
    TTokenLog log;
    ReadLisp(text, log);
    ASSERT_EQ(log.Tokens, ReferenceLog(text)) << text;
  }
}

TEST(LispReader, TellsNumbersFromSymbols) {
  for (const char* number : {"12", "-3", "+4", "1.5", ".5", "-.5", "1e3", "1.5E-3", "-1.5e+3", ".5e2"})
    EXPECT_TRUE(IsLispNumber(number)) << number;
  for (const char* symbol : {"1.", "1+", "1-", "+", "-", ".", "e3", "1e", "1e+", "1.5.2", "1..5", "--1", "1x", ""})
    EXPECT_FALSE(IsLispNumber(symbol)) << symbol;
}

TEST(CheckLibrary, ReadsTheFilesOfALibraryInListOrder) {
  testing::TempDir dir;
  const std::vector<std::string> paths = {
      dir.Write("a.lsp", "(defun helper () (setq v 1))"),
      dir.Write("b.lsp", "\xEF\xBB\xBF(defun c:go () (helper2) (\xd1\x84))"),
      dir.Path() + testing::kSep + "missing.lsp",
      dir.Write("c.lsp", "(defun helper2 () (\xd4))"),
  };
  const std::vector<TFileFindings> files = CheckLibrary(paths, AutoLispKnownNames());
  ASSERT_EQ(files.size(), 4u);
  std::vector<std::vector<std::string>> shown;
  for (const TFileFindings& file : files) {
    shown.emplace_back();
    for (size_t i = 0; i < file.Entries.size(); ++i)
      shown.back().push_back(Shown(file.Finding(i)));
  }
  // "ф" is called in UTF-8 in b.lsp, and in Windows-1251 in c.lsp, and defined nowhere.
  EXPECT_EQ(shown, (std::vector<std::vector<std::string>>{
                       {"1 undeclared v in helper", "1 unused-function helper in helper"},
                       {"1 unknown-function \xd1\x84 in c:go"},
                       {},
                       {"1 unknown-function \xd4 in helper2"}}));
  EXPECT_TRUE(files[0].Read);
  EXPECT_FALSE(files[2].Read);
  EXPECT_NE(files[2].Error, 0);
  EXPECT_EQ(files[1].Encoding, TEncoding::Utf8Bom);
  EXPECT_EQ(files[3].Encoding, TEncoding::Ansi);
}

// A check cancelled before it begins reads no file: each comes back read,
// with no findings (and no garbage from findings never packed).
TEST(CheckLibrary, GivesFilesLeftByACancelNoFindings) {
  testing::TempDir dir;
  const std::vector<std::string> paths = {dir.Write("a.lsp", "(defun helper () (setq v 1) (gone))"),
                                          dir.Write("b.lsp", "(defun c:go () (setq w 2)")};
  const std::atomic<bool> cancel{true};
  const std::vector<TFileFindings> files = CheckLibrary(paths, AutoLispKnownNames(), &cancel);
  ASSERT_EQ(files.size(), 2u);
  for (const TFileFindings& file : files) {
    EXPECT_TRUE(file.Read);
    EXPECT_TRUE(file.Entries.empty());
  }
  TLibraryCheck library(AutoLispKnownNames());
  library.CheckAll(paths, &cancel);
  ASSERT_EQ(library.Count(), 2u);
  for (size_t f = 0; f < library.Count(); ++f) {
    ASSERT_TRUE(library.Findings(f));
    EXPECT_TRUE(library.Findings(f)->Entries.empty());
  }
  // Read again without a cancel, the same library reports both files.
  library.CheckAll(paths);
  EXPECT_FALSE(library.Findings(0)->Entries.empty());
  EXPECT_FALSE(library.Findings(1)->Entries.empty());
}

// What CheckLibrary gives, file by file, as the lines Shown writes.
std::vector<std::vector<std::string>> ShownFindings(const std::vector<TFileFindings>& files) {
  std::vector<std::vector<std::string>> shown;
  for (const TFileFindings& file : files) {
    shown.emplace_back();
    for (size_t i = 0; i < file.Entries.size(); ++i)
      shown.back().push_back(Shown(file.Finding(i)));
  }
  return shown;
}

// A library kept current file by file gives what a check of the whole
// library gives after every change: files that change, appear and go, and
// names that come to be defined, called, set and mentioned elsewhere.
TEST(LibraryCheck, GivesWhatACheckOfTheWholeLibraryGivesAfterEachChange) {
  static const char* const kPieces[] = {
      "(defun f ()", "(defun G (a / b)", "(defun c:go ()", "(f)", "(g 1)", "(h)", "(setq h 1)", "(setq b 2)",
      "'f", "(function g)", "(defun h ()", ")", ")", "(", " ", "\n", "(princ)", "\"", "(k)", "(defun k ()"};
  std::mt19937 random(20270301);
  testing::TempDir dir;
  const auto text = [&] {
    std::string out;
    const int pieces = int(random() % 12);
    for (int i = 0; i < pieces; ++i)
      out += kPieces[random() % std::size(kPieces)];
    return out;
  };
  // Enough files for the whole check to read them on more than one thread.
  std::vector<std::string> paths;
  for (int i = 0; i < 20; ++i)
    paths.push_back(dir.Write("f" + std::to_string(i) + ".lsp", text()));
  const TKnownNames& known = AutoLispKnownNames();
  TLibraryCheck library(known);
  library.CheckAll(paths);
  for (int round = 0; round < 400; ++round) {
    const std::string name = "f" + std::to_string(random() % 23) + ".lsp";
    const std::string path = dir.Path() + testing::kSep + name;
    const auto listed = std::find(paths.begin(), paths.end(), path);
    std::string step;
    if (listed != paths.end() && random() % 4 == 0) {
      std::remove(path.c_str());
      paths.erase(listed);
      library.Remove(path);
      step = "remove " + name;
    } else {
      step = "write " + name + ": " + text();
      dir.Write(name, step.substr(step.find(": ") + 2));
      if (listed == paths.end()) {
        const size_t at = random() % (paths.size() + 2);
        paths.insert(paths.begin() + long(std::min(at, paths.size())), path);
        library.Update(path, at);
      } else {
        library.Update(path, random());
      }
    }
    std::vector<std::string> kept;
    std::vector<TFileFindings> findings;
    for (size_t f = 0; f < library.Count(); ++f) {
      kept.push_back(library.Path(f));
      findings.push_back(*library.Findings(f));
    }
    ASSERT_EQ(kept, paths) << step;
    ASSERT_EQ(ShownFindings(findings), ShownFindings(CheckLibrary(paths, known))) << "round " << round << ": " << step;
  }
}

TEST(KnownNames, ReadsTheListAndTheSetting) {
  TKnownNames known;
  known.AddList("# a comment\r\n  car  \nprefix vla-\n\nprefix\tacet-\nprefixed\n");
  known.AddSetting(" dos_* ,my-lib-fn,,\xcf\xf0\xe8\xec\xe5\xf0, \xd0\xa4\xd0\xa3*");
  for (const char* name : {"car", "CAR", "vla-get-x", "VLA-", "acet-ss", "prefixed", "dos_msgbox", "DOS_",
                           "my-lib-fn", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80", "\xd1\x84\xd1\x83x"})
    EXPECT_TRUE(known.Knows(name)) << name;
  for (const char* name : {"cdr", "vla", "prefix", "prefix vla-", "dos", "my-lib-fn2", "# a comment", ""})
    EXPECT_FALSE(known.Knows(name)) << name;
}

TEST(KnownNames, TheProgramsListHasTheLanguageAndItsFamilies) {
  const TKnownNames& known = AutoLispKnownNames();
  for (const char* name : {"setq", "defun-q", "foreach", "vlax-for", "vl-string-search", "vlax-get-property",
                           "vlr-object-reactor", "vla-get-activedocument", "acet-ss-drag-move", "entmakex",
                           "ssget", "1+", "/=", "~", "*error*", "getpropertyvalue", "vl-catch-all-apply"})
    EXPECT_TRUE(known.Knows(name)) << name;
  for (const char* name : {"foo", "c:zoom", "vlax", "prefix"})
    EXPECT_FALSE(known.Knows(name)) << name;
}

}  // namespace
}  // namespace kelmora
