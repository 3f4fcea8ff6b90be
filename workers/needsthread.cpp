#include "workers/needsthread.h"

namespace kelmora {

TNeedsThread::TNeedsThread(std::vector<std::string> paths, TKnownNames known, TDeliver deliver)
    : FPaths(std::move(paths)), FLibrary(std::move(known)), FDeliver(std::move(deliver)) {
  FThread = std::thread([this] { Execute(); });
}

TNeedsThread::~TNeedsThread() {
  Cancel();
  if (FThread.joinable())
    FThread.join();
}

void TNeedsThread::Ask(const std::string& name) {
  {
    const std::lock_guard<std::mutex> lock(FLock);
    FName = name;
    FAsked = !name.empty();
  }
  FWake.notify_one();
}

void TNeedsThread::Changed(const std::string& path, size_t at) {
  {
    const std::lock_guard<std::mutex> lock(FLock);
    FChanges.push_back({path, true, at});
  }
  FWake.notify_one();
}

void TNeedsThread::Removed(const std::string& path) {
  {
    const std::lock_guard<std::mutex> lock(FLock);
    FChanges.push_back({path, false, 0});
  }
  FWake.notify_one();
}

void TNeedsThread::Cancel() {
  {
    const std::lock_guard<std::mutex> lock(FLock);
    FCancelled = true;
  }
  FWake.notify_one();
  // A delivery under way ends before Cancel returns.
  const std::lock_guard<std::mutex> wait(FDelivering);
}

void TNeedsThread::Execute() {
  // Every body is read at once: a question is then answered without reading.
  FLibrary.ReadAll(FPaths, false, &FCancelled);
  FPaths = {};
  bool changed = true;  // since the last answer
  for (;;) {
    std::vector<TChange> changes;
    std::string name;
    {
      std::unique_lock<std::mutex> lock(FLock);
      FWake.wait(lock, [&] { return FCancelled || !FChanges.empty() || FAsked || (changed && !FName.empty()); });
      if (FCancelled)
        return;
      changes.swap(FChanges);
      FAsked = false;
      name = FName;
    }
    for (size_t i = 0; i < changes.size() && !FCancelled; ++i) {
      const TChange& change = changes[i];
      if (change.There)
        FLibrary.Update(change.Path, change.At);
      else
        FLibrary.Remove(change.Path);
    }
    changed = changed || !changes.empty();
    if (name.empty())
      continue;
    TNeeds needs = FindNeeds(FLibrary, name);
    changed = false;
    const std::lock_guard<std::mutex> delivering(FDelivering);
    if (FCancelled)
      return;
    FDeliver(name, std::move(needs));
  }
}

}  // namespace kelmora
