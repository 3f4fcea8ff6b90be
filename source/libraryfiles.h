#pragma once
// The files of the library that a panel follows, in the list's order, each
// with the name the tree shows it by, found by path. The panels keep them
// current as files change, join the list and leave it.

#include "source/filerecord.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kelmora {

class TLibraryFiles {
 public:
  struct TFile {
    TFileRecord Record;
    std::string Shown;
  };

  void Set(std::vector<TFile> files);
  const std::vector<TFile>& Files() const { return FFiles; }
  // The files' paths, in their order.
  std::vector<std::string> Paths() const;
  // The file of `path`; none when it is not one of them.
  const TFile* Find(const std::string& path) const;
  bool Holds(const std::string& path) const { return FIndexOf.contains(path); }

  // The file of `record`'s path was read again: it takes the new record.
  // False when it is not one of them.
  bool Changed(const TFileRecord& record);
  // A file joined the list at `index` (kept within the files): where it was
  // put; none when its path is one of them already.
  std::optional<size_t> Add(TFile file, int index);
  // A file left the list; false when it was not one of them.
  bool Remove(const TFileRecord& record);

 private:
  void Index();

  std::vector<TFile> FFiles;                          // in the list's order
  std::unordered_map<std::string, size_t> FIndexOf;  // by path, into FFiles
};

}  // namespace kelmora
