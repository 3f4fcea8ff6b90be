#pragma once
// Count jobs: count the definitions of the file list and the commands among
// them on a thread of their own, then show the status text on the main thread.

#include "workers/funccount.h"
#include "workers/synccall.h"

#include <QString>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>
#include <unordered_map>

namespace kelmora {

class TFuncCounter;

// A count job's thread. Made on the main thread, which takes the snapshot of
// the names then (of every file, or of the files that changed since the last
// count), so the job sees every record either before or after a re-read and
// never looks at the list itself. When the count has been shown and another
// was asked for meanwhile, the main thread hands the same thread a new
// snapshot and it counts again.
class TFuncCountThread {
 public:
  TFuncCountThread(TFuncCounter& owner, bool all, TListCounter::TFiles files, uint64_t generation);

  // Job thread: counts, builds the text, and shows it through a synchronous
  // call; again for as long as the main thread gives it a new snapshot there.
  void Execute();
  // Main thread, inside that synchronous call: shows the result when the
  // count succeeded; answers whether a new snapshot was given to count.
  bool ShowCounts(bool counted);

 private:
  friend class TFuncCounter;
  TFuncCounter& FOwner;
  bool FAll;  // FFiles holds every file; otherwise the files that changed
  TListCounter::TFiles FFiles;
  uint64_t FGeneration;
  QString FText;
  long long FClashes = 0;
};

// Starts count jobs and decides which results reach the status line: a result
// is shown only when no later-started job's result has been shown already.
// At most one job runs at a time and at most one waits: a file that changes
// while a job counts only marks that another count is wanted, and the waiting
// job, once it starts, counts the list as it is then, so that every change
// that came meanwhile is in its result.
class TFuncCounter {
 public:
  // `show` runs on the main thread with the text for the status line;
  // `showClashes`, when given, with the number of names defined in more than
  // one file, which the job then counts as well.
  TFuncCounter(std::shared_ptr<TSynchronizer> sync, std::function<void(const QString&)> show,
               std::function<void(long long)> showClashes = {});
  ~TFuncCounter();

  // Main thread: starts a job over the list as it is now or, while one runs,
  // makes one wait that will count the list as it is when it starts. The list
  // must outlive the jobs (WaitForJobs).
  void Start(const TFileList& list);
  // The same after one record of the list that was counted last was re-read,
  // joined the list (`listed`) or left it (not `listed`): the count looks
  // only at the records that changed since the last one. Every change of
  // the list's names between two counts comes here, or the next count is
  // one of every file.
  void Start(const TFileList& list, const TFileRecord& changed, bool listed);

  // Main thread: waits, still serving synchronous calls, until every started
  // job has ended, the waiting one included. With `dropResults` no further
  // result is shown and a waiting job does not start, which is what the owner
  // wants when it is about to go.
  void WaitForJobs(bool dropResults);

  // Main thread: lets go of what the jobs keep from count to count, unless
  // a job is running (its count replaces it anyway), and of a waiting job.
  // For when the list is emptied, so that its names are not held through the
  // next scan, which starts a job of its own.
  void ForgetKept();

  // Main thread: shows the text of the job started `generation`-th, unless the
  // result of a job started later has been shown already.
  void Show(uint64_t generation, const QString& text, long long clashes = 0);

  // Main thread: how many counts have started so far.
  uint64_t Started() const { return FStarted; }

 private:
  friend class TFuncCountThread;

  struct TJob {
    std::thread Thread;
    std::atomic<bool> Done{false};
  };
  void StartJob(const TFileList& list);
  void Reap(bool all);
  // Main thread: gives `job` the snapshot of the waiting job, if there is one
  // and it may start; answers whether it did.
  bool TakeWaiting(TFuncCountThread& job);
  // Main thread: the snapshot the next job counts, of every file of FList
  // or of the records that changed since the last job's snapshot.
  void TakeSnapshot(bool& all, TListCounter::TFiles& files);

  std::shared_ptr<TSynchronizer> FSync;
  std::function<void(const QString&)> FShow;
  std::function<void(long long)> FShowClashes;
  TClashCounter FClashCounter;  // used by one job at a time
  TListCounter FListCounter;    // used by one job at a time
  // Main thread: the next job counts every file; otherwise the names of the
  // records that changed since the last job's snapshot (none: a record that left).
  bool FCountAll = true;
  std::unordered_map<const void*, std::shared_ptr<const TNameList>> FChanges;
  std::list<TJob> FJobs;  // main thread only; a thread stays here until it is joined
  std::atomic<int> FRunning{0};  // threads that have not ended
  const TFileList* FList = nullptr;  // of the last Start
  bool FCounting = false;  // main thread: a job counts, or its result is on its way
  bool FWaiting = false;   // main thread: another count is wanted after it
  uint64_t FStarted = 0;
  uint64_t FShown = 0;
  bool FDropResults = false;
};

}  // namespace kelmora
