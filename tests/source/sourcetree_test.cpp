#include "source/filelist.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kelmora {
namespace {

using testing::kSep;
using testing::TempDir;

// A path written with "/" in the table, in the form of this system.
std::string Native(std::string path) {
  for (char& c : path)
    if (c == '/')
      c = kPathDelim;
  return path;
}

// The list's files as the tree names them, in list order; each path must be
// the folder, the separator and that name.
std::vector<std::string> Shown(const TFileList& list, const std::string& folder) {
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) {
    const TFileFuncList& record = *list.Files(i);
    EXPECT_EQ(record.FileName, folder + kSep + record.RelativeName);
    names.push_back(record.RelativeName);
  }
  return names;
}

struct TreeCase {
  const char* Title;
  std::vector<std::string> Files;                            // made with one definition each
  std::vector<std::pair<std::string, std::string>> Links;  // link -> target, "/" for outside
  std::vector<std::string> Expected;                       // relative names in list order
  std::vector<std::pair<std::string, std::string>> FileLinks = {};  // to files, as Links
  std::vector<std::pair<std::string, std::string>> HardLinks = {};  // new name -> file
};

class ListingOrder : public ::testing::TestWithParam<TreeCase> {};

TEST_P(ListingOrder, ListsEveryFolderOnceSortedByFullPath) {
  const TreeCase& c = GetParam();
#ifdef _WIN32
  if (!c.Links.empty() || !c.FileLinks.empty())
    GTEST_SKIP() << "symbolic links need rights a Windows test does not have";
#endif
  TempDir dir, outside;
  outside.Write("shared.lsp", "(defun shared ()");
  for (const std::string& file : c.Files) {
    const std::string path = Native(file);
    const auto slash = path.find_last_of(kPathDelim);
    if (slash != std::string::npos)
      testing::MakeFolders(dir.Path() + kSep + path.substr(0, slash));
    dir.Write(path, "(defun f ()");
  }
  for (const auto& [link, target] : c.Links) {
    const std::string to = target == "/" ? outside.Path() : dir.Path() + kSep + Native(target);
    std::filesystem::create_directory_symlink(to, dir.Path() + kSep + Native(link));
  }
  for (const auto& [link, target] : c.FileLinks) {
    const std::string to = target == "/" ? outside.Path() + kSep + "shared.lsp" : dir.Path() + kSep + Native(target);
    testing::MakeFolders(std::filesystem::path(dir.Path() + kSep + Native(link)).parent_path().string());
    std::filesystem::create_symlink(to, dir.Path() + kSep + Native(link));
  }
  for (const auto& [link, target] : c.HardLinks) {
    testing::MakeFolders(std::filesystem::path(dir.Path() + kSep + Native(link)).parent_path().string());
    std::filesystem::create_hard_link(dir.Path() + kSep + Native(target), dir.Path() + kSep + Native(link));
  }

  TFileList list;
  FillFileList(list, dir.Path(), {}, true);
  std::vector<std::string> expected;
  for (const std::string& name : c.Expected)
    expected.push_back(Native(name));
  EXPECT_EQ(Shown(list, dir.Path()), expected);
  EXPECT_TRUE(list.Skipped().empty());
  EXPECT_EQ(list.Folder(), dir.Path());
}

const TreeCase kTreeCases[] = {
    {"a flat folder", {"b.lsp", "A.lsp", "c.LSP"}, {}, {"A.lsp", "b.lsp", "c.LSP"}},
    {"nested folders, sorted by the full path ignoring case",
     {"b.lsp", "a/z.lsp", "a/b/c.lsp", "C/d.lsp", "a/notes.txt"},
     {},
     {"a/b/c.lsp", "a/z.lsp", "b.lsp", "C/d.lsp"}},
    {"two files of the same name told apart",
     {"utils.lsp", "x/utils.lsp", "y/utils.lsp"},
     {},
     {"utils.lsp", "x/utils.lsp", "y/utils.lsp"}},
    {"a folder named like a source file is a folder", {"old.lsp/in.lsp"}, {}, {"old.lsp/in.lsp"}},
#ifndef _WIN32
    // Linux names are bytes; a Windows name is always UTF-8.
    {"a folder and a file whose names are not UTF-8",
     {"\xcf\xf0/\xe0.lsp", "b/a.lsp"},
     {},
     {"b/a.lsp", "\xcf\xf0/\xe0.lsp"}},
#endif
    {"a cycle through a link back to the top", {"a/f.lsp"}, {{"a/loop", "."}}, {"a/f.lsp"}},
    {"a link to a folder inside the tree adds nothing", {"a/f.lsp"}, {{"z", "a"}}, {"a/f.lsp"}},
    {"a link out of the tree is followed", {"a/f.lsp"}, {{"ext", "/"}}, {"a/f.lsp", "ext/shared.lsp"}},
    {"two links to the same outside folder: once, by the first met",
     {"a/f.lsp"},
     {{"m", "/"}, {"a/n", "/"}},
     {"a/f.lsp", "m/shared.lsp"}},
    {"a file linked into a second folder: once, by the first path in list order",
     {"sub1/common.lsp", "sub2/own.lsp"},
     {},
     {"sub1/common.lsp", "sub2/own.lsp"},
     {{"sub2/common.lsp", "sub1/common.lsp"}}},
    {"a link that comes first in list order stands for its target",
     {"z/common.lsp"},
     {},
     {"a/common.lsp"},
     {{"a/common.lsp", "z/common.lsp"}}},
    {"a link to a file out of the tree is listed", {"a.lsp"}, {}, {"a.lsp", "ext.lsp"}, {{"ext.lsp", "/"}}},
    {"a file and its hard link: once", {"b/main.lsp"}, {}, {"a/copy.lsp"}, {}, {{"a/copy.lsp", "b/main.lsp"}}},
    {"a folder link and a file link to one file: once",
     {"lib/x.lsp"},
     {{"more", "lib"}},
     {"lib/x.lsp"},
     {{"top.lsp", "lib/x.lsp"}}},
};

INSTANTIATE_TEST_SUITE_P(Subfolders, ListingOrder, ::testing::ValuesIn(kTreeCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ListingOrder, WithoutSubfoldersTheListIsAsItWas) {
  TempDir dir;
  dir.Write("a.lsp", "(defun a ()");
  testing::MakeFolders(dir.Path() + kSep + "sub");
  dir.Write("sub" + kSep + "b.lsp", "(defun b ()");
  TFileList list;
  FillFileList(list, dir.Path());
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Files(0)->FileName, dir.Path() + kSep + "a.lsp");
  EXPECT_EQ(list.Files(0)->RelativeName, "");
  EXPECT_TRUE(list.Subfolders().empty());
}

TEST(ListingOrder, NotesTheSubfoldersListedForTheWatcher) {
  TempDir dir;
  testing::MakeFolders(dir.Path() + kSep + Native("a/b"));
  testing::MakeFolders(dir.Path() + kSep + "c");
  TFileList list;
  FillFileList(list, dir.Path(), {}, true);
  std::vector<std::string> folders = list.Subfolders();
  std::sort(folders.begin(), folders.end());
  const std::string d = dir.Path() + kSep;
  EXPECT_EQ(folders, (std::vector<std::string>{d + "a", d + Native("a/b"), d + "c"}));
}

#ifndef _WIN32
TEST(ListingOrder, ASubfolderThatCannotBeListedIsSkippedAndNamed) {
  TempDir dir;
  dir.Write("top.lsp", "(defun top ()");
  testing::MakeFolders(dir.Path() + kSep + "open");
  dir.Write("open" + kSep + "in.lsp", "(defun in ()");
  const testing::TUnlistableFolder locked(dir, "locked");
  TFileList list;
  {
    const testing::TAsOtherUser nobody(dir);
    FillFileList(list, dir.Path(), {}, true);
  }
  EXPECT_EQ(Shown(list, dir.Path()), (std::vector<std::string>{"open/in.lsp", "top.lsp"}));
  ASSERT_EQ(list.Skipped().size(), 1u);
  EXPECT_EQ(list.Skipped()[0].Folder, locked.Path());
  EXPECT_EQ(list.Skipped()[0].Error, EACCES);
}

// With subfolders a file that cannot be read is left out and named, in list
// order, and the scan goes on; with a few files the calling thread reads them
// all, with many helper threads read along.
TEST(ListingOrder, AFileThatCannotBeReadIsSkippedAndNamed) {
  for (const int files : {3, 400}) {
    SCOPED_TRACE(files);
    TempDir dir;
    testing::MakeFolders(dir.Path() + kSep + "sub");
    std::vector<std::string> expected;
    for (int i = 0; i < files; ++i) {
      const std::string name = "sub" + kSep + "f" + std::to_string(1000 + i) + ".lsp";
      dir.Write(name, "(defun f ()");
      expected.push_back(name);
    }
    const testing::TUnreadableFile top(dir, "a.lsp");
    const testing::TUnreadableFile deep(dir, "sub" + kSep + "f1001x.lsp");
    TFileList list;
    FillFileList(list, dir.Path(), {}, true);
    EXPECT_EQ(Shown(list, dir.Path()), expected);
    ASSERT_EQ(list.SkippedFiles().size(), 2u);
    EXPECT_EQ(list.SkippedFiles()[0].Path, top.Path());
    EXPECT_EQ(list.SkippedFiles()[0].Error, ENOENT);
    EXPECT_EQ(list.SkippedFiles()[1].Path, deep.Path());
    EXPECT_TRUE(list.Skipped().empty());

    // Without subfolders such a file still ends the scan.
    TFileList flat;
    EXPECT_THROW(FillFileList(flat, dir.Path()), EFOpenError);
    EXPECT_TRUE(flat.SkippedFiles().empty());
  }
}
#endif

TEST(ListingOrder, TheTopFolderThatCannotBeListedFails) {
  TempDir dir;
  TFileList list;
  EXPECT_THROW(FillFileList(list, dir.Path() + kSep + "missing", {}, true), EFolderError);
}

}  // namespace
}  // namespace kelmora
