#include "tree/buildtree.h"

#include "platform/textcompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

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
    // A list sorted by path ignoring case may hold file names out of the
    // tree's order, which tells case apart; from there on the levels are sorted.
    {"file names out of the tree's order",
     {{"/d/B.lsp", {"f"}}, {"/d/b.lsp", {"f"}}},
     "f[]{b.lsp[b.lsp],B.lsp[B.lsp]}",
     "b.lsp[b.lsp]{f[b.lsp]} B.lsp[B.lsp]{f[B.lsp]}"},
    {"file names leaving the tree's order part way",
     {{"/d/a.lsp", {"f"}}, {"/d/c.lsp", {"f", "g"}}, {"/d/b.lsp", {"g", "f"}}},
     "f[]{a.lsp[a.lsp],b.lsp[b.lsp],c.lsp[c.lsp]} g[]{b.lsp[b.lsp],c.lsp[c.lsp]}",
     "a.lsp[a.lsp]{f[a.lsp]} b.lsp[b.lsp]{f[b.lsp],g[b.lsp]} c.lsp[c.lsp]{f[c.lsp],g[c.lsp]}"},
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

// The views of a large list, with thousands of roots and names that differ
// only in case, built one name at a time by the plain rules: group by
// CompareTextCI under the first spelling, sort each level stably by CompareStrCS.
std::string PlainView(const std::vector<std::pair<std::string, TNameList>>& files, bool byFunctions) {
  struct TNode {
    std::string Text, File;
    std::vector<TNode> Children;
  };
  const auto fileName = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
  std::vector<TNode> roots;
  std::map<TSortKey, size_t> rootOf;
  for (const auto& [path, names] : files) {
    if (!byFunctions)
      roots.push_back({fileName(path), fileName(path), {}});
    for (const std::string_view name : names) {
      if (!byFunctions) {
        roots.back().Children.push_back({std::string(name), fileName(path), {}});
        continue;
      }
      const auto [it, added] = rootOf.try_emplace(SortKeyCI(name), roots.size());
      if (added)
        roots.push_back({std::string(name), fileName(path), {}});
      else
        roots[it->second].Children.push_back({fileName(path), fileName(path), {}});
    }
  }
  const auto sortLevel = [](std::vector<TNode>& level) {
    std::stable_sort(level.begin(), level.end(),
                     [](const TNode& a, const TNode& b) { return CompareStrCS(a.Text, b.Text) < 0; });
  };
  std::string out;
  sortLevel(roots);
  for (TNode& root : roots) {
    if (byFunctions && !root.Children.empty()) {
      // The first definition becomes a child too, and the root carries no file.
      root.Children.insert(root.Children.begin(), {root.File, root.File, {}});
      root.File.clear();
    }
    sortLevel(root.Children);
    out += (out.empty() ? "" : " ") + root.Text + "[" + root.File + "]";
    for (size_t i = 0; i < root.Children.size(); ++i)
      out += (i ? "," : "{") + root.Children[i].Text + "[" + root.Children[i].File + "]";
    out += root.Children.empty() ? "" : "}";
  }
  return out;
}

TEST(FillViewTree, LargeListsGetTheViewsOfThePlainRules) {
  // 6,000 files of three names each, from a few letters in both cases and a
  // Cyrillic one: thousands of roots, and names equal but for case across files.
  std::vector<std::pair<std::string, TNameList>> files;
  uint64_t state = 20261215;
  const auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return size_t(state >> 33);
  };
  const std::string_view letters[] = {"a", "A", "b", "B", "-", "\xd1\x91", "\xd0\x81", "c"};
  for (int f = 0; f < 6000; ++f) {
    TNameList names;
    for (int n = 0; n < 3; ++n) {
      std::string name;
      for (size_t length = 1 + next() % 6; length > 0; --length)
        name += letters[next() % std::size(letters)];
      names.push_back(name);
    }
    files.push_back({"/d/f" + std::to_string(next() % 100000) + ".lsp", std::move(names)});
  }
  // Half the files' names come with their key hashes, as a scan of the window
  // gives them; files that were read again since come without.
  auto hashed = files;
  for (size_t i = 0; i < hashed.size(); i += 2)
    AddKeyHashesCI(hashed[i].second);
  const TFileList list = MakeList(hashed);
  for (const bool byFunctions : {true, false}) {
    TTree tree;
    FillViewTree(tree, list, byFunctions);
    tree.SortAll();
    ASSERT_GE(tree.RootCount(), 4096);
    EXPECT_EQ(ShowTreeText(tree), PlainView(files, byFunctions)) << (byFunctions ? "by functions" : "by files");
    for (int i = 0; i < tree.RootCount(); ++i) {
      ASSERT_EQ(tree.Root(i)->Row(), i);
      for (int c = 0; c < tree.Root(i)->Count(); ++c)
        ASSERT_EQ(tree.Root(i)->Child(c)->Row(), c);
    }
  }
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
