#include "workers/funccountthread.h"

namespace kelmora {

TFuncCountThread::TFuncCountThread(TFuncCounter& owner, TNamesSnapshot names, uint64_t generation)
    : FOwner(owner), FNames(std::move(names)), FGeneration(generation) {
  setAutoDelete(true);
}

void TFuncCountThread::Execute() {
  try {
    FText = FormatCounts(CountFunctions(FNames));
    FOwner.FSync->Synchronize([this] { ShowCounts(); });
  } catch (...) {
    // A job that fails ends without a word, like every worker.
  }
  FOwner.JobEnded();
}

void TFuncCountThread::ShowCounts() { FOwner.Show(FGeneration, FText); }

TFuncCounter::TFuncCounter(std::shared_ptr<TSynchronizer> sync,
                           std::function<void(const QString&)> show)
    : FSync(std::move(sync)), FShow(std::move(show)) {}

TFuncCounter::~TFuncCounter() { WaitForJobs(true); }

void TFuncCounter::Start(const TFileList& list) {
  ++FRunning;
  FPool.start(new TFuncCountThread(*this, SnapshotNames(list), ++FStarted));
}

void TFuncCounter::WaitForJobs(bool dropResults) {
  FDropResults = FDropResults || dropResults;
  FSync->ServeUntil([this] { return FRunning.load() == 0; });
  FPool.waitForDone();
}

void TFuncCounter::Show(uint64_t generation, const QString& text) {
  if (FDropResults || generation < FShown)
    return;
  FShown = generation;
  FShow(text);
}

void TFuncCounter::JobEnded() {
  --FRunning;
  FSync->Wake();
}

}  // namespace kelmora
