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
  FQueue.Tell([&] {
    FName = name;
    FAsked = !name.empty();
  });
}

void TNeedsThread::Execute() {
  // Every body is read at once: a question is then answered without reading.
  FLibrary.ReadAll(FPaths, false, FQueue.CancelFlag());
  FPaths = {};
  bool changed = true;  // since the last answer
  std::vector<TChangeQueue::TChange> changes;
  std::string name;
  while (FQueue.Wait(
      changes, [&] { return FAsked || (changed && !FName.empty()); },
      [&] {
        FAsked = false;
        name = FName;
      })) {
    FQueue.Apply(FLibrary, changes);
    changed = changed || !changes.empty();
    if (name.empty())
      continue;
    TNeeds needs = FindNeeds(FLibrary, name);
    changed = false;
    if (!FQueue.Deliver([&] { FDeliver(name, std::move(needs)); }))
      return;
  }
}

}  // namespace kelmora
