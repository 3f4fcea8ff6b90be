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

namespace kelmora {

class TFuncCounter;

// One count job. Made on the main thread, which takes the snapshot of the names
// then, so the job sees every record either before or after a re-read and never
// looks at the list itself. Runs on a thread of its own.
class TFuncCountThread {
 public:
  TFuncCountThread(TFuncCounter& owner, TNamesSnapshot names, uint64_t generation);

  // Job thread: counts, builds the text, and shows it through a synchronous call.
  void Execute();
  // Main thread, inside that synchronous call.
  void ShowCounts();

 private:
  TFuncCounter& FOwner;
  TNamesSnapshot FNames;
  uint64_t FGeneration;
  QString FText;
  long long FClashes = 0;
};

// Starts count jobs and decides which results reach the status line: a result
// is shown only when no later-started job's result has been shown already.
class TFuncCounter {
 public:
  // `show` runs on the main thread with the text for the status line;
  // `showClashes`, when given, with the number of names defined in more than
  // one file, which the job then counts as well.
  TFuncCounter(std::shared_ptr<TSynchronizer> sync, std::function<void(const QString&)> show,
               std::function<void(long long)> showClashes = {});
  ~TFuncCounter();

  // Main thread: starts a job over the list as it is now.
  void Start(const TFileList& list);

  // Main thread: waits, still serving synchronous calls, until every started
  // job has ended. With `dropResults` no further result is shown, which is
  // what the owner wants when it is about to go.
  void WaitForJobs(bool dropResults);

  // Main thread: lets go of what the jobs keep from count to count, unless
  // a job is running (its count replaces it anyway). For when the list is
  // emptied, so that its names are not held through the next scan.
  void ForgetKept();

  // Main thread: shows the text of the job started `generation`-th, unless the
  // result of a job started later has been shown already.
  void Show(uint64_t generation, const QString& text, long long clashes = 0);

 private:
  friend class TFuncCountThread;

  struct TJob {
    std::thread Thread;
    std::atomic<bool> Done{false};
  };
  void Reap(bool all);

  std::shared_ptr<TSynchronizer> FSync;
  std::function<void(const QString&)> FShow;
  std::function<void(long long)> FShowClashes;
  TClashCounter FClashCounter;  // shared by the jobs
  std::list<TJob> FJobs;  // main thread only
  std::atomic<int> FRunning{0};
  uint64_t FStarted = 0;
  uint64_t FShown = 0;
  bool FDropResults = false;
};

}  // namespace kelmora
