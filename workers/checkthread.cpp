#include "workers/checkthread.h"

#include <unordered_map>

namespace kelmora {

TCheckThread::TCheckThread(std::vector<std::string> paths, TKnownNames known, TDeliver deliver)
    : FPaths(std::move(paths)), FLibrary(std::move(known)), FDeliver(std::move(deliver)) {
  FThread = std::thread([this] { Execute(); });
}

TCheckThread::~TCheckThread() {
  Cancel();
  if (FThread.joinable())
    FThread.join();
}

void TCheckThread::Changed(const std::string& path) {
  {
    const std::lock_guard<std::mutex> lock(FLock);
    FChanges.push_back({path, true});
  }
  FWake.notify_one();
}

void TCheckThread::Removed(const std::string& path) {
  {
    const std::lock_guard<std::mutex> lock(FLock);
    FChanges.push_back({path, false});
  }
  FWake.notify_one();
}

void TCheckThread::Cancel() {
  {
    const std::lock_guard<std::mutex> lock(FLock);
    FCancelled = true;
  }
  FWake.notify_one();
  // A delivery under way ends before Cancel returns.
  const std::lock_guard<std::mutex> wait(FDelivering);
}

void TCheckThread::Execute() {
  FLibrary.CheckAll(FPaths, &FCancelled);
  FPaths = {};
  for (;;) {
    {
      const std::lock_guard<std::mutex> delivering(FDelivering);
      if (FCancelled)
        return;
      FDeliver(FLibrary.Files());
    }
    std::vector<std::pair<std::string, bool>> changes;
    {
      std::unique_lock<std::mutex> lock(FLock);
      FWake.wait(lock, [this] { return FCancelled || !FChanges.empty(); });
      if (FCancelled)
        return;
      changes.swap(FChanges);
    }
    // A file told of several times is read once, as it is last.
    std::unordered_map<std::string, size_t> last;
    for (size_t i = 0; i < changes.size(); ++i)
      last[changes[i].first] = i;
    for (size_t i = 0; i < changes.size() && !FCancelled; ++i) {
      if (last[changes[i].first] != i)
        continue;
      if (changes[i].second)
        FLibrary.Update(changes[i].first);
      else
        FLibrary.Remove(changes[i].first);
    }
  }
}

}  // namespace kelmora
