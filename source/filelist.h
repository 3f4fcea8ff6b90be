#pragma once
// The file list: one entry per source file found by the last scan, each the
// file's path with its record. Filled from a folder and then sorted by path.

#include "source/filerecord.h"
#include "source/scanner.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelmora {

// The folder itself could not be listed.
class EFolderError : public std::runtime_error {
 public:
  EFolderError(std::string folder, int error);
  const std::string& Folder() const { return FFolder; }
  int Error() const { return FError; }

 private:
  std::string FFolder;
  int FError;
};

// A subfolder that could not be listed, with the errno value that said why.
struct TSkippedFolder {
  std::string Folder;
  int Error = 0;
};

// A file that could not be read, with the errno value that said why.
struct TSkippedFile {
  std::string Path;
  int Error = 0;
};

class TFileList {
 public:
  struct TEntry {
    std::string Path;  // always the record's FileName
    TFileRecord Record;
  };

  // Appends a new record for `path`, then reads the file. The entry stays in
  // the list when reading fails; EFOpenError passes to the caller.
  TFileFuncList* AddFile(const std::string& path, const TProcessEvents& processEvents = {});

  // Appends a record whose file has already been scanned (see ApplyFileScan).
  TFileFuncList* AddScannedFile(const std::string& path, TFileScan scan,
                                std::string relativeName = {});

  // Appends a record made for another list.
  void AddRecord(TFileRecord record);

  int Count() const { return int(FEntries.size()); }
  TFileFuncList* Files(int i) const { return FEntries[size_t(i)].Record.get(); }
  const TFileRecord& Record(int i) const { return FEntries[size_t(i)].Record; }
  const std::string& Strings(int i) const { return FEntries[size_t(i)].Path; }
  const std::vector<TEntry>& Entries() const { return FEntries; }

  // Removes the entries and forgets the folders; records still referred to
  // elsewhere stay valid.
  void Clear() {
    FEntries.clear();
    FFolder.clear();
    FSubfolders.clear();
    FSkipped.clear();
    FSkippedFiles.clear();
    FWithSubfolders = FComplete = false;
  }

  // Removes the entries and keeps the folders.
  void ClearEntries() {
    FEntries.clear();
    FComplete = false;
  }

  // The folder the list was filled from, as it was given; the subfolders that
  // were listed with it (none unless subfolders were asked for), and those that
  // could not be listed and were skipped.
  const std::string& Folder() const { return FFolder; }
  const std::vector<std::string>& Subfolders() const { return FSubfolders; }
  const std::vector<TSkippedFolder>& Skipped() const { return FSkipped; }
  // Whether the subfolders were asked for, whether there were any or not.
  bool WithSubfolders() const { return FWithSubfolders; }
  // Sets the folders; the list is not complete until SetComplete.
  void SetFolders(std::string folder, std::vector<std::string> subfolders,
                  std::vector<TSkippedFolder> skipped, bool withSubfolders = false) {
    FFolder = std::move(folder);
    FSubfolders = std::move(subfolders);
    FSkipped = std::move(skipped);
    FWithSubfolders = withSubfolders;
    FComplete = false;
  }

  // The files of the folders that could not be read and were left out of the
  // list (only when subfolders were asked for), in the list's order.
  const std::vector<TSkippedFile>& SkippedFiles() const { return FSkippedFiles; }
  void AddSkippedFile(TSkippedFile file) { FSkippedFiles.push_back(std::move(file)); }
  // Whether the list holds every source file its folders had when it was
  // filled, each read, in the order of Sort: files may then join it and leave
  // it one at a time as the folders change (Insert, Remove).
  bool Complete() const { return FComplete; }
  void SetComplete() { FComplete = true; }

  // Ascending by path, locale-aware and ignoring case.
  void Sort();

  // The index of the entry whose path is `path` (the same bytes), or -1.
  // Looked up in the order of Sort when the list is complete.
  int IndexOf(const std::string& path) const;
  // A record for the file at `path`, in one of the list's folders, not yet
  // read: named relative to the folder when subfolders were listed.
  TFileRecord NewRecord(const std::string& path) const;
  // Puts a record where Sort would put it (after the paths equal to its own
  // under the rule) and answers its index. The list must be complete.
  int Insert(TFileRecord record);
  // Takes the entry of `record` out of the list; false when there is none.
  // The record stays valid for as long as anything refers to it.
  bool Remove(const TFileRecord& record);

 private:
  std::vector<TEntry> FEntries;
  std::string FFolder;
  std::vector<std::string> FSubfolders;
  std::vector<TSkippedFolder> FSkipped;
  std::vector<TSkippedFile> FSkippedFiles;
  bool FWithSubfolders = false;
  bool FComplete = false;
};

// Whether a file name ends in ".lsp", in any letter case: a source file.
bool IsSourceFileName(std::string_view name);

// Names of the folder's entries that end in ".lsp" in any letter case and are
// not folders (symbolic links followed; a dangling link counts as a file), in
// the order the system lists them. Throws EFolderError when the folder cannot be listed.
std::vector<std::string> ListSourceFiles(const std::string& folder);

// The source files of a folder and of all its subfolders, as paths relative
// to the folder ("sub/a.lsp"), and the subfolders listed, as full paths. Each
// folder is listed once however many paths lead to it: real subfolders are
// walked first, then links to folders whose target was not reached yet, so a
// link back into the tree (a cycle) is not followed and a link out of the tree
// is followed once. A file that several paths lead to (links to files, hard
// links) is listed once, by the path that comes first in the list's order.
// A subfolder that cannot be listed is skipped and named in
// `Skipped`. Throws EFolderError when `folder` itself cannot be listed. Calls
// processEvents once per folder.
struct TSourceTree {
  std::vector<std::string> Files;
  std::vector<std::string> Subfolders;
  std::vector<TSkippedFolder> Skipped;
};
TSourceTree ListSourceTree(const std::string& folder, const TProcessEvents& processEvents = {});

// The full paths of the source files that FillFileList would list, in the
// list's order, without reading the files. Subfolders that cannot be listed
// are added to `skipped`. Throws EFolderError when `folder` cannot be listed.
std::vector<std::string> ListSourcePaths(const std::string& folder, bool subfolders,
                                         std::vector<TSkippedFolder>* skipped = nullptr);

// The same paths as they are found, not yet in the list's order, and the
// order apart (the listing is cheap, the order costs as much as reading a
// few hundred files): paths[order[k]] is the k-th of the list. The order may
// be worked out on another thread while the files are read.
struct TFoundPaths {
  std::vector<std::string> Paths;
  std::vector<std::string> Names;  // relative to the folder
};
TFoundPaths FindSourcePaths(const std::string& folder, bool subfolders,
                            std::vector<TSkippedFolder>* skipped = nullptr);
std::vector<size_t> SourcePathOrder(const TFoundPaths& found);

// Adds a record for every source file of `folder` to `list` (which the caller
// has cleared), each path being the folder text as given, "/" and the name
// (with `subfolders`, the path relative to the folder, which the record keeps
// as its RelativeName), in the order of Sort, and notes the folders in it.
// With `subfolders`, a file that cannot be opened or read is left out and
// noted in SkippedFiles. Without, filling ends at such a file: the entries of
// the files listed before it and the failing one stay, in listing order, not
// sorted, and EFOpenError passes to the caller. A scan that throws (out of
// memory) ends filling in the same way either way. Runs on the calling thread and reads
// files on helper threads meanwhile; calls processEvents and `added` on the
// calling thread only.
// `scan` reads each file (ScanFile, or one that does more with what it read).
// `added` is told of each record as it joins the list, in the list's order,
// while later files are still being read; once filling throws, what it was
// told of is void (the records may no longer be in the list).
using TScanOne = std::function<TFileScan(const std::string& path, const TProcessEvents&)>;
using TFileAdded = std::function<void(const TFileRecord& record)>;
void FillFileList(TFileList& list, const std::string& folder,
                  const TProcessEvents& processEvents = {}, bool subfolders = false,
                  const TScanOne& scan = ScanFile, const TFileAdded& added = {});

// Whether some subfolder of `folder`, at any depth, holds a source file.
// Subfolders that cannot be listed are passed over; false when `folder`
// cannot be listed.
bool HasSourceFilesBelow(const std::string& folder);

// Scans the files on a few threads at once; the results come back in path
// order, and only once every helper thread has ended. The calling thread takes
// part and is the only one to call processEvents. A scan that throws counts as
// a failure of its file. Once a file has failed no later file is started.
std::vector<TFileScan> ScanFiles(const std::vector<std::string>& paths,
                                 const TProcessEvents& processEvents, const TScanOne& scan = ScanFile);

}  // namespace kelmora
