#include "workers/funccount.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

TEST(FuncCount, CountsEveryDefinitionAndTheCommands) {
  testing::TempDir dir;
  dir.Write("a.lsp", "(defun c:foo ()\r\n(defun C:BAR ()\r\n(defun cfoo ()");
  dir.Write("b.lsp", "(defun util ()\r\n(defun util ()\r\n(defun C: ()\r\n(defun x C: ()");
  TFileList list;
  FillFileList(list, dir.Path());
  const TFuncCounts counts = CountFunctions(SnapshotNames(list));
  EXPECT_EQ(counts, (TFuncCounts{7, 3}));
  EXPECT_EQ(FormatCounts(counts), QStringLiteral("Функций:  7 . Из них команд:  3"));
}

TEST(FuncCount, EmptyListGivesZeros) {
  EXPECT_EQ(FormatCounts(CountFunctions({})), QStringLiteral("Функций:  0 . Из них команд:  0"));
}

TEST(FuncCount, SnapshotIsNotChangedByALaterReRead) {
  TFileFuncList record;
  record.SetNames({"c:a", "b"});
  const TNamesSnapshot snapshot = {record.NamesSnapshot()};
  record.SetNames({"c:x", "c:y", "c:z"});
  EXPECT_EQ(CountFunctions(snapshot), (TFuncCounts{2, 1}));
}

}  // namespace
}  // namespace kelmora
