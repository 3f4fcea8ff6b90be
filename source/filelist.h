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

 private:
  std::string FFolder;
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
  TFileFuncList* AddScannedFile(const std::string& path, TFileScan scan);

  int Count() const { return int(FEntries.size()); }
  TFileFuncList* Files(int i) const { return FEntries[size_t(i)].Record.get(); }
  const TFileRecord& Record(int i) const { return FEntries[size_t(i)].Record; }
  const std::string& Strings(int i) const { return FEntries[size_t(i)].Path; }
  const std::vector<TEntry>& Entries() const { return FEntries; }

  // Removes the entries; records still referred to elsewhere stay valid.
  void Clear() { FEntries.clear(); }

  // Ascending by path, locale-aware and ignoring case.
  void Sort();

 private:
  std::vector<TEntry> FEntries;
};

// Names of the folder's entries that end in ".lsp" in any letter case and are
// not folders (symbolic links followed; a dangling link counts as a file), in
// the order the system lists them. Throws EFolderError when the folder cannot be listed.
std::vector<std::string> ListSourceFiles(const std::string& folder);

// Adds a record for every source file of `folder` to `list` (which the caller
// has cleared), in listing order, each path being the folder text as given,
// "/" and the name, then sorts the list. When a file cannot be read, filling
// ends there: the entries before it and the failing one stay, unsorted, and
// EFOpenError passes to the caller. Runs on the calling thread and may read
// files on helper threads meanwhile; calls processEvents on the calling thread only.
void FillFileList(TFileList& list, const std::string& folder,
                  const TProcessEvents& processEvents = {});

// Scans the files on a few threads at once; the results come back in path
// order, and only once every helper thread has ended. The calling thread takes
// part and is the only one to call processEvents. A scan that throws counts as
// a failure of its file. Once a file has failed no later file is started.
using TScanOne = std::function<TFileScan(const std::string& path, const TProcessEvents&)>;
std::vector<TFileScan> ScanFiles(const std::vector<std::string>& paths,
                                 const TProcessEvents& processEvents, const TScanOne& scan = ScanFile);

}  // namespace kelmora
