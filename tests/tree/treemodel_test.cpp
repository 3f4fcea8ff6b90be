#include "tree/treemodel.h"

#include "tree/buildtree.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <random>

namespace kelmora {
namespace {

TFileList SomeFiles() {
  TFileList list;
  list.AddScannedFile("/d/a.lsp", {true, 0, {"f", "g", "f"}, std::nullopt});
  list.AddScannedFile("/d/b.lsp", {true, 0, {"F", "h"}, std::nullopt});
  return list;
}

// Every change of the tree keeps the model consistent (the tester aborts otherwise).
TEST(TTreeModel, StaysConsistentThroughEveryKindOfChange) {
  const TFileList list = SomeFiles();
  TTree tree;
  TTreeModel model(tree);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

  FillViewTree(tree, list, true);
  tree.SortAll();
  EXPECT_EQ(model.rowCount(), 3);
  TTreeNode* f = tree.Root(0);
  EXPECT_EQ(model.rowCount(model.IndexOf(f)), 3);
  EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("f"));
  EXPECT_EQ(model.data(model.IndexOf(f->Child(0)), kRecordRole).value<TFileRecord>(), list.Record(0));

  tree.AddChild(tree.Root(1), "x", list.Record(1));
  tree.Delete(f->Child(1));
  tree.Delete(tree.Root(2));
  EXPECT_TRUE(model.setData(model.index(0, 0), QStringLiteral("renamed")));
  EXPECT_EQ(tree.Root(0)->Text, "renamed");

  TTree other;
  FillViewTree(other, list, false);
  tree.Swap(other);
  EXPECT_EQ(model.rowCount(), 2);
  tree.Clear();
  EXPECT_EQ(model.rowCount(), 0);
}

// The model tells whether a root has children without looking at the root:
// that answer, and the flag that says a node has none, must follow every
// kind of change, in the tree and in copies.
TEST(TTreeModel, TellsWhichRootsHaveChildrenThroughRandomChanges) {
  TTree tree;
  TTreeModel model(tree);
  std::mt19937 random(20261215);
  // The tree keeps its one model throughout, so that every change is told to
  // it; a copy gets a model of its own.
  const auto check = [](const TTreeModel& m, const TTree& t, const char* step) {
    for (int r = 0; r < t.RootCount(); ++r) {
      const QModelIndex index = m.index(r, 0);
      ASSERT_EQ(m.Node(index), t.Root(r)) << step;
      ASSERT_EQ(m.hasChildren(index), t.Root(r)->HasChildren()) << step << ", root " << r;
      ASSERT_EQ(m.hasChildren(m.IndexOf(t.Root(r))), t.Root(r)->HasChildren()) << step;
      // A view asks no more of a node that says it never has children, and
      // cannot open it: the flag must go the moment a child comes.
      ASSERT_EQ(bool(m.flags(index) & Qt::ItemNeverHasChildren), !t.Root(r)->HasChildren()) << step << ", root " << r;
      if (t.Root(r)->HasChildren()) {
        ASSERT_TRUE(m.flags(m.index(0, 0, index)) & Qt::ItemNeverHasChildren) << step;
      }
    }
  };
  for (int step = 0; step < 3000; ++step) {
    const int roots = tree.RootCount();
    const std::string text(1, char('a' + random() % 26));
    switch (random() % 8) {
      case 0:
        tree.AddRoot(text);
        break;
      case 1:
        tree.AddSorted(nullptr, text);
        break;
      case 2:
      case 3:
        if (roots)
          tree.AddChild(tree.Root(int(random() % roots)), text);
        break;
      case 4:
        if (roots) {
          TTreeNode* root = tree.Root(int(random() % roots));
          tree.Delete(root->HasChildren() && random() % 2 ? root->Child(int(random() % root->Count())) : root);
        }
        break;
      case 5:
        tree.SortAll();
        break;
      case 6: {
        const std::unique_ptr<TTree> copy = tree.Copy();
        check(TTreeModel(*copy), *copy, "copy");
        if (random() % 4 == 0) {
          TTree other;
          other.Swap(tree);
          check(TTreeModel(other), other, "swapped away");
          tree.Swap(other);
        }
        break;
      }
      case 7:
        if (random() % 20 == 0)
          tree.Clear();
        break;
    }
    check(model, tree, "tree");
    if (::testing::Test::HasFatalFailure())
      return;
  }
}

TEST(TTreeModel, ShowsNothingDuringABatchAndEverythingAfterIt) {
  const TFileList list = SomeFiles();
  TTree tree;
  TTreeModel model(tree);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

  tree.BeginUpdate();
  tree.BeginUpdate();  // batches nest
  FillViewTree(tree, list, false);
  EXPECT_EQ(model.rowCount(), 0);
  tree.EndUpdate();
  EXPECT_EQ(model.rowCount(), 0) << "only the outermost batch shows the tree";
  tree.SortAll();
  tree.EndUpdate();
  EXPECT_EQ(model.rowCount(), 2);
  EXPECT_EQ(inserted.count(), 0) << "no single insertions are told during a batch";
  EXPECT_EQ(reset.count(), 2);
}

// A busy state that is abandoned before it changes anything (the user cancels
// the save question) must leave the view its selection and expanded nodes.
TEST(TTreeModel, ABatchThatChangesNothingIsNotSeen) {
  const TFileList list = SomeFiles();
  TTree tree;
  FillViewTree(tree, list, false);
  tree.SortAll();
  TTreeModel model(tree);
  QPersistentModelIndex held = model.index(1, 0);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

  tree.BeginUpdate();
  EXPECT_EQ(model.rowCount(), 2);
  tree.SortAll();  // already sorted: no change
  tree.EndUpdate();
  EXPECT_EQ(reset.count(), 0);
  EXPECT_TRUE(held.isValid());

  tree.BeginUpdate();
  tree.Delete(tree.Root(0));
  EXPECT_EQ(model.rowCount(), 0) << "the first change of a batch hides the tree";
  tree.EndUpdate();
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_EQ(reset.count(), 2);
}

}  // namespace
}  // namespace kelmora
