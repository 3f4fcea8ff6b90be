#include "workers/checkthread.h"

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

void TCheckThread::Changed(const std::string& path, size_t at) {
  {
    const std::lock_guard<std::mutex> lock(FLock);
    FChanges.push_back({path, true, at});
  }
  FWake.notify_one();
}

void TCheckThread::Removed(const std::string& path) {
  {
    const std::lock_guard<std::mutex> lock(FLock);
    FChanges.push_back({path, false, 0});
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
      FDeliver(FLibrary);
    }
    std::vector<TChange> changes;
    {
      std::unique_lock<std::mutex> lock(FLock);
      FWake.wait(lock, [this] { return FCancelled || !FChanges.empty(); });
      if (FCancelled)
        return;
      changes.swap(FChanges);
    }
    for (size_t i = 0; i < changes.size() && !FCancelled; ++i) {
      const TChange& change = changes[i];
      if (change.There)
        FLibrary.Update(change.Path, change.At);
      else
        FLibrary.Remove(change.Path);
    }
  }
}

}  // namespace kelmora
