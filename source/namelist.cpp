#include "source/namelist.h"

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
  FBytes.append(name);
  FEnds.push_back(uint32_t(FBytes.size()));
}

}  // namespace kelmora
