#include "workers/funccountthread.h"

namespace kelmora {

TFuncCountThread::TFuncCountThread(TFuncCounter& owner, TNamesSnapshot names, uint64_t generation)
    : FOwner(owner), FNames(std::move(names)), FGeneration(generation) {}

void TFuncCountThread::Execute() {
  for (bool again = true; again;) {
    bool counted = false;
    try {
      FText = FormatCounts(CountFunctions(FNames));
      if (FOwner.FShowClashes)
        FClashes = CountClashingNames(FNames, &FOwner.FClashCounter);
      counted = true;
    } catch (...) {
      // A count that fails shows nothing, without a word, like every worker.
    }
    // The names are let go of here, not on the main thread.
    FNames.clear();
    again = false;
    try {
      if (!FOwner.FSync->Synchronize([&] { again = ShowCounts(counted); }))
        return;  // the owner is going
    } catch (...) {
      return;
    }
  }
}

bool TFuncCountThread::ShowCounts(bool counted) {
  FOwner.FCounting = false;
  if (counted)
    FOwner.Show(FGeneration, FText, FClashes);
  return FOwner.TakeWaiting(*this);
}

TFuncCounter::TFuncCounter(std::shared_ptr<TSynchronizer> sync,
                           std::function<void(const QString&)> show,
                           std::function<void(long long)> showClashes)
    : FSync(std::move(sync)), FShow(std::move(show)), FShowClashes(std::move(showClashes)) {}

TFuncCounter::~TFuncCounter() { WaitForJobs(true); }

void TFuncCounter::Start(const TFileList& list) {
  FList = &list;
  if (FCounting) {
    FWaiting = true;
    return;
  }
  Reap(false);
  auto body = std::make_shared<TFuncCountThread>(*this, SnapshotNames(list), FStarted + 1);
  TJob& job = FJobs.emplace_back();
  ++FRunning;
  try {
    job.Thread = std::thread([this, &job, body] {
      body->Execute();
      job.Done = true;
      --FRunning;
      FSync->Wake();
    });
  } catch (...) {
    --FRunning;
    FJobs.pop_back();
    throw;
  }
  ++FStarted;
  FCounting = true;
  FWaiting = false;
}

bool TFuncCounter::TakeWaiting(TFuncCountThread& job) {
  if (!FWaiting || FDropResults || !FList)
    return false;
  job.FNames = SnapshotNames(*FList);
  job.FGeneration = ++FStarted;
  FWaiting = false;
  FCounting = true;
  return true;
}

void TFuncCounter::Reap(bool all) {
  for (auto it = FJobs.begin(); it != FJobs.end();) {
    if (all || it->Done) {
      it->Thread.join();
      it = FJobs.erase(it);
    } else {
      ++it;
    }
  }
}

void TFuncCounter::WaitForJobs(bool dropResults) {
  FDropResults = FDropResults || dropResults;
  if (FDropResults)
    FWaiting = false;
  FSync->ServeUntil([this] { return FRunning.load() == 0; });
  Reap(true);
  FCounting = false;
}

void TFuncCounter::ForgetKept() {
  FWaiting = false;
  // Jobs start on this thread only, so none can start meanwhile; one that
  // has counted down has left the counter.
  if (FRunning.load() == 0)
    FClashCounter.Clear();
}

void TFuncCounter::Show(uint64_t generation, const QString& text, long long clashes) {
  if (FDropResults || generation < FShown)
    return;
  FShown = generation;
  FShow(text);
  if (FShowClashes)
    FShowClashes(clashes);
}

}  // namespace kelmora
