#include "source/uses.h"

#include "source/reference_uses.h"
#include "source/sourcetext.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace kelmora {
namespace {

struct UseCase {
  const char* Title;
  std::string Text;
  std::string Name;
  // "L" for a use on line L, "L*" for a definition.
  std::vector<std::string> Expected;
};

std::vector<std::string> Shown(const std::vector<TUse>& uses) {
  std::vector<std::string> out;
  for (const TUse& use : uses)
    out.push_back(std::to_string(use.Line) + (use.Definition ? "*" : ""));
  return out;
}

class SymbolBoundaries : public ::testing::TestWithParam<UseCase> {};

TEST_P(SymbolBoundaries, FindsTheNameWhereAutoLispReadsIt) {
  const UseCase& c = GetParam();
  EXPECT_EQ(Shown(FindUses(c.Text, c.Name, TEncoding::Utf8)), c.Expected) << c.Text;
}

const UseCase kUseCases[] = {
    {"a call", "(foo 1)", "foo", {"1"}},
    {"the definition itself", "(defun foo (a) a)", "foo", {"1*"}},
    {"defun in any case, with blanks and lines between", "( DeFun\r\n\t foo ()", "foo", {"2*"}},
    {"a comment between defun and the name", "(defun ;| x |; foo ()", "foo", {"1*"}},
    {"a line comment between defun and the name", "(defun ; x \r\n foo ()", "foo", {"2*"}},
    {"defun at the end of a line comment", "(x ; (defun \nfoo)", "foo", {"2"}},
    {"the name after defun-q is no definition", "(defun-q foo ()", "foo", {"1"}},
    {"defun not after a parenthesis", "'defun foo", "foo", {"1"}},
    {"ASCII letters without case", "(FOO) (Foo)", "fOo", {"1", "1"}},
    {"letters outside ASCII without case", "(ПРИВЕТ привет\nПриВет) 'привет", "привет", {"1", "1", "2", "2"}},
    {"a definition outside ASCII", "(DEFUN ПРИВЕТ ()\n(привет)", "привет", {"1*", "2"}},
    {"a longer symbol outside ASCII is another name", "(приветы при привет-x xпривет)", "привет", {}},
    {"outside ASCII: comments and strings", "; привет\n\"ПРИВЕТ\" ;| привет |; Привет", "привет", {"2"}},
    {"accents count", "(cafe CAFÉ café)", "café", {"1", "1"}},
#ifdef _WIN32
    // The Windows rule tells full-width letters from ASCII ones.
    {"a full-width name is only itself", "(foo ｆｏｏ FOO fo)", "ｆｏｏ", {"1"}},
#else
    {"a name equal to ASCII symbols", "(foo ｆｏｏ FOO fo)", "ｆｏｏ", {"1", "1", "1"}},
#endif
    {"a longer symbol is another name", "(foobar foo-x xfoo foo)", "foo", {"1"}},
    {"a prefix of many names", "(a ab ba a)", "a", {"1", "1"}},
    {"ends of a symbol", "(foo)'foo\"s\"foo;c\nfoo(x)", "foo", {"1", "1", "1", "2"}},
    {"a quoted use and a function", "(mapcar 'foo l) (function foo)", "foo", {"1", "1"}},
    {"a line comment", "; foo\r\nfoo ; foo", "foo", {"2"}},
    {"a block comment over lines", ";| foo\r\nfoo |; foo", "foo", {"2"}},
    {"block comments do not nest", ";| ;| foo |; foo |;", "foo", {"1"}},
    {"a block comment left open runs to the end", "foo ;| foo\nfoo", "foo", {"1"}},
    {"a string", "\"foo\" foo", "foo", {"1"}},
    {"a semicolon in a string is no comment", "(princ \"a;b\") foo", "foo", {"1"}},
    {"an escaped quote stays in the string", "\"a\\\" foo\" foo", "foo", {"1"}},
    {"an escaped backslash ends before the quote", "\"a\\\\\" foo", "foo", {"1"}},
    {"a string over lines", "\"a\nfoo\nb\" foo", "foo", {"3"}},
    {"a string left open runs to the end", "foo \"foo", "foo", {"1"}},
    {"a name at the very end", "(x)\nfoo", "foo", {"2"}},
    {"lines end at CR LF, LF and a lone CR", "a\r\nb\nc\rfoo\r\n\r\nfoo", "foo", {"4", "6"}},
    {"tab and other control characters end a symbol", "\tfoo\x01" "foo\x0c", "foo", {"1", "1"}},
    {"no uses", "(bar)", "foo", {}},
    {"a name with search characters is found as it is", "(a*b+c|d a)", "a*b+c|d", {"1"}},
    {"a star is no wildcard", "(ab)", "a*", {}},
    {"an empty name", "(foo)", "", {}},
    {"a name holding a blank", "(foo bar)", "foo bar", {}},
};

INSTANTIATE_TEST_SUITE_P(Uses, SymbolBoundaries, ::testing::ValuesIn(kUseCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Random texts made of the pieces that matter to the reading, searched both
// by the fast search and by the plain byte-by-byte reading of the reference.
// The texts run from empty to a few hundred bytes, so that names stand both
// in whole blocks of the sifting and in a text's short tail; "`oo" differs
// from "@oo" only in the bit that ASCII case ignores in letters. The sifting
// looks at a name's rarest characters: in "o@o" the middle one.
TEST(FindUses, AgreesWithAPlainReadingOnRandomTexts) {
  static const char* const kPieces[] = {"foo", "FOO", "fo", "(", ")", "'", "\"", "\\", ";", ";|", "|;", "|",
                                        " ", "\t", "\r", "\n", "\r\n", "defun", "DEFUN", "x", "\xe0", "foofoo",
                                        "f", "F", "@oo", "`oo", "@OO", "o@o", "O@O", "o`o", "o@"};
  std::mt19937 random(20261215);
  for (const char* name : {"foo", "f", "@oo", "o@o"})
    for (int round = 0; round < 20000; ++round) {
      std::string text;
      const int pieces = int(random() % (round % 2 ? 24 : 160));
      for (int i = 0; i < pieces; ++i)
        text += kPieces[random() % std::size(kPieces)];
      std::vector<testing::TReferenceUse> fast;
      for (const TUse& use : FindUses(text, name, TEncoding::Ansi))
        fast.push_back({use.Line, use.Definition});
      ASSERT_EQ(fast, testing::ReferenceUses(text, name, TEncoding::Ansi))
          << "name: " << name << ", text: " << text;
    }
}

// The same for names outside ASCII, compared as the tree compares names, in
// texts of either encoding: "ПРИВЕТ" in UTF-8 and in Windows-1251, broken
// UTF-8, and ASCII symbols that a full-width name equals.
TEST(FindUses, AgreesWithAPlainReadingOnRandomTextsForNamesOutsideAscii) {
  static const char* const kPieces[] = {
      "привет", "ПРИВЕТ", "Привет", "при", "приветик", "\xcf\xd0\xc8\xc2\xc5\xd2", "\xef\xf0\xe8\xe2\xe5\xf2",
      "\xd0", "(", ")", "'", "\"", ";", ";|", "|;", " ", "\r\n", "\n", "defun", "foo", "FOO", "ｆｏｏ", "é",
      "e\xcc\x81", "E"};
  std::mt19937 random(77);
  for (const char* name : {"привет", "ｆｏｏ", "é"})
    for (const TEncoding encoding : {TEncoding::Utf8, TEncoding::Ansi})
      for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int pieces = int(random() % 40);
        for (int i = 0; i < pieces; ++i)
          text += kPieces[random() % std::size(kPieces)];
        std::vector<testing::TReferenceUse> fast;
        for (const TUse& use : FindUses(text, name, encoding))
          fast.push_back({use.Line, use.Definition});
        ASSERT_EQ(fast, testing::ReferenceUses(text, name, encoding))
            << "name: " << name << ", text: " << text;
      }
}

// A file in the code page holds the name's letters in any case, as one byte each.
TEST(FindUses, ReadsAFileInTheCodePage) {
  // "(defun ПРИВЕТ ()", "(привет 1)" and "(ПРИвет)" in Windows-1251.
  const std::string text = "(defun \xcf\xd0\xc8\xc2\xc5\xd2 ()\r\n(\xef\xf0\xe8\xe2\xe5\xf2 1)\r\n(\xcf\xd0\xc8\xe2\xe5\xf2)";
  EXPECT_EQ(Shown(FindUses(text, "привет", TEncoding::Ansi)), (std::vector<std::string>{"1*", "2", "3"}));
}

// Many kilobytes between uses, with the three line ends mixed and a CR LF
// split at every place a block of the count could split it.
TEST(FindUses, CountsTheLinesOfALongTextBetweenUses) {
  std::string text;
  int line = 1;
  std::vector<int> lines;
  static const char* const kEnds[] = {"\r\n", "\n", "\r"};
  for (int i = 0; i < 3000; ++i) {
    text.append(size_t(i % 17), 'x');
    text += kEnds[i % 3];
    ++line;
    if (i % 1000 == 999) {
      text += "(foo)";
      lines.push_back(line);
    }
  }
  std::vector<int> found;
  for (const TUse& use : FindUses(text, "foo", TEncoding::Ansi))
    found.push_back(use.Line);
  EXPECT_EQ(found, lines);
}

TEST(FindUses, GivesTheLineOfEachUseWithoutItsLineEnd) {
  const std::vector<TUse> uses = FindUses("(defun f ()\r\n  (g 1))\r\n", "g", TEncoding::Ansi);
  ASSERT_EQ(uses.size(), 1u);
  EXPECT_EQ(uses[0].Text, "  (g 1))");
}

TEST(SymbolAt, TakesTheSymbolAroundTheCaret) {
  const struct {
    const char* Line;
    size_t At;
    const char* Symbol;
  } cases[] = {
      {"(foo 'bar)", 0, ""},  {"(foo 'bar)", 1, "foo"}, {"(foo 'bar)", 3, "foo"},
      {"(foo 'bar)", 4, "foo"}, {"(foo 'bar)", 5, ""},  {"(foo 'bar)", 7, "bar"},
      {"c:go", 99, "c:go"},   {"", 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SymbolAt(c.Line, c.At), c.Symbol) << c.Line << " at " << c.At;
}

TEST(SearchUses, GivesTheFilesThatUseTheNameInListOrder) {
  testing::TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i)
    paths.push_back(dir.Write("f" + std::to_string(i) + ".lsp", i % 3 ? "(other)" : "(x)\n(use)"));
  paths.push_back(dir.Path() + testing::kSep + "missing.lsp");
  const std::vector<TFileUses> found = SearchUses(paths, "USE");
  std::vector<int> files;
  for (const TFileUses& file : found) {
    files.push_back(file.File);
    if (file.Read) {
      EXPECT_EQ(Shown(file.Uses), std::vector<std::string>{"2"});
    }
  }
  std::vector<int> expected;
  for (int i = 0; i < 40; i += 3)
    expected.push_back(i);
  expected.push_back(40);
  EXPECT_EQ(files, expected);
  EXPECT_FALSE(found.back().Read) << "a file that cannot be read is named";
}

// A name outside ASCII is looked for in each file's own encoding, in any
// case: "тест" is two bytes a letter in UTF-8 and one in Windows-1251; "中"
// has no bytes in the code page.
TEST(SearchUses, LooksForTheNameInEachFilesOwnEncodingInAnyCase) {
  testing::TempDir dir;
  const std::vector<std::string> paths = {
      dir.Write("ansi.lsp", "(defun \xf2\xe5\xf1\xf2 ()\r\n; \xcf\xf0\xe8\xe2\xe5\xf2\r\n(\xd2\xc5\xd1\xd2 3)"),
      dir.Write("utf8.lsp", "; Привет\r\n\r\n(\xd1\x82\xd0\xb5\xd1\x81\xd1\x82)\r\n(ТЕСТ 3)"),
      dir.Write("question.lsp", "(? ?)"),
  };
  std::vector<std::string> where;
  for (const TFileUses& file : SearchUses(paths, "тест"))
    for (const TUse& use : file.Uses)
      where.push_back(std::to_string(file.File) + ":" + std::to_string(use.Line) + (use.Definition ? "*" : ""));
  EXPECT_EQ(where, (std::vector<std::string>{"0:1*", "0:3", "1:3", "1:4"}));
  EXPECT_TRUE(SearchUses(paths, "中").empty()) << "never the \"?\" a code page would write";
}

// A file larger than the editor takes is not searched, and is named.
TEST(SearchUses, SkipsAFileTheEditorWouldNotTake) {
  testing::TempDir dir;
  const std::vector<std::string> paths = {
      dir.Write("a.lsp", "(use)"),
      dir.Write("line.lsp", "(use)\r\n" + std::string(kMaxEditorLine + 1, 'x')),
      dir.Write("huge.lsp", "(use)"),
      dir.Write("b.lsp", "(use)"),
  };
  std::filesystem::resize_file(paths[2], kMaxEditorBytes + 1);
  std::vector<std::string> found;
  for (const TFileUses& file : SearchUses(paths, "use"))
    found.push_back(std::to_string(file.File) + (file.TooLarge ? " too large" : "") + (file.Read ? "" : " unread") +
                    " " + std::to_string(file.Uses.size()));
  EXPECT_EQ(found, (std::vector<std::string>{"0 1", "1 too large 0", "2 too large 0", "3 1"}));
}

TEST(SearchUses, ACancelledSearchStartsNoFile) {
  testing::TempDir dir;
  const std::vector<std::string> paths{dir.Write("a.lsp", "(use)")};
  const std::atomic<bool> cancelled{true};
  EXPECT_TRUE(SearchUses(paths, "use", &cancelled).empty());
}

}  // namespace
}  // namespace kelmora
