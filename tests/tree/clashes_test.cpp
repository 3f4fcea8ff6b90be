#include "tree/clashes.h"

#include "tree/buildtree.h"
#include "tree/liveupdate.h"
#include "workers/funccount.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kelmora {
namespace {

TFileList MakeList(std::vector<std::pair<std::string, TNameList>> files) {
  TFileList list;
  for (auto& [path, names] : files)
    list.AddScannedFile(path, {true, 0, std::move(names), std::nullopt, {}});
  return list;
}

// The marks of the roots, in tree order: "name" unmarked, "name!" a clash of
// names, "name!!" a clash of commands.
std::string Marks(const TTree& tree) {
  std::string out;
  for (int i = 0; i < tree.RootCount(); ++i) {
    const TClash clash = ClashOf(*tree.Root(i));
    out += i ? " " : "";
    out += tree.Root(i)->Text;
    out += clash == TClash::Command ? "!!" : clash == TClash::Name ? "!" : "";
    for (int c = 0; c < tree.Root(i)->Count(); ++c)
      EXPECT_EQ(ClashOf(*tree.Root(i)->Child(c)), TClash::None) << "only roots are marked";
  }
  return out;
}

struct ClashCase {
  const char* What;
  std::vector<std::pair<std::string, TNameList>> Files;
  std::string ByFunctions;
  long long Clashes;  // names defined in more than one file
};

class ClashMarks : public ::testing::TestWithParam<ClashCase> {};

TEST_P(ClashMarks, MarkRootsDefinedInMoreThanOneFile) {
  const ClashCase& c = GetParam();
  const TFileList list = MakeList(c.Files);
  TTree tree;
  FillViewTree(tree, list, true);
  tree.SortAll();
  EXPECT_EQ(Marks(tree), c.ByFunctions) << c.What;
  EXPECT_EQ(CountClashingNames(SnapshotNames(list)), c.Clashes) << c.What;
  TClashCounter counter;
  for (int round = 0; round < 2; ++round)  // the second from what the first kept
    EXPECT_EQ(CountClashingNames(SnapshotNames(list), &counter), c.Clashes) << c.What << ", round " << round;

  TTree byFiles;
  FillViewTree(byFiles, list, false);
  for (int i = 0; i < byFiles.RootCount(); ++i)
    EXPECT_EQ(ClashOf(*byFiles.Root(i)), TClash::None) << "the by-files view has no marks";

  // Names that come with their key hashes (as a scan of the window gives
  // them), in some files or in all, group just as names without.
  for (const size_t every : {size_t(1), size_t(2)}) {
    auto files = c.Files;
    for (size_t i = 0; i < files.size(); i += every)
      AddKeyHashesCI(files[i].second);
    const TFileList hashed = MakeList(files);
    TTree tree;
    FillViewTree(tree, hashed, true);
    tree.SortAll();
    EXPECT_EQ(Marks(tree), c.ByFunctions) << c.What << ", hashes in every " << every;
    EXPECT_EQ(CountClashingNames(SnapshotNames(hashed)), c.Clashes) << c.What << ", hashes in every " << every;
  }
}

const ClashCase kClashCases[] = {
    {"one definition", {{"/a.lsp", {"foo"}}}, "foo", 0},
    {"two files", {{"/a.lsp", {"foo"}}, {"/b.lsp", {"foo"}}}, "foo!", 1},
    {"twice in one file is no clash", {{"/a.lsp", {"foo", "foo"}}}, "foo", 0},
    {"a command in two files, any case", {{"/a.lsp", {"C:Go"}}, {"/b.lsp", {"c:go"}}}, "C:Go!!", 1},
    {"three files, one twice", {{"/a.lsp", {"x", "x"}}, {"/b.lsp", {"x"}}, {"/c.lsp", {"x"}}}, "x!", 1},
    {"mixed",
     {{"/a.lsp", {"c:one", "util", "solo"}}, {"/b.lsp", {"C:ONE", "Util"}}, {"/c.lsp", {"c:two"}}},
     "c:one!! c:two solo util!",
     2},
    {"nothing", {}, "", 0},
};

INSTANTIATE_TEST_SUITE_P(Clashes, ClashMarks, ::testing::ValuesIn(kClashCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ClashMarks, FollowLiveUpdates) {
  TFileList list = MakeList({{"/a.lsp", {"foo"}}, {"/b.lsp", {"bar"}}});
  TTree tree;
  FillViewTree(tree, list, true);
  tree.SortAll();
  const TFileRecord& b = list.Record(1);
  const TNameList before = b->Names();
  b->SetNames({"bar", "foo"});
  PatchFileNames(tree, true, b, before);
  EXPECT_EQ(Marks(tree), "bar foo!");
  b->SetNames({"bar"});
  PatchFileNames(tree, true, b, {"bar", "foo"});
  EXPECT_EQ(Marks(tree), "bar foo");
}

// Count jobs keep what they counted; a file's new names must be counted, its
// old ones no longer, and a file that leaves the list takes its names along.
TEST(ClashCount, WhatIsKeptFollowsChangedNames) {
  TFileList list = MakeList({{"/a.lsp", {"foo", "Bar"}}, {"/b.lsp", {"bar"}}});
  TClashCounter counter;
  EXPECT_EQ(CountClashingNames(SnapshotNames(list), &counter), 1);
  list.Record(1)->SetNames({"FOO", "baz"});
  EXPECT_EQ(CountClashingNames(SnapshotNames(list), &counter), 1) << "foo now, bar no more";
  list.Record(1)->SetNames({"qux"});
  EXPECT_EQ(CountClashingNames(SnapshotNames(list), &counter), 0);
  list.Record(0)->SetNames({"qux", "QUX"});
  EXPECT_EQ(CountClashingNames(SnapshotNames(list), &counter), 1);
  list.Record(1)->SetNames({});
  EXPECT_EQ(CountClashingNames(SnapshotNames(list), &counter), 0) << "twice in one file";
  TFileList other = MakeList({{"/c.lsp", {"qux"}}, {"/d.lsp", {"Qux", "x"}}, {"/e.lsp", {"x"}}});
  EXPECT_EQ(CountClashingNames(SnapshotNames(other), &counter), 2) << "another list altogether";
  // A change leaves the names of the files around it as they were.
  other.Record(0)->SetNames({"y"});
  EXPECT_EQ(CountClashingNames(SnapshotNames(other), &counter), 1) << "qux no more, x still";
  other.Record(2)->SetNames({"Y", "X"});
  EXPECT_EQ(CountClashingNames(SnapshotNames(other), &counter), 2) << "x and y";
}

// What a count keeps holds the names of the files it counted, until a later
// count or a clear lets go of them: a new scan must not carry the old names.
TEST(ClashCount, ClearLetsGoOfTheCountedNames) {
  TClashCounter counter;
  std::weak_ptr<const TNameList> names;
  {
    const TFileList list = MakeList({{"/a.lsp", {"foo"}}, {"/b.lsp", {"foo"}}});
    names = list.Record(0)->NamesSnapshot();
    EXPECT_EQ(CountClashingNames(SnapshotNames(list), &counter), 1);
  }
  EXPECT_FALSE(names.expired()) << "kept for the next count";
  counter.Clear();
  EXPECT_TRUE(names.expired());
  EXPECT_EQ(CountClashingNames({}, &counter), 0);
}

// In a large list a count after a few files changed counts again only the
// names those files had and have: it must find what a count from nothing
// finds, whether a name comes into a second file, leaves it, or a file that
// defines it twice changes.
TEST(ClashCount, ACountAfterAFewChangesFindsWhatAFreshCountFinds) {
  uint64_t seed = 7;
  auto next = [&] { return seed = seed * 6364136223846793005ULL + 1442695040888963407ULL, size_t(seed >> 33); };
  const auto names = [&](size_t count) {
    TNameList list;
    for (size_t i = 0; i < count; ++i) {
      const size_t n = next() % 400;
      list.push_back((n % 3 ? "name" : "C:NAME") + std::to_string(n));
    }
    return list;
  };
  std::vector<std::pair<std::string, TNameList>> files;
  for (int i = 0; i < 300; ++i)
    files.emplace_back("/f" + std::to_string(i) + ".lsp", names(1 + next() % 8));
  TFileList list = MakeList(files);
  TClashCounter counter;
  ASSERT_EQ(CountClashingNames(SnapshotNames(list), &counter), CountClashingNames(SnapshotNames(list)));
  for (int step = 0; step < 200; ++step) {
    for (size_t k = 1 + next() % 3; k > 0; --k)
      list.Record(int(next() % 300))->SetNames(names(next() % 6));
    ASSERT_EQ(CountClashingNames(SnapshotNames(list), &counter), CountClashingNames(SnapshotNames(list)))
        << "step " << step;
  }
}

// The same when the counter is told which files' names went and came, and
// when names that are not the same share their key hashes (here many do), so
// that a group of one hash holds several names, in one file or in several.
TEST(ClashCount, ACountOfTheNamesThatWentAndCameFindsWhatAFreshCountFinds) {
  for (const uint32_t hashes : {uint32_t(7), uint32_t(150), uint32_t(1000)}) {
    SCOPED_TRACE(hashes);
    uint64_t seed = 11;
    auto next = [&] { return seed = seed * 6364136223846793005ULL + 1442695040888963407ULL, size_t(seed >> 33); };
    // A name's hash follows its number, whatever the case of its letters.
    const auto names = [&](size_t count) {
      TNameList list;
      std::vector<uint32_t> keys;
      for (size_t i = 0; i < count; ++i) {
        const size_t n = next() % 300;
        list.push_back((next() % 2 ? "name" : "NAME") + std::to_string(n));
        keys.push_back(uint32_t(n % hashes));
      }
      list.SetKeyHashes(std::move(keys));
      return std::make_shared<const TNameList>(std::move(list));
    };
    std::vector<std::shared_ptr<const TNameList>> files;
    for (int i = 0; i < 200; ++i)
      files.push_back(names(next() % 8));
    TClashCounter counter;
    ASSERT_EQ(CountClashingNames(files, &counter), CountClashingNames(files));
    for (int step = 0; step < 300; ++step) {
      TClashCounter::TLists gone, came;
      for (size_t k = 1 + next() % 3; k > 0; --k) {
        // Between two counts a file changes, comes or goes once at most.
        const size_t at = next() % files.size();
        const size_t what = next() % 5;
        if (what == 0) {
          files.push_back(names(next() % 8));
          came.push_back(files.back());
        } else if (std::find(came.begin(), came.end(), files[at]) != came.end()) {
          continue;
        } else if (what == 1 && files.size() > 1) {
          gone.push_back(files[at]);
          files.erase(files.begin() + std::ptrdiff_t(at));
        } else {
          gone.push_back(files[at]);
          files[at] = names(next() % 8);
          came.push_back(files[at]);
        }
      }
      ASSERT_EQ(counter.Update(gone, came), CountClashingNames(files)) << "step " << step;
    }
  }
}

TEST(NextClash, GoesToTheNextMarkedRootAndWrapsRound) {
  const TFileList list = MakeList({{"/a.lsp", {"a", "b", "c", "d"}}, {"/b.lsp", {"b", "d"}}});
  TTree tree;
  FillViewTree(tree, list, true);
  tree.SortAll();
  ASSERT_EQ(Marks(tree), "a b! c d!");
  EXPECT_EQ(NextClash(tree, nullptr)->Text, "b");
  EXPECT_EQ(NextClash(tree, tree.Root(0))->Text, "b");
  EXPECT_EQ(NextClash(tree, tree.Root(1))->Text, "d");
  EXPECT_EQ(NextClash(tree, tree.Root(1)->Child(0))->Text, "d") << "from a child: after its root";
  EXPECT_EQ(NextClash(tree, tree.Root(3))->Text, "b") << "wraps round";

  TTree none;
  FillViewTree(none, MakeList({{"/a.lsp", {"a"}}}), true);
  EXPECT_EQ(NextClash(none, nullptr), nullptr);
}

}  // namespace
}  // namespace kelmora
