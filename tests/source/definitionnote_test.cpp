#include "source/definitionnote.h"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

struct NoteCase {
  const char* name;
  const char* text;
  const char* wanted;
  const char* tip;  // the tooltip for file "f.lsp"; lines joined with "|"
};

class DefinitionNoteCase : public ::testing::TestWithParam<NoteCase> {};

TEST_P(DefinitionNoteCase, TellsWhatTheDefinitionSays) {
  const NoteCase& c = GetParam();
  static const TLispLexer lexer;
  const auto note = DescribeDefinition(QString::fromUtf8(c.text), QString::fromUtf8(c.wanted), lexer);
  QString tip = DefinitionTipText(QStringLiteral("f.lsp"), note);
  tip.replace(u'\n', u'|');
  EXPECT_EQ(tip.toStdString(), c.tip);
}

const NoteCase kCases[] = {
    {"CommentsAbove", "(setq x 1)\n;; Zooms twice\n;; around a point\n(defun c:Zoom2 (/ a b)\n  nil)",
     "c:zoom2", "f.lsp|(defun c:Zoom2 (/ a b)|;; Zooms twice|;; around a point"},
    {"OnlyTheCommentRightAbove", "; about foo\n\n; about bar\n  (defun bar ()\n  nil)", "bar",
     "f.lsp|(defun bar ()|; about bar"},
    {"BlockCommentAbove", ";| made\n   by hand |;\n(defun f ()\n  nil)", "f",
     "f.lsp|(defun f ()|;| made|by hand |;"},
    {"DocumentationString", "(defun f (a b)\n  \"Adds a to b.\"\n  (+ a b))", "f",
     "f.lsp|(defun f (a b)|Adds a to b."},
    {"DocumentationStringOverLines", "(defun f (a)\n  \"First line\n   second \\\"line\\\"\" a)", "f",
     "f.lsp|(defun f (a)|First line|second \\\"line\\\""},
    {"DocumentationStringOnTheSameLine", "(defun f () \"Does f.\" nil)", "f", "f.lsp|(defun f () \"Does f.\" nil)|Does f."},
    {"ArgumentsOverLines", "(defun f (a\n  / b)\n  \"Doc.\"\n  nil)", "f", "f.lsp|(defun f (a|Doc."},
    {"CommentsWinOverTheString", "; comment\n(defun f ()\n  \"doc\")", "f", "f.lsp|(defun f ()|; comment"},
    {"NoDetails", "(defun f ()\n  (princ))", "f", "f.lsp|(defun f ()"},
    {"ADefinitionInACommentIsNone", "; (defun f ()\n(defun f (x)\n  x)", "f", "f.lsp|(defun f (x)|; (defun f ()"},
    {"InABlockCommentIsNone", ";| (defun f () |;\n(defun g ())", "f", "f.lsp"},
    {"InAStringIsNone", "(princ \"(defun f ()\")", "f", "f.lsp"},
    {"TheFirstOfTwo", "(defun f (a))\n(defun F (b))", "f", "f.lsp|(defun f (a))"},
    {"Capitals", "(DEFUN Foo (/ x)\n  nil)", "foo", "f.lsp|(DEFUN Foo (/ x)"},
    {"Missing", "(defun g ())", "f", "f.lsp"},
    {"ArgumentsWrittenNil", "(defun LM:acdoc nil\n  \"The active document.\"\n  (vla-get-activedocument))",
     "LM:acdoc", "f.lsp|(defun LM:acdoc nil|The active document."},
#ifdef _WIN32
    // The Windows rule tells full-width letters from ASCII ones.
    {"NamesEqualAsTheTreeTakesThem", "(defun ｆｏｏ ()\n  \"Doc.\")", "FOO", "f.lsp"},
#else
    {"NamesEqualAsTheTreeTakesThem", "(defun ｆｏｏ ()\n  \"Doc.\")", "FOO", "f.lsp|(defun ｆｏｏ ()|Doc."},
#endif
    {"CyrillicInAnyCase", "(defun ПРИВЕТ ()\n  \"Doc.\")", "привет",
     "f.lsp|(defun ПРИВЕТ ()|Doc."},
    {"CutAtFifteenLines",
     ";1\n;2\n;3\n;4\n;5\n;6\n;7\n;8\n;9\n;10\n;11\n;12\n;13\n;14\n;15\n(defun f ())", "f",
     "f.lsp|(defun f ())|;1|;2|;3|;4|;5|;6|;7|;8|;9|;10|;11|;12|…"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DefinitionNoteCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelmora
