#include "source/filelist.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora {
namespace {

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
  std::filesystem::create_directory(dir.Path() + "/old.lsp");
  std::filesystem::create_directory(dir.Path() + "/sub");
  dir.Write("sub/deep.lsp", "(defun deep ()");
  std::filesystem::create_directory_symlink(dir.Path() + "/sub", dir.Path() + "/linked.lsp");

  TFileList list;
  FillFileList(list, dir.Path());

  const std::string d = dir.Path() + "/";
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
  FillFileList(list, dir.Path() + "/");
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Files(0)->FileName, dir.Path() + "//a.lsp");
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
  EXPECT_THROW(FillFileList(list, dir.Path() + "/missing"), EFolderError);
}

// Several good files and one dangling link: the scan stops at the link. What
// stays is every file the folder listed before it, then the link's own entry
// with no names and a zero stamp, in listing order, not sorted.
// With a few files the calling thread reads them all; with many, helper
// threads read along and may be at later files when one fails.
TEST(FillFileList, StopsAtAFileThatCannotBeOpenedLeavingTheListUnsorted) {
  for (const int files : {6, 400}) {
    SCOPED_TRACE(files);
    TempDir dir;
    for (int i = 0; i < files; ++i)
      dir.Write(std::to_string((i * 37) % files) + (i % 2 ? ".lsp" : ".LSP"), "(defun f ()");
    ASSERT_EQ(::symlink("/nonexistent/target.lsp", (dir.Path() + "/gone.lsp").c_str()), 0);

    const std::vector<std::string> listed = ListSourceFiles(dir.Path());
    const auto failing = std::find(listed.begin(), listed.end(), "gone.lsp");
    ASSERT_NE(failing, listed.end());
    std::vector<std::string> expected;
    for (auto it = listed.begin(); it <= failing; ++it)
      expected.push_back(dir.Path() + "/" + *it);

    TFileList list;
    try {
      FillFileList(list, dir.Path());
      FAIL() << "the dangling link must fail the scan";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Path(), dir.Path() + "/gone.lsp");
    }
    EXPECT_EQ(Paths(list), expected);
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
  FillFileList(list, dir.Path());
  ASSERT_EQ(list.Count(), kFiles);
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%05d.lsp", i);
    ASSERT_EQ(ExtractFileName(list.Strings(i)), name);
    ASSERT_EQ(list.Files(i)->Names(), TNameList{name});
  }
}

TEST(TFileList, ClearingKeepsRecordsThatAreStillReferredTo) {
  TempDir dir;
  dir.Write("a.lsp", "(defun kept ()");
  TFileList list;
  FillFileList(list, dir.Path());
  const TFileRecord held = list.Record(0);
  const TFileStamp stamp = held->Stamp();
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(held->FileName, dir.Path() + "/a.lsp");
  EXPECT_EQ(held->Names(), TNameList{"kept"});
  EXPECT_EQ(held->Stamp(), stamp);
}

TEST(TFileList, AddFileKeepsTheEntryWhenReadingFails) {
  TempDir dir;
  TFileList list;
  EXPECT_THROW(list.AddFile(dir.Path() + "/none.lsp"), EFOpenError);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Strings(0), dir.Path() + "/none.lsp");
}

}  // namespace
}  // namespace kelmora
