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

void TCheckThread::Execute() {
  FLibrary.CheckAll(FPaths, FQueue.CancelFlag());
  FPaths = {};
  std::vector<TChangeQueue::TChange> changes;
  while (FQueue.Deliver([this] { FDeliver(FLibrary); }) &&
         FQueue.Wait(changes, [] { return false; }, [] {}))
    FQueue.Apply(FLibrary, changes);
}

}  // namespace kelmora
