#include "workers/usesearch.h"

#include <algorithm>

namespace kelmora {
namespace {

// Files searched between two deliveries: the first uses appear soon, and the
// search costs little more than one over all files at once.
constexpr size_t kBatchFiles = 256;

}  // namespace

TUseSearch::TUseSearch(std::vector<std::string> paths, std::string name, TDeliver deliver)
    : FPaths(std::move(paths)), FName(std::move(name)), FDeliver(std::move(deliver)) {
  FThread = std::thread([this] { Execute(); });
}

TUseSearch::~TUseSearch() {
  Cancel();
  if (FThread.joinable())
    FThread.join();
}

void TUseSearch::Cancel() {
  FCancelled = true;
  // A delivery under way ends before Cancel returns.
  const std::lock_guard<std::mutex> wait(FDelivering);
}

void TUseSearch::Execute() {
  for (size_t from = 0; from < FPaths.size() || from == 0; from += kBatchFiles) {
    const size_t to = std::min(FPaths.size(), from + kBatchFiles);
    const std::vector<std::string> batch(FPaths.begin() + ptrdiff_t(from), FPaths.begin() + ptrdiff_t(to));
    std::vector<TFileUses> found = SearchUses(batch, FName, &FCancelled);
    for (TFileUses& file : found)
      file.File += int(from);
    const std::lock_guard<std::mutex> delivering(FDelivering);
    if (FCancelled)
      return;
    FDeliver(std::move(found), to >= FPaths.size());
    if (to >= FPaths.size())
      return;
  }
}

}  // namespace kelmora
