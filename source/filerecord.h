#pragma once
// The file record: one source file's path, the names of the functions it
// defines (in file order, duplicates kept) and the stamp taken when they were read.

#include "platform/files.h"
#include "source/encoding.h"
#include "source/namelist.h"

#include <memory>
#include <string>
#include <vector>

namespace kelmora {

class TFileFuncList {
 public:
  explicit TFileFuncList(std::string fileName = {});

  std::string FileName;
  // Of the file's text when its names were read; the names themselves are
  // kept in the program's UTF-8 form (NameToFile gives the file's bytes back).
  TEncoding Encoding = TEncoding::Ansi;
  // The path relative to the scanned folder, as the tree shows the file: its
  // file name when it lies in the folder itself. Empty: the file name.
  std::string RelativeName;
  uint32_t FileSize = 0;
  TFileTime FileTime;

  int Count() const { return int(FNames->size()); }
  std::string_view operator[](int i) const { return (*FNames)[size_t(i)]; }
  const TNameList& Names() const { return *FNames; }

  // The names as they are now. A later change of the record's names never
  // alters a snapshot, so another thread may read it while the main thread
  // re-reads the file.
  std::shared_ptr<const TNameList> NamesSnapshot() const { return FNames; }

  // Name changes happen on the main thread only.
  void ClearNames();
  void SetNames(TNameList names);

  TFileStamp Stamp() const { return {FileSize, FileTime}; }
  void SetStamp(const TFileStamp& stamp);

 private:
  std::shared_ptr<const TNameList> FNames;
};

// Records are shared: the list, the tree nodes and the editor may each hold
// one, and a record stays valid for as long as any of them refers to it.
using TFileRecord = std::shared_ptr<TFileFuncList>;

// The part of a path after its last "/".
std::string ExtractFileName(const std::string& path);

}  // namespace kelmora
