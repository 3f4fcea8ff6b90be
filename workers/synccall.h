#pragma once
// Synchronous calls from worker threads to the main thread.
//
// A worker hands a method to the main thread with Synchronize and blocks until
// the main thread has run it; an exception thrown by the method is thrown again
// in the worker. The main thread runs pending calls from its event loop, and
// also while it waits for a worker with ServeUntil, so a worker that is being
// waited for can always finish its call. After Close (the owner is going away)
// no further method runs: Synchronize returns false at once.

#include "platform/loopwake.h"

#include <QtCore/qnamespace.h>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kelmora {

class TSynchronizer : public std::enable_shared_from_this<TSynchronizer> {
 public:
  // Create on the main thread: that thread is the one that runs the calls.
  static std::shared_ptr<TSynchronizer> Create();
  ~TSynchronizer();

  // Worker threads. Blocks until `method` has run on the main thread; throws
  // what it threw. Returns false, without running it, once Close was called.
  // A caller holds no lock of its own while it blocks here. Called on the main
  // thread itself, runs `method` at once.
  bool Synchronize(const std::function<void()>& method);

  // Main thread. Runs the pending calls, then returns; runs none while held.
  void ServePending();

  // Main thread. While held, the event loop runs no calls (ServeUntil still
  // does): a modal dialog inside a handler must not let the tree change under it.
  void Hold() { ++FHeld; }
  void Release();

  // Main thread. Runs calls as they come until `done()` holds. `done` is
  // checked after every call and whenever Wake is called.
  void ServeUntil(const std::function<bool()>& done);

  // Any thread: makes ServeUntil look at its condition again.
  void Wake();

  // Main thread: refuses further calls and wakes every waiting worker.
  void Close();

  // Any thread: true while a worker waits for a call that has not run yet.
  bool Pending();

 private:
  struct TCall;
  TSynchronizer();
  void Post();
  void ServeQueue();

  std::unique_ptr<TLoopWake> FWake;  // posted by workers, served by the main thread's event loop
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<std::shared_ptr<TCall>> FQueue;
  bool FClosed = false;
  int FHeld = 0;  // main thread only
  Qt::HANDLE FMainThread;
};

// Holds the calls of a synchronizer for as long as it lives.
class THoldCalls {
 public:
  explicit THoldCalls(TSynchronizer& sync) : FSync(sync) { FSync.Hold(); }
  ~THoldCalls() { FSync.Release(); }
  THoldCalls(const THoldCalls&) = delete;
  THoldCalls& operator=(const THoldCalls&) = delete;

 private:
  TSynchronizer& FSync;
};

}  // namespace kelmora
