#include "source/filelist.h"

#include "platform/files.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace kelmora {
namespace {

using testing::kSep;
using testing::TempDir;

std::vector<std::string> Paths(const TFileList& list) {
  std::vector<std::string> paths;
  for (int i = 0; i < list.Count(); ++i) {
    paths.push_back(list.Strings(i));
    EXPECT_EQ(list.Strings(i), list.Files(i)->FileName);
  }
  return paths;
}

TEST(FillFileList, TakesSourceFilesInAnyCaseSortedByPathIgnoringCase) {
  TempDir dir;
  dir.Write("b.lsp", "(defun b ()");
  dir.Write("A.lsp", "(defun a ()");
  dir.Write("c.LSP", "");
  dir.Write(".hidden.lsp", "");
  dir.Write("notes.txt", "(defun no ()");
  dir.Write("lsp", "");
  std::filesystem::create_directory(dir.Path() + kSep + "old.lsp");
  std::filesystem::create_directory(dir.Path() + kSep + "sub");
  dir.Write("sub" + kSep + "deep.lsp", "(defun deep ()");
#ifndef _WIN32
  // Windows programs meet folder links as folders; this is the Linux listing's own case.
  std::filesystem::create_directory_symlink(dir.Path() + kSep + "sub", dir.Path() + kSep + "linked.lsp");
#endif

  TFileList list;
  FillFileList(list, dir.Path());

  const std::string d = dir.Path() + kSep;
  EXPECT_EQ(Paths(list), (std::vector<std::string>{d + ".hidden.lsp", d + "A.lsp", d + "b.lsp",
                                                   d + "c.LSP"}));
  EXPECT_EQ(list.Files(1)->Names(), TNameList{"a"});
  EXPECT_EQ(list.Files(3)->Count(), 0) << "a file without definitions still has a record";
  EXPECT_NE(list.Files(3)->FileTime.Ticks(), 0u) << "and its stamp";
}

TEST(FillFileList, KeepsTheFolderTextAsGiven) {
  TempDir dir;
  dir.Write("a.lsp", "");
  TFileList list;
  FillFileList(list, dir.Path() + kSep);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Files(0)->FileName, dir.Path() + kSep + kSep + "a.lsp");
  EXPECT_EQ(ExtractFileName(list.Files(0)->FileName), "a.lsp");
}

TEST(FillFileList, EmptyFolderGivesEmptyList) {
  TempDir dir;
  TFileList list;
  FillFileList(list, dir.Path());
  EXPECT_EQ(list.Count(), 0);
}

TEST(FillFileList, FolderThatCannotBeListedFails) {
  TempDir dir;
  TFileList list;
  EXPECT_THROW(FillFileList(list, dir.Path() + kSep + "missing"), EFolderError);
}

// Several good files and one that cannot be opened (a dangling link, or on
// Windows a file another program writes): the scan stops there. What stays is
// every file the folder listed before it, then the failing file's own entry
// with no names and a zero stamp, in listing order, not sorted.
// With a few files the calling thread reads them all; with many, helper
// threads read along and may be at later files when one fails.
TEST(FillFileList, StopsAtAFileThatCannotBeOpenedLeavingTheListUnsorted) {
  for (const int files : {6, 400}) {
    SCOPED_TRACE(files);
    TempDir dir;
    for (int i = 0; i < files; ++i)
      dir.Write(std::to_string((i * 37) % files) + (i % 2 ? ".lsp" : ".LSP"), "(defun f ()");
    const testing::TUnreadableFile gone(dir, "gone.lsp");

    const std::vector<std::string> listed = ListSourceFiles(dir.Path());
    const auto failing = std::find(listed.begin(), listed.end(), "gone.lsp");
    ASSERT_NE(failing, listed.end());
    std::vector<std::string> expected;
    for (auto it = listed.begin(); it <= failing; ++it)
      expected.push_back(dir.Path() + kSep + *it);

    TFileList list;
    try {
      FillFileList(list, dir.Path());
      FAIL() << "the file that cannot be opened must fail the scan";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Path(), dir.Path() + kSep + "gone.lsp");
    }
    EXPECT_EQ(Paths(list), expected);
    EXPECT_FALSE(list.Complete()) << "files must not join an unsorted list one by one";
    const TFileFuncList& last = *list.Files(list.Count() - 1);
    EXPECT_EQ(last.Count(), 0);
    EXPECT_EQ(last.FileSize, 0u);
    EXPECT_EQ(last.FileTime.Ticks(), 0u);
    for (int i = 0; i + 1 < list.Count(); ++i)
      EXPECT_EQ(list.Files(i)->Names(), TNameList{"f"});
  }
}

// A scan that throws (out of memory on a pathological file) on any thread is
// that file's failure, handed to the caller, never the end of the program.
TEST(ScanFiles, AScanThatThrowsIsTheFailureOfItsFile) {
  std::vector<std::string> paths;
  for (int i = 0; i < 400; ++i)
    paths.push_back(std::to_string(i));
  const std::vector<TFileScan> scans = ScanFiles(paths, {}, [](const std::string& path, const TProcessEvents&) {
    if (path == "150")
      throw std::bad_alloc();
    TFileScan scan;
    scan.Ok = true;
    scan.Names = {path};
    return scan;
  });
  ASSERT_EQ(scans.size(), paths.size());
  for (size_t i = 0; i < 150; ++i)
    ASSERT_EQ(scans[i].Names, TNameList{paths[i]});
  EXPECT_FALSE(scans[150].Ok);
  TFileFuncList record("150");
  EXPECT_THROW(ApplyFileScan(record, scans[150]), std::bad_alloc);
}

TEST(FillFileList, ManyFilesAreAllReadInOrder) {
  TempDir dir;
  constexpr int kFiles = 20000;
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%05d.lsp", (i * 7919) % kFiles);
    dir.Write(name, std::string("(defun ") + name + " ()");
  }
  TFileList list;
  // Each record is told of as it joins, in the list's order, while helper
  // threads still read the files after it.
  std::vector<const TFileFuncList*> told;
  FillFileList(list, dir.Path(), {}, false, ScanFile,
               [&](const TFileRecord& record) { told.push_back(record.get()); });
  ASSERT_EQ(list.Count(), kFiles);
  ASSERT_EQ(told.size(), size_t(kFiles));
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%05d.lsp", i);
    ASSERT_EQ(ExtractFileName(list.Strings(i)), name);
    ASSERT_EQ(list.Files(i)->Names(), TNameList{name});
    ASSERT_EQ(told[size_t(i)], list.Files(i));
  }
}

// Any folder the system can show can be scanned: names from outside the 8-bit
// code page (Cyrillic and Chinese stand side by side in real collections) and
// paths longer than the old limit of 260 characters.
struct TFolderCase {
  std::string Name;
  std::vector<std::string> Parts;
};

std::ostream& operator<<(std::ostream& out, const TFolderCase& c) { return out << c.Name; }

class FillFileListFolder : public ::testing::TestWithParam<TFolderCase> {};

TEST_P(FillFileListFolder, ReadsTheFilesOfTheFolder) {
  TempDir dir;
  std::string folder = dir.Path();
  for (const std::string& part : GetParam().Parts)
    folder += kSep + part;
  testing::MakeFolders(folder);
  const std::string relative = folder.substr(dir.Path().size() + 1);
  dir.Write(relative + kSep + "b.lsp", "(defun second ()");
  dir.Write(relative + kSep + "\xd0\xa3\xd0\xb3\xd0\xbe\xd0\xbb.lsp", "(defun c:corner ()");

  ASSERT_TRUE(DirectoryExists(folder));
  TFileList list;
  FillFileList(list, folder);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Files(0)->FileName, folder + kSep + "b.lsp");
  EXPECT_EQ(list.Files(0)->Names(), TNameList{"second"});
  EXPECT_EQ(ExtractFileName(list.Files(1)->FileName), "\xd0\xa3\xd0\xb3\xd0\xbe\xd0\xbb.lsp");
  EXPECT_EQ(list.Files(1)->Names(), TNameList{"c:corner"});
  EXPECT_NE(list.Files(1)->FileTime.Ticks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Names, FillFileListFolder,
    ::testing::Values(
        TFolderCase{"Cyrillic", {"\xd0\x9f\xd1\x80\xd0\xbe\xd0\xb5\xd0\xba\xd1\x82\xd1\x8b"}},
        TFolderCase{"Chinese", {"\xe5\x9b\xbe\xe7\xba\xb8\xe5\xba\x93"}},
        TFolderCase{"LongerThan260", {std::string(100, 'a'), std::string(100, 'b'), std::string(100, 'c')}}),
    [](const ::testing::TestParamInfo<TFolderCase>& info) { return info.param.Name; });

TEST(TFileList, ClearingKeepsRecordsThatAreStillReferredTo) {
  TempDir dir;
  dir.Write("a.lsp", "(defun kept ()");
  TFileList list;
  FillFileList(list, dir.Path());
  const TFileRecord held = list.Record(0);
  const TFileStamp stamp = held->Stamp();
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(held->FileName, dir.Path() + kSep + "a.lsp");
  EXPECT_EQ(held->Names(), TNameList{"kept"});
  EXPECT_EQ(held->Stamp(), stamp);
}

TEST(TFileList, AddFileKeepsTheEntryWhenReadingFails) {
  TempDir dir;
  TFileList list;
  EXPECT_THROW(list.AddFile(dir.Path() + kSep + "none.lsp"), EFOpenError);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Strings(0), dir.Path() + kSep + "none.lsp");
}

// Files that appear join a complete list where a fresh fill of the folder
// puts them, are found by their paths, and leave it again; with subfolders a
// new record is named by its path relative to the folder.
TEST(TFileList, FilesJoinWhereAFillPutsThemAndLeave) {
  for (const bool subfolders : {false, true}) {
    SCOPED_TRACE(subfolders);
    TempDir dir;
    testing::MakeFolders(dir.Path() + kSep + "Sub");
    for (const char* name : {"b.lsp", "D.lsp", "m.LSP", "\xd0\xb1.lsp"})
      dir.Write(name, "(defun f ()");
    TFileList list;
    FillFileList(list, dir.Path(), {}, subfolders);
    ASSERT_TRUE(list.Complete());
    EXPECT_EQ(list.WithSubfolders(), subfolders);
    std::vector<std::string> added = {"a.lsp", "C.lsp", "d2.lsp", "z.lsp", "\xd0\x90.lsp", "0.lsp"};
    if (subfolders)
      added.insert(added.end(), {"Sub" + kSep + "c.lsp", "Sub" + kSep + "A.lsp"});
    for (const std::string& name : added) {
      const std::string path = dir.Write(name, "(defun g ()");
      const TFileRecord record = list.NewRecord(path);
      EXPECT_EQ(record->FileName, path);
      EXPECT_EQ(record->RelativeName, subfolders ? name : std::string());
      ReadFileFunctions(*record);
      const int index = list.Insert(record);
      EXPECT_EQ(list.Record(index), record);
      EXPECT_EQ(list.IndexOf(path), index);
    }
    TFileList fresh;
    FillFileList(fresh, dir.Path(), {}, subfolders);
    EXPECT_EQ(Paths(list), Paths(fresh));

    const std::string gonePath = dir.Path() + kSep + "d2.lsp";
    ASSERT_GE(list.IndexOf(gonePath), 0);
    const TFileRecord gone = list.Record(list.IndexOf(gonePath));
    EXPECT_TRUE(list.Remove(gone));
    EXPECT_FALSE(list.Remove(gone));
    EXPECT_EQ(list.IndexOf(gonePath), -1);
    EXPECT_EQ(gone->Names(), TNameList{"g"}) << "the record stays valid";
    ASSERT_EQ(std::remove(gonePath.c_str()), 0);
    TFileList after;
    FillFileList(after, dir.Path(), {}, subfolders);
    EXPECT_EQ(Paths(list), Paths(after));
    EXPECT_EQ(list.IndexOf(dir.Path() + kSep + "none.lsp"), -1);
  }
}

}  // namespace
}  // namespace kelmora
