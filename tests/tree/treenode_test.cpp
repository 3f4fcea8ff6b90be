#include "tree/treenode.h"

#include "support/showtree.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kelmora {
namespace {

using testing::ShowTreeText;

// A text long enough that a few thousand of them fill several of the tree's
// blocks of texts.
std::string LongText(int i) { return "function-" + std::to_string(i) + std::string(200, 'x'); }

// Every node's row is its place among its siblings, and the tree knows which
// roots have children.
void ExpectRowsRight(const TTree& tree) {
  for (int row = 0; row < tree.RootCount(); ++row) {
    const TTreeNode* root = tree.Root(row);
    ASSERT_EQ(root->Row(), row);
    ASSERT_EQ(tree.RootHasChildren(row), root->HasChildren()) << "root " << row;
    for (int i = 0; i < root->Count(); ++i)
      ASSERT_EQ(root->Child(i)->Row(), i);
  }
}

// Inside a batch update the roots that come and go leave the rows after them
// to be brought up to date when the batch ends: the tree is then the one the
// same changes make outside a batch, rows included. The roots deleted are
// found by their rows, also in the middle of the batch.
TEST(TTree, RowsChangedInABatchAreRightWhenItEnds) {
  uint64_t seed = 99;
  auto next = [&] { return seed = seed * 6364136223846793005ULL + 1442695040888963407ULL, size_t(seed >> 33); };
  for (int round = 0; round < 40; ++round) {
    TTree batched, plain;
    for (TTree* tree : {&batched, &plain})
      for (int i = 0; i < 60; ++i)
        tree->AddRoot("r" + std::to_string(i));
    batched.SortAll();
    plain.SortAll();
    batched.BeginUpdate();
    for (int step = 0; step < 30; ++step) {
      const size_t what = next() % 4;
      const std::string text = "n" + std::to_string(next() % 1000);
      const int count = plain.RootCount();
      if (what == 0 || count < 5) {
        batched.AddSorted(nullptr, text);
        plain.AddSorted(nullptr, text);
      } else if (what == 1) {
        const int row = int(next() % size_t(count));
        batched.AddSorted(batched.Root(row), text);
        plain.AddSorted(plain.Root(row), text);
      } else if (what == 2) {
        const int row = int(next() % size_t(count));
        batched.Delete(batched.Root(row));
        plain.Delete(plain.Root(row));
      } else {
        std::vector<TTreeNode*> inBatch, outside;
        for (int k = 0; k < 3; ++k) {
          const int row = int(next() % size_t(count));
          inBatch.push_back(batched.Root(row));
          outside.push_back(plain.Root(row));
        }
        batched.DeleteRoots(inBatch);
        plain.DeleteRoots(outside);
      }
    }
    batched.EndUpdate();
    ASSERT_EQ(ShowTreeText(batched), ShowTreeText(plain)) << "round " << round;
    ExpectRowsRight(batched);
    ExpectRowsRight(plain);
  }
}

// An observer, as a view is, that notes the row of the last node told as
// coming or going.
struct TRowsSeen : TTree::TObserver {
  int Row = -1;
  void BeforeInsert(TTreeNode*, int row) override { Row = row; }
  void AfterInsert() override {}
  void BeforeRemove(TTreeNode*, int row) override { Row = row; }
  void AfterRemove() override {}
  void BeforeReset() override {}
  void AfterReset() override {}
  void Changed(TTreeNode*) override {}
  void BeforeReorder() override {}
  void AfterReorder() override {}
  void BatchBegun() override {}
  void BatchEnded() override {}
};

// A view's tree does not renumber the roots after one that comes or goes:
// the row of each is found when asked, and whether a root has children is
// right at every moment, as the view asks it of every root.
TEST(TTree, RowsOfAnObservedTreeAreRightWhenAsked) {
  TRowsSeen quiet;
  uint64_t seed = 5;
  auto next = [&] { return seed = seed * 6364136223846793005ULL + 1442695040888963407ULL, size_t(seed >> 33); };
  for (int round = 0; round < 20; ++round) {
    TTree observed, plain;
    for (TTree* tree : {&observed, &plain}) {
      for (int i = 0; i < 60; ++i)
        tree->AddRoot("r" + std::to_string(i));
      tree->SortAll();
    }
    observed.SetObserver(&quiet);
    for (int step = 0; step < 40; ++step) {
      const size_t what = next() % 5;
      const std::string text = "n" + std::to_string(next() % 1000);
      const int count = plain.RootCount();
      const int row = int(next() % size_t(count));
      if (what == 0 || count < 5) {
        observed.AddSorted(nullptr, text);
        plain.AddSorted(nullptr, text);
      } else if (what == 1) {
        observed.AddSorted(observed.Root(row), text);
        plain.AddSorted(plain.Root(row), text);
      } else if (what == 2) {
        observed.Delete(observed.Root(row));
        plain.Delete(plain.Root(row));
      } else if (what == 3 && plain.Root(row)->HasChildren()) {
        observed.Delete(observed.Root(row)->Child(0));
        plain.Delete(plain.Root(row)->Child(0));
      } else {
        std::vector<TTreeNode*> gone, plainGone;
        for (int k = 0; k < 3; ++k) {
          const int at = int(next() % size_t(count));
          gone.push_back(observed.Root(at));
          plainGone.push_back(plain.Root(at));
        }
        observed.DeleteRoots(gone);
        plain.DeleteRoots(plainGone);
      }
      ASSERT_EQ(ShowTreeText(observed), ShowTreeText(plain)) << "round " << round << ", step " << step;
      for (int r = 0; r < observed.RootCount(); ++r)
        ASSERT_EQ(observed.RootHasChildren(r), observed.Root(r)->HasChildren()) << "root " << r;
      if (next() % 2) {
        for (int r = 0; r < observed.RootCount(); ++r)
          ASSERT_EQ(observed.RowOf(observed.Root(r)), r);
      }
    }
    observed.SetObserver(nullptr);
    ExpectRowsRight(observed);
  }
}

// A name that thousands of files define has thousands of children. In a
// view's tree, and inside a batch update, a child that comes or goes does not
// renumber those after it either: the view is told the right rows, a row is
// right when asked, and every row is right once the view or the batch is gone.
TEST(TTree, RowsOfALevelOfManyAreRightWhenAsked) {
  TRowsSeen rows;
  uint64_t seed = 3;
  auto next = [&] { return seed = seed * 6364136223846793005ULL + 1442695040888963407ULL, size_t(seed >> 33); };
  for (const bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "batch" : "view");
    TTree lazy, plain;
    for (const char* root : {"a", "b"}) {
      lazy.AddRoot(root);
      plain.AddRoot(root);
    }
    for (int i = 0; i < 200; ++i) {
      const int r = int(next() % 2);
      const std::string text = "c" + std::to_string(next() % 1000);
      lazy.AddChild(lazy.Root(r), text);
      plain.AddChild(plain.Root(r), text);
    }
    lazy.SortAll();
    plain.SortAll();
    if (batch)
      lazy.BeginUpdate();
    else
      lazy.SetObserver(&rows);
    for (int step = 0; step < 600; ++step) {
      const int r = int(next() % 2);
      TTreeNode* const root = lazy.Root(r);
      TTreeNode* const plainRoot = plain.Root(r);
      if (next() % 2 || plainRoot->Count() < 2) {
        const std::string text = "c" + std::to_string(next() % 1000);
        lazy.AddSorted(root, text);
        const int row = plain.AddSorted(plainRoot, text)->Row();
        if (!batch) {
          ASSERT_EQ(rows.Row, row) << "step " << step;
        }
      } else {
        const int row = int(next() % size_t(plainRoot->Count()));
        lazy.Delete(root->Child(row));
        plain.Delete(plainRoot->Child(row));
        if (!batch) {
          ASSERT_EQ(rows.Row, row) << "step " << step;
        }
      }
      if (next() % 4 == 0) {
        const int row = int(next() % size_t(root->Count()));
        ASSERT_EQ(lazy.RowOf(root->Child(row)), row) << "step " << step;
      }
    }
    ASSERT_EQ(ShowTreeText(lazy), ShowTreeText(plain));
    if (batch)
      lazy.EndUpdate();
    else
      lazy.SetObserver(nullptr);
    ExpectRowsRight(lazy);
  }
}

// A live session deletes and adds nodes again and again. The tree then packs
// its texts anew: every node left must still show its own text, and new nodes
// take the places of deleted ones without disturbing the others.
TEST(TTree, NodesAndTextsStayRightThroughDeletionsAndReuse) {
  TTree tree;
  auto record = std::make_shared<TFileFuncList>("/d/a.lsp");
  for (int i = 0; i < 6000; ++i) {
    TTreeNode* root = tree.AddRoot(LongText(i), i % 4 ? record : nullptr);
    if (i % 2 == 0)
      tree.AddChild(root, "a.lsp", record)->IsFileName = true;
  }
  for (int i = tree.RootCount() - 1; i >= 0; --i)  // deletes 5,600 roots: well over a megabyte of text
    if (i % 15 != 0)
      tree.Delete(tree.Root(i));
  ASSERT_EQ(tree.RootCount(), 400);
  for (int i = 0; i < 100; ++i)
    tree.AddRoot("added-" + std::to_string(i));
  ASSERT_EQ(tree.RootCount(), 500);
  EXPECT_EQ(tree.NodeCount(), 500 + 200);  // roots 0, 30, 60, ... have their file
  for (int row = 0; row < 400; ++row) {
    const int i = row * 15;
    const TTreeNode* root = tree.Root(row);
    EXPECT_EQ(root->Text, LongText(i));
    EXPECT_EQ(root->Row(), row);
    EXPECT_EQ(root->Record, i % 4 ? record : nullptr);
    EXPECT_EQ(root->Count(), i % 2 == 0 ? 1 : 0);
    if (root->HasChildren()) {
      EXPECT_EQ(root->Child(0)->Text, "a.lsp");
      EXPECT_TRUE(root->Child(0)->IsFileName);
      EXPECT_EQ(root->Child(0)->Parent(), root);
    }
  }
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(tree.Root(400 + i)->Text, "added-" + std::to_string(i));
}

// A file's name stands under every name it defines with one copy of its
// bytes. Deleting the node that first kept them, and packing the texts after
// many deletions, leaves every node that shares them showing the name.
TEST(TTree, SharedFileNamesStayRightThroughDeletionsAndPacking) {
  TTree tree;
  std::vector<std::shared_ptr<TFileFuncList>> records;
  const auto fileName = [](int f) { return "folder/" + LongText(f) + ".lsp"; };
  for (int f = 0; f < 3000; ++f) {
    records.push_back(std::make_shared<TFileFuncList>("/d/" + fileName(f)));
    TTreeNode* first = tree.AddRoot("first-" + std::to_string(f));
    TTreeNode* kept = tree.AddChildInOrder(first, fileName(f), records.back());
    kept->IsFileName = true;
    for (const char* name : {"second-", "third-"}) {
      TTreeNode* root = tree.AddRoot(name + std::to_string(f));
      TTreeNode* shared = tree.AddChildSharingText(root, *kept, records.back(), f % 2 == 0);
      shared->IsFileName = true;
    }
  }
  // The roots "first-" go with the nodes that kept the names, then most of
  // the rest: several megabytes of texts that no node shows any more.
  for (int row = tree.RootCount() - 1; row >= 0; --row)
    if (row % 3 == 0 || row % 7 != 1)
      tree.Delete(tree.Root(row));
  ASSERT_GT(tree.RootCount(), 0);
  for (int i = 0; i < 50; ++i)
    tree.AddChild(tree.Root(i % tree.RootCount()), "added-" + std::to_string(i));
  for (int row = 0; row < tree.RootCount(); ++row) {
    const TTreeNode* root = tree.Root(row);
    const std::string text = root->Text.str();
    const int f = std::stoi(text.substr(text.find('-') + 1));
    ASSERT_TRUE(text.starts_with("second-") || text.starts_with("third-")) << text;
    ASSERT_GE(root->Count(), 1);
    EXPECT_EQ(root->Child(0)->Text, fileName(f));
    EXPECT_EQ(root->Child(0)->Record, records[size_t(f)]);
    EXPECT_TRUE(root->Child(0)->IsFileName);
    for (int i = 1; i < root->Count(); ++i)
      EXPECT_TRUE(root->Child(i)->Text.str().starts_with("added-"));
  }
}

// An edit gives a node a text of any length; the tree sorts it again.
TEST(TTree, AnEditedTextIsShownAndSorted) {
  TTree tree;
  tree.AddRoot("b");
  tree.AddRoot("c");
  tree.SortAll();
  ASSERT_TRUE(tree.Sorted());
  tree.SetText(tree.Root(1), std::string(1000, 'a'));
  tree.SetText(tree.Root(0), "");
  EXPECT_FALSE(tree.Sorted());
  tree.SortAll();
  EXPECT_EQ(ShowTreeText(tree), "[] " + std::string(1000, 'a') + "[]");
}

// A level whose children were all added in order is left as it is; a level
// that had a child added otherwise, or a child's text edited, is sorted, and
// so is every level deeper down.
TEST(TTree, OnlyLevelsAddedInOrderAreLeftAsTheyAre) {
  TTree tree;
  TTreeNode* inOrder = tree.AddRoot("in order");
  tree.AddChildInOrder(inOrder, "a");
  tree.AddChildInOrder(inOrder, "b");
  TTreeNode* appended = tree.AddRoot("appended");
  tree.AddChildInOrder(appended, "a");
  tree.AddChildInOrder(appended, "c");
  tree.AddChild(appended, "b");
  TTreeNode* deep = tree.AddRoot("deep");
  TTreeNode* middle = tree.AddChildInOrder(deep, "middle");
  tree.AddChild(middle, "z");
  tree.AddChild(middle, "y");
  tree.SortAll();
  EXPECT_EQ(ShowTreeText(tree), "appended[]{a[],b[],c[]} deep[]{middle[]{y[],z[]}} in order[]{a[],b[]}");
  EXPECT_EQ(middle->Child(1)->Row(), 1);

  tree.SetText(inOrder->Child(0), "c");
  tree.AddChildInOrder(appended, "d");
  tree.SortAll();
  EXPECT_EQ(ShowTreeText(tree), "appended[]{a[],b[],c[],d[]} deep[]{middle[]{y[],z[]}} in order[]{b[],c[]}");
  EXPECT_EQ(inOrder->Child(1)->Row(), 1);
}

// Copies and exchanges carry the texts with the nodes: what one tree does
// afterwards never shows in the other.
TEST(TTree, CopiesAndExchangesKeepTheirOwnTexts) {
  TTree tree;
  TTreeNode* root = tree.AddRoot(LongText(1));
  tree.AddChild(root, "f.lsp")->IsFileName = true;
  tree.AddRoot("short");
  const std::string shown = ShowTreeText(tree);
  std::unique_ptr<TTree> copy = tree.Copy();
  TTree other;
  other.Swap(tree);
  tree.AddRoot("new");
  other.Delete(other.Root(1));
  other.SetText(other.Root(0), "edited");
  EXPECT_EQ(ShowTreeText(*copy), shown);
  EXPECT_TRUE(copy->Root(0)->Child(0)->IsFileName);
  EXPECT_EQ(ShowTreeText(other), "edited[]{f.lsp[]}");
  EXPECT_EQ(ShowTreeText(tree), "new[]");
  other.Clear();
  EXPECT_EQ(ShowTreeText(*copy), shown);
}

}  // namespace
}  // namespace kelmora
