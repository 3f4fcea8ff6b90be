#include "workers/definitiontips.h"

#include "source/encoding.h"
#include "source/scanner.h"
#include "source/sourcetext.h"

#include "support/tempdir.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace kelmora {
namespace {

using testing::TempDir;

// Asks until the tip is there, as the window does on each Ready.
std::optional<QString> AskAndWait(TDefinitionTips& tips, const TFileRecord& record, const QString& name) {
  QSignalSpy ready(&tips, &TDefinitionTips::Ready);
  if (auto tip = tips.Tip(record, name))
    return tip;
  if (!ready.wait(5000))
    return std::nullopt;
  return tips.Tip(record, name);
}

TEST(DefinitionTips, ReadOnDemandThenKept) {
  TempDir dir;
  auto record = std::make_shared<TFileFuncList>(dir.Write("a.lsp", "; adds\r\n(defun add (a b)\r\n  (+ a b))\r\n"));
  TDefinitionTips tips;
  EXPECT_FALSE(tips.Tip(record, "add"));  // not read yet
  EXPECT_EQ(AskAndWait(tips, record, "add"), QStringLiteral("a.lsp\n(defun add (a b)\n; adds"));
  // Kept: a changed file shows the old tip until the tips are told.
  dir.Write("a.lsp", "; sums\r\n(defun add (a b)\r\n  (+ a b))\r\n");
  EXPECT_EQ(tips.Tip(record, "ADD"), QStringLiteral("a.lsp\n(defun add (a b)\n; adds"));
  tips.Forget(record);
  EXPECT_EQ(AskAndWait(tips, record, "add"), QStringLiteral("a.lsp\n(defun add (a b)\n; sums"));
}

// The tip is asked for by the name the scanner found, which must be the name
// the tip's reading finds after "(defun".
TEST(DefinitionTips, ShowsTheDefinitionOfTheNameTheScannerFound) {
  TempDir dir;
  auto record = std::make_shared<TFileFuncList>(
      dir.Write("a.lsp", "(defun LM:acdoc nil\r\n  \"The active document.\"\r\n  (vla-get-activedocument))\r\n"));
  ReadFileFunctions(*record);
  ASSERT_EQ(record->Names(), TNameList{"LM:acdoc"});
  TDefinitionTips tips;
  EXPECT_EQ(AskAndWait(tips, record, NameToQString(record->Names()[0])),
            QStringLiteral("a.lsp\n(defun LM:acdoc nil\nThe active document."));
}

TEST(DefinitionTips, ClearDropsEverythingAndReadsStillRunning) {
  TempDir dir;
  auto record = std::make_shared<TFileFuncList>(dir.Write("a.lsp", "; one\r\n(defun f ())\r\n"));
  TDefinitionTips tips;
  QSignalSpy ready(&tips, &TDefinitionTips::Ready);
  EXPECT_FALSE(tips.Tip(record, "f"));
  tips.Clear();  // the read started above is dropped when it ends
  dir.Write("a.lsp", "; two\r\n(defun f ())\r\n");
  EXPECT_EQ(AskAndWait(tips, record, "f"), QStringLiteral("a.lsp\n(defun f ())\n; two"));
}

// No more is read for a tip than the editor would take.
TEST(DefinitionTips, AFileLargerThanTheEditorTakesSaysSo) {
  TempDir dir;
  auto longLine = std::make_shared<TFileFuncList>(
      dir.Write("line.lsp", "(defun f ())\r\n" + std::string(kMaxEditorLine + 1, 'x')));
  auto huge = std::make_shared<TFileFuncList>(dir.Write("huge.lsp", "(defun f ())\r\n"));
  std::filesystem::resize_file(huge->FileName, kMaxEditorBytes + 1);
  TDefinitionTips tips;
  EXPECT_EQ(AskAndWait(tips, longLine, "f"), QStringLiteral("line.lsp\nСлишком большой файл"));
  EXPECT_EQ(AskAndWait(tips, huge, "f"), QStringLiteral("huge.lsp\nСлишком большой файл"));
}

TEST(DefinitionTips, AFileThatCannotBeReadGivesItsNameAlone) {
  TempDir dir;
  auto record = std::make_shared<TFileFuncList>(dir.Path() + testing::kSep + "gone.lsp");
  TDefinitionTips tips;
  EXPECT_EQ(AskAndWait(tips, record, "f"), QStringLiteral("gone.lsp"));
}

}  // namespace
}  // namespace kelmora
