/*
 * Counts run on a job thread, while the scheduling flags are touched on the main thread alone and
 * so need no lock; what both sides read, FRunning and Done, is atomic. StartJob gives a new thread
 * a snapshot, or marks a count as waiting while one is under way. The thread counts, then makes a
 * synchronous call in which ShowCounts shows the result and TakeWaiting may refill the same job
 * for another round. Changes gather in FChanges until a snapshot takes them.
 */
#include "workers/funccountthread.h"

namespace kelmora {

TFuncCountThread::TFuncCountThread(TFuncCounter& owner, bool all, TListCounter::TFiles files,
                                   uint64_t generation)
    : FOwner(owner), FAll(all), FFiles(std::move(files)), FGeneration(generation) {}

void TFuncCountThread::Execute() {
  for (bool again = true; again;) {
    bool counted = false;
    try {
      TClashCounter* clashes = FOwner.FShowClashes ? &FOwner.FClashCounter : nullptr;
      const TListCounter::TResult result = FAll ? FOwner.FListCounter.CountAll(FFiles, clashes)
                                                : FOwner.FListCounter.CountChanges(FFiles, clashes);
      FText = FormatCounts(result.Counts);
      FClashes = result.Clashes;
      counted = true;
    } catch (...) {
      // A count that fails shows nothing, without a word, like every worker.
      // What it kept may be half changed: the next count counts every file.
      FOwner.FListCounter.Clear();
      FOwner.FClashCounter.Clear();
    }
    // The names are let go of here, not on the main thread.
    FFiles.clear();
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
  else
    FOwner.FCountAll = true;
  // Comes after FCountAll is set: a count waiting behind a failed one then takes every file, since
  // changes alone would be applied to emptied counters.
  return FOwner.TakeWaiting(*this);
}

TFuncCounter::TFuncCounter(std::shared_ptr<TSynchronizer> sync,
                           std::function<void(const QString&)> show,
                           std::function<void(long long)> showClashes)
    : FSync(std::move(sync)), FShow(std::move(show)), FShowClashes(std::move(showClashes)) {}

TFuncCounter::~TFuncCounter() { WaitForJobs(true); }

void TFuncCounter::Start(const TFileList& list) {
  FCountAll = true;
  FChanges.clear();
  StartJob(list);
}

void TFuncCounter::Start(const TFileList& list, const TFileRecord& changed, bool listed) {
  if (&list != FList)
    FCountAll = true;
  // Keyed by record, so changes before the next snapshot collapse into the latest: a record
  // re-read twice and then removed leaves one entry with null names, a removal.
  if (!FCountAll && changed)
    FChanges[changed.get()] = listed ? changed->NamesSnapshot() : nullptr;
  StartJob(list);
}

void TFuncCounter::TakeSnapshot(bool& all, TListCounter::TFiles& files) {
  all = FCountAll;
  files.clear();
  if (all) {
    files = TListCounter::Snapshot(*FList);
  } else {
    files.reserve(FChanges.size());
    for (auto& [record, names] : FChanges)
      files.push_back({record, std::move(names)});
  }
  FCountAll = false;
  FChanges.clear();
}

void TFuncCounter::StartJob(const TFileList& list) {
  FList = &list;
  if (FCounting) {
    FWaiting = true;
    return;
  }
  Reap(false);
  bool all = true;
  TListCounter::TFiles files;
  TakeSnapshot(all, files);
  auto body = std::make_shared<TFuncCountThread>(*this, all, std::move(files), FStarted + 1);
  TJob& job = FJobs.emplace_back();
  ++FRunning;
  try {
    // A std::list node keeps its address while other jobs come and go, so the thread can hold a
    // reference to its own.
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
  // Raised only once the thread exists, so a failed start uses up no number; the job already
  // carries this value.
  ++FStarted;
  FCounting = true;
  FWaiting = false;
}

bool TFuncCounter::TakeWaiting(TFuncCountThread& job) {
  if (!FWaiting || FDropResults || !FList)
    return false;
  TakeSnapshot(job.FAll, job.FFiles);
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
  // A job may be blocked in its synchronous call to this thread; joining without serving it would
  // leave each waiting for the other.
  FSync->ServeUntil([this] { return FRunning.load() == 0; });
  Reap(true);
  FCounting = false;
}

void TFuncCounter::ForgetKept() {
  FWaiting = false;
  FCountAll = true;
  FChanges.clear();
  // Jobs start on this thread only, so none can start meanwhile; one that
  // has counted down has left the counter.
  if (FRunning.load() == 0) {
    FClashCounter.Clear();
    FListCounter.Clear();
  }
}

void TFuncCounter::Show(uint64_t generation, const QString& text, long long clashes) {
  // With FShown at 4, a result numbered 3 is dropped, while 4 or 5 passes.
  if (FDropResults || generation < FShown)
    return;
  FShown = generation;
  FShow(text);
  if (FShowClashes)
    FShowClashes(clashes);
}

}  // namespace kelmora
