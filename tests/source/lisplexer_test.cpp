#include "source/lisplexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelmora {
namespace {

// The spans of a line drawn under it, one letter a character:
// c comment, s string, e escape, n number, q quoted symbol, d defun,
// f the defined name, b built-in, y other symbol, ( and ) themselves,
// and a space where nothing is.
std::string Draw(const QString& line, TLispState state, TLispState* end) {
  static const TLispLexer lexer;
  std::vector<TLispSpan> spans;
  *end = lexer.Line(line, state, &spans);
  std::string drawn(size_t(line.size()), ' ');
  int last = 0;
  for (const TLispSpan& span : spans) {
    EXPECT_GE(span.Start, last) << "spans out of order";
    last = span.Start + span.Length;
    const char letter = "cseDqdfby()"[int(span.Kind)];
    for (int i = span.Start; i < span.Start + span.Length; ++i)
      drawn[size_t(i)] = letter == 'D' ? 'n' : letter;
  }
  return drawn;
}

struct LexCase {
  const char* name;
  const char* line;
  TLispState start;
  const char* drawn;
  TLispState end;
};

class LispLexerLine : public ::testing::TestWithParam<LexCase> {};

TEST_P(LispLexerLine, ReadsAsAutoLisp) {
  const LexCase& c = GetParam();
  TLispState end;
  EXPECT_EQ(Draw(QString::fromUtf8(c.line), c.start, &end), c.drawn) << c.line;
  EXPECT_EQ(end, c.end);
}

using S = TLispState;
const LexCase kCases[] = {
    {"LineComment", "(setq a 1) ; note", S::Code, "(bbbb y n) cccccc", S::Code},
    {"SemicolonInAStringIsNoComment", "(princ \"a;b\") x", S::Code, "(bbbbb sssss) y", S::Code},
    {"BlockCommentInALine", "a ;| b |; c", S::Code, "y ccccccc y", S::Code},
    {"BlockCommentOpensAtLineEnd", "(foo) ;| begins", S::Code, "(yyy) ccccccccc", S::BlockComment},
    {"BlockCommentGoesOn", "still inside", S::BlockComment, "cccccccccccc", S::BlockComment},
    {"BlockCommentEnds", "end |; (car x)", S::BlockComment, "cccccc (bbb y)", S::Code},
    {"BlockCommentsDoNotNest", ";| a ;| b |; c |;", S::Code, "cccccccccccc y yc", S::Code},
    {"OpenerIsNotACloser", ";|;", S::Code, "ccc", S::BlockComment},
    {"LineCommentInsideABlockComment", "; inside |; x", S::BlockComment, "ccccccccccc y", S::Code},
    {"StringWithEscapes", "\"a\\\"b\\\\c\\n\"", S::Code, "sseeseesees", S::Code},
    {"OctalEscape", "\"\\0123\"", S::Code, "seeeess", S::Code},
    {"StringRunsOverTheLineEnd", "(princ \"abc", S::Code, "(bbbbb ssss", S::String},
    {"StringEndsOnTheNextLine", "def\" 12", S::String, "ssss nn", S::Code},
    {"BackslashAtTheLineEnd", "\"ab\\", S::Code, "ssse", S::String},
    {"Numbers", "12 -3 +4 1.5 1. .5 2e-3 1E9", S::Code, "nn nn nn nnn nn nn nnnn nnn", S::Code},
    {"NotNumbers", "- . 1e 1-x e5 1+", S::Code, "b y yy yyy yy bb", S::Code},
    {"QuotedSymbols", "'abc '( 'x)", S::Code, "qqqq q( qq)", S::Code},
    {"QuotedNumberIsANumber", "'12", S::Code, "nnn", S::Code},
    {"DefunAndItsName", "(defun c:Zoom2 (/ a b)", S::Code, "(ddddd fffffff (b y y)", S::Code},
    {"DefunInCapitals", "(DEFUN Foo ()", S::Code, "(ddddd fff ()", S::Code},
    {"DefunQ", "(defun-q bar ()", S::Code, "(ddddddd fff ()", S::Code},
    {"NameOnTheNextLine", "(defun", S::Code, "(ddddd", S::DefunName},
    {"NameComesFromTheLineBefore", "  helper (x)", S::DefunName, "  ffffff (y)", S::Code},
    {"CommentBetweenDefunAndItsName", "; the name follows", S::DefunName, "cccccccccccccccccc",
     S::DefunName},
    {"BuiltInsIgnoreCase", "(SetQ x (CAR l))", S::Code, "(bbbb y (bbb y))", S::Code},
    {"VisualLispNames", "(vl-string-search \"a\" s)", S::Code, "(bbbbbbbbbbbbbbbb sss y)", S::Code},
    {"SymbolEndsAtAQuote", "abc'def", S::Code, "yyyqqqq", S::Code},
    {"NonAsciiSymbol", "(функция 1)", S::Code, "(yyyyyyy n)", S::Code},
    {"Tabs", "\t(car\tx)", S::Code, " (bbb y)", S::Code},
    {"Empty", "", S::Code, "", S::Code},
    {"EmptyInsideAString", "", S::String, "", S::String},
};

INSTANTIATE_TEST_SUITE_P(Cases, LispLexerLine, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LispLexer, TheBuiltInListComesWithTheProgram) {
  const std::vector<QString> names = AutoLispBuiltIns();
  const TLispLexer lexer(names);
  for (const char* name : {"setq", "car", "mapcar", "vl-string-search", "entget", "ssget", "princ"})
    EXPECT_TRUE(lexer.IsBuiltIn(QString::fromLatin1(name))) << name;
  for (const char* name : {"nil", "foo", "c:zoom", ""})
    EXPECT_FALSE(lexer.IsBuiltIn(QString::fromLatin1(name))) << name;
}

// The list's "prefix X" lines stand for families of names, not for names.
TEST(LispLexer, ColoursTheFamiliesThatTheListGivesByPrefix) {
  const TLispLexer lexer;
  for (const QString& name : AutoLispBuiltIns())
    EXPECT_FALSE(name.startsWith(QStringLiteral("prefix"))) << name.toStdString();
  std::vector<TLispSpan> spans;
  const QString line = QStringLiteral("(VLA-GET-ActiveDocument (acet-ss-drag-move) prefix vla vla-)");
  lexer.Line(line, TLispState::Code, &spans);
  std::vector<std::pair<QString, TLispToken>> symbols;
  for (const TLispSpan& span : spans)
    if (span.Kind == TLispToken::BuiltIn || span.Kind == TLispToken::Symbol)
      symbols.emplace_back(line.mid(span.Start, span.Length), span.Kind);
  const std::vector<std::pair<QString, TLispToken>> expected = {
      {QStringLiteral("VLA-GET-ActiveDocument"), TLispToken::BuiltIn},
      {QStringLiteral("acet-ss-drag-move"), TLispToken::BuiltIn},
      {QStringLiteral("prefix"), TLispToken::Symbol},
      {QStringLiteral("vla"), TLispToken::Symbol},
      {QStringLiteral("vla-"), TLispToken::BuiltIn}};
  EXPECT_EQ(symbols, expected);
}

struct SymbolCase {
  const char* line;
  int column;
  const char* symbol;  // empty: none
};

class LispSymbolAt : public ::testing::TestWithParam<SymbolCase> {};

TEST_P(LispSymbolAt, FindsTheNameAtTheCaret) {
  const SymbolCase& c = GetParam();
  const TLispLexer lexer;
  const QString line = QString::fromUtf8(c.line);
  std::vector<TLispSpan> spans;
  lexer.Line(line, TLispState::Code, &spans);
  const TLispSpan found = SymbolAt(spans, c.column);
  EXPECT_EQ(line.mid(found.Start, found.Length).toStdString(), c.symbol) << c.line << " @" << c.column;
}

const SymbolCase kSymbols[] = {
    {"(helper 1 2)", 1, "helper"},    // at its start
    {"(helper 1 2)", 4, "helper"},    // inside
    {"(helper 1 2)", 7, "helper"},    // right after it
    {"(helper 1 2)", 9, ""},          // on a number
    {"(mapcar 'mid l)", 10, "mid"},   // a quoted name without its quote
    {"(princ \"helper\")", 10, ""},   // inside a string
    {"; helper", 4, ""},              // inside a comment
    {"(defun c:Go ()", 9, "c:Go"},    // the defined name itself
    {"(a b)", 2, "a"},                // between two names: the one it follows
};

INSTANTIATE_TEST_SUITE_P(Cases, LispSymbolAt, ::testing::ValuesIn(kSymbols));

}  // namespace
}  // namespace kelmora
