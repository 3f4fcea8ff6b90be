#include "tree/liveupdate.h"

#include "tree/buildtree.h"
#include "tree/treemodel.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

#include "support/showtree.h"

namespace kelmora {
namespace {

using testing::ShowTreeText;


struct PatchCase {
  const char* what;
  bool byFunctions;
  std::vector<std::pair<std::string, TNameList>> files;
  TNameList newNamesOfFirst;  // the first file's names after it changed
  std::string patched;
};

void PrintTo(const PatchCase& c, std::ostream* os) { *os << c.what; }

class Patches : public ::testing::TestWithParam<PatchCase> {};

// Builds the view, changes the first file's names, patches the tree, and
// checks it against the expected shape; a model tester watches every step.
TEST_P(Patches, ShapeTheTree) {
  const PatchCase& c = GetParam();
  TFileList list;
  for (const auto& [path, names] : c.files)
    list.AddScannedFile(path, {true, 0, names, std::nullopt});
  TTree tree;
  TTreeModel model(tree);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  FillViewTree(tree, list, c.byFunctions);
  tree.SortAll();
  const TFileRecord& record = list.Record(0);
  const TNameList before = record->Names();
  record->SetNames(c.newNamesOfFirst);
  PatchFileNames(tree, c.byFunctions, record, before);
  EXPECT_EQ(ShowTreeText(tree), c.patched) << c.what;
}

const PatchCase kPatches[] = {
    {"gaining a name another file defines forms a group", true,
     {{"/d/a.lsp", {"foo"}}, {"/d/b.lsp", {"bar"}}}, {"foo", "bar"},
     "bar[]{a.lsp[a.lsp],b.lsp[b.lsp]} foo[a.lsp]"},
    {"gaining a new name adds a root, sorted", true,
     {{"/d/a.lsp", {"foo"}}}, {"foo", "bar"}, "bar[a.lsp] foo[a.lsp]"},
    {"losing a name defined there only deletes its root", true,
     {{"/d/a.lsp", {"foo", "bar"}}}, {"foo"}, "foo[a.lsp]"},
    {"a group of two collapses into the other file's root", true,
     {{"/d/a.lsp", {"bar"}}, {"/d/b.lsp", {"bar"}}}, {}, "bar[b.lsp]"},
    {"a name twice in one file, removed once", true,
     {{"/d/a.lsp", {"dup", "dup"}}}, {"dup"}, "dup[a.lsp]"},
    {"a body-only change leaves the tree", true,
     {{"/d/a.lsp", {"foo", "bar"}}}, {"foo", "bar"}, "bar[a.lsp] foo[a.lsp]"},
    {"a case-only rename changes nothing", true,
     {{"/d/a.lsp", {"foo"}}}, {"FOO"}, "foo[a.lsp]"},
    {"a second definition in the same file shows once", true,
     {{"/d/a.lsp", {"foo"}}}, {"foo", "foo"}, "foo[a.lsp]"},
    {"a root keeps the spelling it was made with", true,
     {{"/d/a.lsp", {"foo"}}, {"/d/b.lsp", {"FOO"}}}, {}, "foo[b.lsp]"},
    {"by files: a new name goes under the file's root once", false,
     {{"/d/a.lsp", {"foo"}}, {"/d/b.lsp", {"x"}}}, {"foo", "new", "NEW"},
     "a.lsp[a.lsp]{foo[a.lsp],new[a.lsp]} b.lsp[b.lsp]{x[b.lsp]}"},
    {"by files: a removed name deletes the first matching child only", false,
     {{"/d/a.lsp", {"dup", "dup", "z"}}}, {"dup", "z"}, "a.lsp[a.lsp]{dup[a.lsp],z[a.lsp]}"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Patches, ::testing::ValuesIn(kPatches));

TEST(CompareNames, FindsGoneAndAddedIgnoringCase) {
  const TNameChanges changes = CompareNames({"b", "a", "a", "C"}, {"A", "c", "d", "d"});
  EXPECT_EQ(changes.Gone, (TNameList{"a", "b"}));
  EXPECT_EQ(changes.Added, (TNameList{"d", "d"}));
}

}  // namespace
}  // namespace kelmora

namespace kelmora {
namespace {

// Putting a node in its sorted place gives exactly the tree that adding it at
// the end and sorting gives, equal texts and letter cases included; and a
// sorted tree finds the first root equal to a name ignoring case.
TEST(AddSorted, GivesTheTreeASortGives) {
  const std::vector<std::string> pool = {"a", "A", "b", "B", "ab", "aB", "Ab", "c:x", "C:X", "\xe0",
                                         "\xc0", "\xb8", "\xa8", "\xe5", "a-b", "a b", "", "zz"};
  uint64_t seed = 12345;
  auto next = [&] { return seed = seed * 6364136223846793005ULL + 1442695040888963407ULL, size_t(seed >> 33); };
  for (int round = 0; round < 200; ++round) {
    TTree sorted, appended;
    for (int i = 0; i < 12; ++i) {
      const std::string text = pool[next() % pool.size()];
      sorted.AddRoot(text);
      appended.AddRoot(text);
    }
    sorted.SortAll();
    appended.SortAll();
    for (int i = 0; i < 6; ++i) {
      const std::string text = pool[next() % pool.size()];
      sorted.AddSorted(nullptr, text);
      appended.AddRoot(text);
      EXPECT_TRUE(sorted.Sorted());
    }
    appended.SortAll();
    ASSERT_EQ(testing::ShowTreeText(sorted), testing::ShowTreeText(appended)) << "round " << round;
    for (int r = 0; r < sorted.RootCount(); ++r)
      ASSERT_EQ(sorted.Root(r)->Row(), r);
  }
}

}  // namespace
}  // namespace kelmora

namespace kelmora {
namespace {

struct FileCase {
  const char* what;
  std::vector<std::pair<std::string, TNameList>> files;
  size_t file;  // the one that joins or leaves
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.what; }

class FileNodes : public ::testing::TestWithParam<FileCase> {
 protected:
  // The tree of the view built from the files, the one at `file` left out
  // unless `with`, sorted.
  static std::string Built(const FileCase& c, const std::vector<TFileRecord>& records, bool with, bool byFunctions) {
    TFileList list;
    for (size_t i = 0; i < records.size(); ++i)
      if (with || i != c.file)
        list.AddRecord(records[i]);
    TTree tree;
    FillViewTree(tree, list, byFunctions);
    tree.SortAll();
    return ShowTreeText(tree);
  }
};

// A file that joins the list gives the tree a fresh build gives, in both
// views, and one that leaves gives the tree built without it; a model tester
// watches every step.
TEST_P(FileNodes, JoinAndLeaveAsABuildWould) {
  const FileCase& c = GetParam();
  std::vector<TFileRecord> records;
  for (const auto& [path, names] : c.files) {
    records.push_back(std::make_shared<TFileFuncList>(path));
    records.back()->SetNames(names);
  }
  for (const bool byFunctions : {true, false}) {
    SCOPED_TRACE(byFunctions ? "by functions" : "by files");
    TTree tree;
    TTreeModel model(tree);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    TFileList without;
    for (size_t i = 0; i < records.size(); ++i)
      if (i != c.file)
        without.AddRecord(records[i]);
    FillViewTree(tree, without, byFunctions);
    tree.SortAll();
    AddFileNodes(tree, byFunctions, records[c.file]);
    EXPECT_EQ(ShowTreeText(tree), Built(c, records, true, byFunctions));
    EXPECT_TRUE(tree.Sorted());
    RemoveFileNodes(tree, byFunctions, records[c.file]);
    EXPECT_EQ(ShowTreeText(tree), Built(c, records, false, byFunctions));
  }
}

const FileCase kFileCases[] = {
    {"a file of its own names", {{"/d/a.lsp", {"foo"}}, {"/d/b.lsp", {"bar", "c:go"}}}, 1},
    {"the only file", {{"/d/a.lsp", {"foo", "bar"}}}, 0},
    {"a file without names", {{"/d/a.lsp", {"foo"}}, {"/d/b.lsp", {}}}, 1},
    {"a name another file defines once forms a group", {{"/d/b.lsp", {"foo"}}, {"/d/a.lsp", {"foo", "x"}}}, 1},
    {"a group gains a third file in its sorted place",
     {{"/d/a.lsp", {"foo"}}, {"/d/c.lsp", {"foo"}}, {"/d/b.lsp", {"foo"}}}, 2},
    {"a name twice in the joining file", {{"/d/a.lsp", {"x"}}, {"/d/b.lsp", {"dup", "y", "dup"}}}, 1},
    {"a name twice in the joining file, once elsewhere", {{"/d/a.lsp", {"dup"}}, {"/d/b.lsp", {"dup", "dup"}}}, 1},
    {"a name twice in another file", {{"/d/a.lsp", {"dup", "dup"}}, {"/d/b.lsp", {"dup"}}}, 1},
    {"file names that sort before others", {{"/d/z.lsp", {"foo", "zed"}}, {"/d/A.lsp", {"foo", "abc"}}}, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, FileNodes, ::testing::ValuesIn(kFileCases));

// A root keeps the spelling it was made with, as it does for a change.
TEST(AddFileNodes, LeavesTheSpellingOfARoot) {
  TFileList list;
  list.AddScannedFile("/d/b.lsp", {true, 0, {"foo"}, std::nullopt});
  TTree tree;
  FillViewTree(tree, list, true);
  auto record = std::make_shared<TFileFuncList>("/d/a.lsp");
  record->SetNames({"FOO"});
  AddFileNodes(tree, true, record);
  EXPECT_EQ(ShowTreeText(tree), "foo[]{a.lsp[a.lsp],b.lsp[b.lsp]}");
  RemoveFileNodes(tree, true, list.Record(0));
  EXPECT_EQ(ShowTreeText(tree), "foo[a.lsp]");
}

}  // namespace
}  // namespace kelmora
