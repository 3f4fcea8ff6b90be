#include "source/namelist.h"

#include "platform/textcompare.h"

#include <limits>
#include <stdexcept>

namespace kelmora {
namespace {

void CheckRoom(size_t now, size_t more) {
  if (more > std::numeric_limits<uint32_t>::max() - now)
    throw std::length_error("names of one file over 4 GB");
}

}  // namespace

void TNameList::push_back(std::string_view name) {
  CheckRoom(FBytes.size(), name.size());
  FKeyHashes.clear();
  FBytes.append(name);
  FEnds.push_back(uint32_t(FBytes.size()));
}

void AddKeyHashesCI(TNameList& names) {
  std::vector<uint32_t> hashes;
  hashes.reserve(names.size());
  for (const std::string_view name : names)
    hashes.push_back(uint32_t(SortKeyHashCI(name)));
  names.SetKeyHashes(std::move(hashes));
}

uint32_t KeyHashCI(const TNameList& names, size_t i) {
  return names.HasKeyHashes() ? names.KeyHash(i) : uint32_t(SortKeyHashCI(names[i]));
}

}  // namespace kelmora
