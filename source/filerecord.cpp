#include "source/filerecord.h"

#include "platform/paths.h"

namespace kelmora {
namespace {
const std::shared_ptr<const TNameList>& EmptyNames() {
  static const auto empty = std::make_shared<const TNameList>();
  return empty;
}
}  // namespace

TFileFuncList::TFileFuncList(std::string fileName)
    : FileName(std::move(fileName)), FNames(EmptyNames()) {}

void TFileFuncList::ClearNames() { FNames = EmptyNames(); }

void TFileFuncList::SetNames(TNameList names) {
  FNames = names.empty() ? EmptyNames() : std::make_shared<const TNameList>(std::move(names));
}

void TFileFuncList::SetStamp(const TFileStamp& stamp) {
  FileSize = stamp.Size;
  FileTime = stamp.Time;
}

std::string ExtractFileName(const std::string& path) {
  const auto slash = path.find_last_of(kPathSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace kelmora
