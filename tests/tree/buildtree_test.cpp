#include "tree/buildtree.h"

#include <gtest/gtest.h>

#include "support/showtree.h"

namespace kelmora {
namespace {

using testing::ShowTreeText;

// A file list made in memory: each file with its names, in list order.
TFileList MakeList(std::vector<std::pair<std::string, TNameList>> files) {
  TFileList list;
  for (auto& [path, names] : files)
    list.AddScannedFile(path, {true, 0, std::move(names), std::nullopt});
  return list;
}

// The tree as text: "root[file]{child[file],...}" per root, roots joined by " ".

std::string Build(const TFileList& list, bool byFunctions) {
  TTree tree;
  FillViewTree(tree, list, byFunctions);
  tree.SortAll();
  return ShowTreeText(tree);
}

struct ViewCase {
  const char* what;
  std::vector<std::pair<std::string, TNameList>> files;
  std::string byFunctions;
  std::string byFiles;
};

void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.what; }

class Views : public ::testing::TestWithParam<ViewCase> {};

TEST_P(Views, HaveTheirShapes) {
  const ViewCase& c = GetParam();
  const TFileList list = MakeList(c.files);
  EXPECT_EQ(Build(list, true), c.byFunctions) << c.what;
  EXPECT_EQ(Build(list, false), c.byFiles) << c.what;
}

const ViewCase kViews[] = {
    {"grouping ignores case, first spelling wins",
     {{"/d/a.lsp", {"foo"}}, {"/d/b.lsp", {"FOO"}}},
     "foo[]{a.lsp[a.lsp],b.lsp[b.lsp]}",
     "a.lsp[a.lsp]{foo[a.lsp]} b.lsp[b.lsp]{FOO[b.lsp]}"},
    {"a name twice in one file",
     {{"/d/a.lsp", {"dup", "dup"}}},
     "dup[]{a.lsp[a.lsp],a.lsp[a.lsp]}",
     "a.lsp[a.lsp]{dup[a.lsp],dup[a.lsp]}"},
    {"a name defined once", {{"/d/a.lsp", {"one"}}}, "one[a.lsp]", "a.lsp[a.lsp]{one[a.lsp]}"},
    {"a file without definitions", {{"/d/a.lsp", {}}}, "", "a.lsp[a.lsp]"},
    {"an empty list", {}, "", ""},
    {"every level sorted", {{"/d/z.lsp", {"b", "a"}}, {"/d/y.lsp", {"b"}}},
     "a[z.lsp] b[]{y.lsp[y.lsp],z.lsp[z.lsp]}",
     "y.lsp[y.lsp]{b[y.lsp]} z.lsp[z.lsp]{a[z.lsp],b[z.lsp]}"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Views, ::testing::ValuesIn(kViews));

TEST(FillViewTree, RootsStayApartWhenTheyDifferOnlyInCaseAcrossSpellings) {
  // "x" and "X" group; "xy" stands alone. The sort tells cases apart but keeps all.
  const TFileList list = MakeList({{"/d/a.lsp", {"X", "xy"}}, {"/d/b.lsp", {"x"}}});
  TTree tree;
  FillViewTree(tree, list, true);
  tree.SortAll();
  ASSERT_EQ(tree.RootCount(), 2);
  EXPECT_EQ(tree.NodeCount(), 4);
  EXPECT_EQ(ShowTreeText(tree), "X[]{a.lsp[a.lsp],b.lsp[b.lsp]} xy[a.lsp]");
}

TEST(TTree, CopyHoldsEveryNodeWithItsRecordAndSwapExchangesTrees) {
  const TFileList list = MakeList({{"/d/a.lsp", {"f", "g"}}, {"/d/b.lsp", {"f"}}});
  TTree shown;
  FillViewTree(shown, list, true);
  const auto copy = shown.Copy();
  EXPECT_EQ(ShowTreeText(*copy), ShowTreeText(shown));
  EXPECT_EQ(copy->Root(0)->Child(0)->Record, list.Record(0));
  EXPECT_EQ(copy->Root(0)->Child(0)->Parent(), copy->Root(0));
  TTree other;
  other.Swap(shown);
  EXPECT_EQ(shown.RootCount(), 0);
  EXPECT_EQ(ShowTreeText(other), ShowTreeText(*copy));
  EXPECT_EQ(other.NodeCount(), 4);
}

TEST(TTree, DeletingANodeKeepsRowsAndCountsRight) {
  TTree tree;
  TTreeNode* a = tree.AddRoot("a");
  tree.AddChild(a, "a1");
  tree.AddRoot("b");
  TTreeNode* c = tree.AddRoot("c");
  tree.Delete(a);
  EXPECT_EQ(tree.NodeCount(), 2);
  EXPECT_EQ(c->Row(), 1);
  EXPECT_EQ(tree.Root(1), c);
}

}  // namespace
}  // namespace kelmora
