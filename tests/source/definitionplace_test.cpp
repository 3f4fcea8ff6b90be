#include "source/definitionplace.h"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

struct PlaceCase {
  const char* Title;
  const char16_t* Text;
  const char16_t* Name;
  std::optional<TTextPlace> Place;
};

class FindDefinitionPlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(FindDefinitionPlaceTest, FindsTheNameAsAutoLispReadsIt) {
  const PlaceCase& c = GetParam();
  EXPECT_EQ(FindDefinitionPlace(QString::fromUtf16(c.Text), QString::fromUtf16(c.Name)), c.Place) << c.Title;
}

const PlaceCase kPlaces[] = {
    {"plain", u"(setq a 1)\n(defun foo (x)\n", u"foo", TTextPlace{1, 7}},
    {"any case of defun and of the name", u"(DEFUN Foo (x)\n", u"fOO", TTextPlace{0, 7}},
    {"nil for the arguments", u"(defun LM:acdoc nil\n  (vla-get-activedocument))\n", u"lm:acdoc", TTextPlace{0, 7}},
    {"blanks and a line end before the name", u"(defun\t\n   foo ()\n", u"foo", TTextPlace{1, 3}},
    {"a comment between", u"(defun ; the name\n foo ()\n", u"foo", TTextPlace{1, 1}},
    {"line comment skipped", u"; (defun foo ()\n(defun foo ()\n", u"foo", TTextPlace{1, 7}},
    {"block comment over lines skipped", u";| a\n(defun foo ()\n|;\n(defun foo ()\n", u"foo", TTextPlace{3, 7}},
    {"string skipped", u"(princ \"(defun foo ()\")\n(defun foo ()\n", u"foo", TTextPlace{1, 7}},
    {"string over lines skipped", u"(princ \"a\n(defun foo ()\")\n(defun foo ()\n", u"foo", TTextPlace{2, 7}},
    {"the first of two", u"(defun foo (a))\n(defun foo (b))\n", u"foo", TTextPlace{0, 7}},
    {"another name is passed over", u"(defun foobar ())\n(defun foo ())\n", u"foo", TTextPlace{1, 7}},
    {"defun not after a paren", u"defun foo\n(defun foo ())\n", u"foo", TTextPlace{1, 7}},
    {"defun-q is another word", u"(defun-q foo ())\n(defun foo ())\n", u"foo", TTextPlace{1, 7}},
    {"Cyrillic name in another case", u"(defun Привет ()\n", u"пРИВЕТ", TTextPlace{0, 7}},
    {"all three", u";; old: (defun foo (x)\n;| (defun foo |;\n(princ \"(defun foo (\")\n(setq a 1)\n(defun FOO (x)\n",
     u"foo", TTextPlace{4, 7}},
    {"none", u"(defun bar ())\n", u"foo", std::nullopt},
    {"empty text", u"", u"foo", std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Cases, FindDefinitionPlaceTest, ::testing::ValuesIn(kPlaces));

TEST(DefinitionBefore, NamesTheDefinitionTheCaretStandsIn) {
  const QString text = u"; head\n(defun a ()\n  1)\n(defun b ()\n  2)\n"_qs;
  EXPECT_EQ(DefinitionBefore(text, {0, 3}), QString());
  EXPECT_EQ(DefinitionBefore(text, {1, 0}), QString()) << "the caret before the paren";
  EXPECT_EQ(DefinitionBefore(text, {2, 2}), u"a"_qs);
  EXPECT_EQ(DefinitionBefore(text, {3, 8}), u"b"_qs);
  EXPECT_EQ(DefinitionBefore(text, {9, 0}), u"b"_qs);
}

}  // namespace
}  // namespace kelmora
