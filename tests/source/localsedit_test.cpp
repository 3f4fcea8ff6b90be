#include "source/localsedit.h"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

struct AddCase {
  const char* Title;
  const char* Text;
  int Line;
  const char* Function;
  const char* Name;
  const char* Expected;  // the text after the edit; nullptr when there is none
};

class AddLocal : public ::testing::TestWithParam<AddCase> {};

TEST_P(AddLocal, DeclaresTheNameInTheFunctionsArgumentList) {
  const AddCase& c = GetParam();
  const std::vector<TTextEdit> edits = AddLocalEdits(c.Text, c.Line, c.Function, c.Name);
  if (!c.Expected)
    EXPECT_TRUE(edits.empty()) << c.Title;
  else
    EXPECT_EQ(ApplyEdits(c.Text, edits), c.Expected) << c.Title;
}

const AddCase kAddCases[] = {
    {"after the last local", "(defun f (a / b)\n  (setq x 1))", 2, "f", "x", "(defun f (a / b x)\n  (setq x 1))"},
    {"a slash without locals", "(defun f (a /)\n  (setq x 1))", 2, "f", "x", "(defun f (a / x)\n  (setq x 1))"},
    {"no slash", "(defun f (a b)\n  (setq x 1))", 2, "f", "x", "(defun f (a b / x)\n  (setq x 1))"},
    {"an empty list", "(defun f ()\n  (setq x 1))", 2, "f", "x", "(defun f ( / x)\n  (setq x 1))"},
    {"an empty list with blanks", "(defun f (  )\n  (setq x 1))", 2, "f", "x", "(defun f ( / x)\n  (setq x 1))"},
    {"nil", "(defun f nil\n  (setq x 1))", 2, "f", "x", "(defun f ( / x)\n  (setq x 1))"},
    {"NIL in capitals", "(defun f NIL (setq x 1))", 1, "f", "x", "(defun f ( / x) (setq x 1))"},
    {"a comment after the locals",
     "(defun f (a / b ; the locals\n)\n  (setq x 1))", 3, "F", "x",
     "(defun f (a / b x ; the locals\n)\n  (setq x 1))"},
    {"the outermost defun, not the nested one",
     "(defun outer (/ a)\n  (defun inner (/ b)\n    (setq x 1)))", 3, "outer", "x",
     "(defun outer (/ a x)\n  (defun inner (/ b)\n    (setq x 1)))"},
    {"the defun of that name that spans the line",
     "(defun f () (setq x 1))\n(defun g () nil)\n(defun f () (setq x 2))", 3, "f", "x",
     "(defun f () (setq x 1))\n(defun g () nil)\n(defun f ( / x) (setq x 2))"},
    {"defun-q", "(defun-q f (a)\n (setq x 1))", 2, "f", "x", "(defun-q f (a / x)\n (setq x 1))"},
    {"a defun in a string or comment is none",
     "; (defun f ()\n(princ \"(defun f ()\")\n(defun f (a) (setq x 1))", 3, "f", "x",
     "; (defun f ()\n(princ \"(defun f ()\")\n(defun f (a / x) (setq x 1))"},
    {"a quoted defun is data", "'(defun f () (setq x 1))", 1, "f", "x", nullptr},
    {"a line outside the function", "(defun f ()\n  nil)\n(setq x 1)", 3, "f", "x", nullptr},
    {"another function's name", "(defun f () (setq x 1))", 1, "g", "x", nullptr},
    {"declared already", "(defun f (/ X) (setq x 1))", 1, "f", "x", nullptr},
    {"an argument already", "(defun f (x) (setq x 1))", 1, "f", "x", nullptr},
    {"arguments that are another symbol", "(defun f args (setq x 1))", 1, "f", "x", nullptr},
    {"an argument list left open", "(defun f (a", 1, "f", "x", nullptr},
    {"Cyrillic names", "(defun \xd1\x84 (/ \xd0\xb0)\n (setq \xd0\xb1 1))", 2, "\xd0\xa4", "\xd0\xb1",
     "(defun \xd1\x84 (/ \xd0\xb0 \xd0\xb1)\n (setq \xd0\xb1 1))"},
};

INSTANTIATE_TEST_SUITE_P(Cases, AddLocal, ::testing::ValuesIn(kAddCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

struct RemoveCase {
  const char* Title;
  const char* Text;
  int Line;
  const char* Name;
  const char* Expected;
};

class RemoveLocal : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveLocal, TakesTheNameFromTheLocals) {
  const RemoveCase& c = GetParam();
  const std::vector<TTextEdit> edits = RemoveLocalEdits(c.Text, c.Line, c.Name);
  if (!c.Expected)
    EXPECT_TRUE(edits.empty()) << c.Title;
  else
    EXPECT_EQ(ApplyEdits(c.Text, edits), c.Expected) << c.Title;
}

const RemoveCase kRemoveCases[] = {
    {"one of several", "(defun f (a / b c d) (g a c d))", 1, "c", "(defun f (a / b d) (g a c d))"},
    {"the first of several", "(defun f (/ b c) c)", 1, "b", "(defun f (/ c) c)"},
    {"the last local takes the slash", "(defun f (a / b) a)", 1, "b", "(defun f (a) a)"},
    {"nothing left is ()", "(defun f ( / b) 1)", 1, "b", "(defun f () 1)"},
    {"nothing left, no blank", "(defun f (/ b) 1)", 1, "B", "(defun f () 1)"},
    {"a local on a line of its own",
     "(defun f (a /\n          b\n          c)\n  c)", 1, "b", "(defun f (a /\n          c)\n  c)"},
    {"a comment in the list stays", "(defun f (/ ; locals\n b) 1)", 1, "b", "(defun f (; locals\n ) 1)"},
    {"a lambda's local", "(mapcar '(lambda (x / y) x) l)", 1, "y", "(mapcar '(lambda (x) x) l)"},
    {"the form on that line that declares it",
     "(defun f (/ a)\n  (defun g (/ a b) a))", 2, "b", "(defun f (/ a)\n  (defun g (/ a) a))"},
    {"a local alone on the last line",
     "(defun f (a /\r\n  c\r\n  b\r\n  )\r\n  c)", 1, "b", "(defun f (a /\r\n  c\r\n  )\r\n  c)"},
    {"a local after a line comment", "(defun f (a / ; b\n  b c) c)", 1, "b", "(defun f (a / ; b\n  c) c)"},
    {"an argument is no local", "(defun f (b) 1)", 1, "b", nullptr},
    {"another line", "(defun f (/ b)\n 1)", 2, "b", nullptr},
    {"not declared", "(defun f (/ a) 1)", 1, "b", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, RemoveLocal, ::testing::ValuesIn(kRemoveCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace kelmora
