#include "workers/funccountthread.h"

namespace kelmora {

TFuncCountThread::TFuncCountThread(TFuncCounter& owner, TNamesSnapshot names, uint64_t generation)
    : FOwner(owner), FNames(std::move(names)), FGeneration(generation) {}

void TFuncCountThread::Execute() {
  try {
    FText = FormatCounts(CountFunctions(FNames));
    if (FOwner.FShowClashes)
      FClashes = CountClashingNames(FNames, &FOwner.FClashCounter);
    FOwner.FSync->Synchronize([this] { ShowCounts(); });
  } catch (...) {
    // A job that fails ends without a word, like every worker.
  }
}

void TFuncCountThread::ShowCounts() { FOwner.Show(FGeneration, FText, FClashes); }

TFuncCounter::TFuncCounter(std::shared_ptr<TSynchronizer> sync,
                           std::function<void(const QString&)> show,
                           std::function<void(long long)> showClashes)
    : FSync(std::move(sync)), FShow(std::move(show)), FShowClashes(std::move(showClashes)) {}

TFuncCounter::~TFuncCounter() { WaitForJobs(true); }

void TFuncCounter::Start(const TFileList& list) {
  Reap(false);
  ++FRunning;
  TJob& job = FJobs.emplace_back();
  auto body = std::make_shared<TFuncCountThread>(*this, SnapshotNames(list), ++FStarted);
  job.Thread = std::thread([this, &job, body] {
    body->Execute();
    job.Done = true;
    --FRunning;
    FSync->Wake();
  });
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
  FSync->ServeUntil([this] { return FRunning.load() == 0; });
  Reap(true);
}

void TFuncCounter::ForgetKept() {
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
