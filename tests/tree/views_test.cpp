#include "tree/views.h"

#include "tree/buildtree.h"

#include <gtest/gtest.h>

#include "support/showtree.h"

namespace kelmora {
namespace {

using testing::ShowTreeText;

TFileList TwoFiles() {
  TFileList list;
  list.AddScannedFile("/d/a.lsp", {true, 0, {"foo", "bar"}, std::nullopt});
  list.AddScannedFile("/d/b.lsp", {true, 0, {"baz"}, std::nullopt});
  return list;
}

struct Shown {
  std::string tree;
  std::string saved;  // "-" for none
  bool byFunctions;
  friend bool operator==(const Shown&, const Shown&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Shown& s) {
    return os << "{" << s.tree << " | " << s.saved << " | " << s.byFunctions << "}";
  }
};

Shown Look(const TViews& views) {
  return {ShowTreeText(*views.FTree), views.FOtherView ? ShowTreeText(*views.FOtherView) : "-",
          views.FByFunctions};
}

class ViewsSwitch : public ::testing::Test {
 protected:
  ViewsSwitch() {
    FillViewTree(*views.FTree, list, true);
    views.FTree->SortAll();
  }
  void Build(TTree& shown) {
    FillViewTree(shown, list, views.FByFunctions);
    shown.SortAll();
  }
  TFileList list = TwoFiles();
  TViews views;
  const std::string byFunctions = "bar[a.lsp] baz[b.lsp] foo[a.lsp]";
  const std::string byFiles = "a.lsp[a.lsp]{bar[a.lsp],foo[a.lsp]} b.lsp[b.lsp]{baz[b.lsp]}";
};

TEST_F(ViewsSwitch, BuildsOnceThenExchanges) {
  int asked = 0;
  auto leave = [&] { return ++asked, true; };
  auto build = [&](TTree& t) { Build(t); };
  EXPECT_TRUE(views.Switch(false, leave, build));
  EXPECT_EQ(Look(views), (Shown{byFiles, byFunctions, false}));
  EXPECT_TRUE(views.Switch(true, leave, build));
  EXPECT_EQ(Look(views), (Shown{byFunctions, byFiles, true}));
  EXPECT_FALSE(views.Switch(true, leave, build)) << "the view shown already";
  EXPECT_EQ(asked, 1) << "only the switch that builds asks";
}

// The window keeps a view widget on each of the two trees: a switch only
// exchanges which tree is shown, so every node stays in the tree it was made
// in, and nothing a widget lays out goes stale.
TEST_F(ViewsSwitch, ExchangesTreesWithoutMovingNodes) {
  auto build = [&](TTree& t) { Build(t); };
  const TTree* byFunctionsTree = views.FTree;
  const TTreeNode* bar = views.FTree->Root(0);
  ASSERT_TRUE(views.Switch(false, [] { return true; }, build));
  EXPECT_NE(views.FTree, byFunctionsTree);
  EXPECT_EQ(views.FOtherView, byFunctionsTree);
  const TTree* byFilesTree = views.FTree;
  const TTreeNode* aLsp = views.FTree->Root(0);
  ASSERT_TRUE(views.Switch(true, [] { return true; }, build));
  EXPECT_EQ(views.FTree, byFunctionsTree);
  EXPECT_EQ(views.FTree->Root(0), bar);
  EXPECT_EQ(views.FOtherView->Root(0), aLsp);
  EXPECT_TRUE(views.FTree == &views.Tree(0) || views.FTree == &views.Tree(1));
  EXPECT_NE(&views.Tree(0), &views.Tree(1));

  // Dropping the saved view hands its nodes over and leaves its tree empty,
  // ready for the next first switch.
  const std::unique_ptr<TTree> dropped = views.DropOtherView();
  EXPECT_EQ(ShowTreeText(*dropped), byFiles);
  EXPECT_EQ(Look(views), (Shown{byFunctions, "-", true}));
  EXPECT_EQ(byFilesTree->NodeCount(), 0);
  ASSERT_TRUE(views.Switch(false, [] { return true; }, build));
  EXPECT_EQ(Look(views), (Shown{byFiles, byFunctions, false}));
  EXPECT_EQ(views.FTree, byFilesTree);
}

// A switch the user cancels, or whose save fails, changes nothing at all: a
// watcher patching the shown tree must keep applying that tree's own rules.
TEST_F(ViewsSwitch, IsAllOrNothing) {
  const Shown before = Look(views);
  bool built = false;
  auto build = [&](TTree& t) { built = true, Build(t); };

  EXPECT_FALSE(views.Switch(false, [] { return false; }, build));
  EXPECT_EQ(Look(views), before);

  EXPECT_THROW(views.Switch(false, []() -> bool { throw std::runtime_error("save failed"); }, build),
               std::runtime_error);
  EXPECT_EQ(Look(views), before);
  EXPECT_FALSE(built);

  EXPECT_THROW(views.Switch(false, [] { return true; },
                            [&](TTree& t) {
                              Build(t);
                              throw std::bad_alloc();
                            }),
               std::bad_alloc);
  EXPECT_EQ(Look(views), before);

  EXPECT_TRUE(views.Switch(false, [] { return true; }, build));
  EXPECT_EQ(Look(views), (Shown{byFiles, byFunctions, false}));
}

TEST_F(ViewsSwitch, WithAnEmptyTreeOnlyChangesTheMode) {
  views.FTree->Clear();
  EXPECT_TRUE(views.Switch(false, [] { return false; }, [](TTree&) { FAIL() << "nothing to build"; }));
  EXPECT_EQ(Look(views), (Shown{"", "-", false}));
}

// Changes of the files reach the shown tree and the saved one, each by the
// rules of its own view: after each, both are what a build of the list gives.
TEST_F(ViewsSwitch, ChangesOfTheFilesReachTheSavedTree) {
  auto build = [&](TTree& t) { Build(t); };
  const auto built = [&](bool byFunctions) {
    TTree tree;
    FillViewTree(tree, list, byFunctions);
    tree.SortAll();
    return ShowTreeText(tree);
  };
  const auto expected = [&] { return Shown{built(false), built(true), false}; };
  ASSERT_TRUE(views.Switch(false, [] { return true; }, build));

  const TFileRecord a = list.Record(0);
  const auto before = a->NamesSnapshot();
  a->SetNames({"foo", "baz", "fresh"});
  views.PatchFile(a, *before);
  EXPECT_EQ(Look(views), expected());

  const TFileRecord c = list.NewRecord("/d/c.lsp");
  c->SetNames({"fresh", "c:go"});
  list.Insert(c);
  views.AddFile(c);
  EXPECT_EQ(Look(views), expected());

  const TFileRecord b = list.Record(1);
  ASSERT_TRUE(list.Remove(b));
  views.RemoveFile(b);
  EXPECT_EQ(Look(views), expected());
  EXPECT_EQ(Look(views).saved, "baz[a.lsp] c:go[c.lsp] foo[a.lsp] fresh[]{a.lsp[a.lsp],c.lsp[c.lsp]}");

  ASSERT_TRUE(views.Switch(true, [] { return true; }, build));
  EXPECT_EQ(Look(views), (Shown{built(true), built(false), true}));
}

// Before the first switch there is no saved tree: only the shown one follows.
TEST_F(ViewsSwitch, WithoutASavedTreeTheShownOneFollows) {
  const TFileRecord c = list.NewRecord("/d/c.lsp");
  c->SetNames({"foo"});
  list.Insert(c);
  views.AddFile(c);
  EXPECT_EQ(Look(views), (Shown{"bar[a.lsp] baz[b.lsp] foo[]{a.lsp[a.lsp],c.lsp[c.lsp]}", "-", true}));
  views.RemoveFile(list.Record(0));
  EXPECT_EQ(Look(views), (Shown{"baz[b.lsp] foo[c.lsp]", "-", true}));
}

}  // namespace
}  // namespace kelmora
