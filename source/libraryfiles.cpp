#include "source/libraryfiles.h"

#include <algorithm>

namespace kelmora {

void TLibraryFiles::Set(std::vector<TFile> files) {
  FFiles = std::move(files);
  Index();
}

std::vector<std::string> TLibraryFiles::Paths() const {
  std::vector<std::string> paths;
  paths.reserve(FFiles.size());
  for (const TFile& file : FFiles)
    paths.push_back(file.Record->FileName);
  return paths;
}

const TLibraryFiles::TFile* TLibraryFiles::Find(const std::string& path) const {
  const auto found = FIndexOf.find(path);
  return found == FIndexOf.end() ? nullptr : &FFiles[found->second];
}

bool TLibraryFiles::Changed(const TFileRecord& record) {
  if (!record)
    return false;
  const auto found = FIndexOf.find(record->FileName);
  if (found == FIndexOf.end())
    return false;
  FFiles[found->second].Record = record;
  return true;
}

std::optional<size_t> TLibraryFiles::Add(TFile file, int index) {
  if (!file.Record || FIndexOf.contains(file.Record->FileName))
    return std::nullopt;
  const size_t at = size_t(std::clamp<ptrdiff_t>(index, 0, ptrdiff_t(FFiles.size())));
  FFiles.insert(FFiles.begin() + ptrdiff_t(at), std::move(file));
  Index();
  return at;
}

bool TLibraryFiles::Remove(const TFileRecord& record) {
  if (!record)
    return false;
  const auto found = FIndexOf.find(record->FileName);
  if (found == FIndexOf.end())
    return false;
  FFiles.erase(FFiles.begin() + ptrdiff_t(found->second));
  Index();
  return true;
}

void TLibraryFiles::Index() {
  FIndexOf.clear();
  FIndexOf.reserve(FFiles.size());
  for (size_t i = 0; i < FFiles.size(); ++i)
    FIndexOf[FFiles[i].Record->FileName] = i;
}

}  // namespace kelmora
