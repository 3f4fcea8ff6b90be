#pragma once
// What a thread that keeps a library current is told from other threads:
// the files that changed, appeared or went, waiting in order until the
// thread takes them, and whether it is cancelled. Its lock also guards
// whatever else the thread is told (Tell). A delivery runs under a lock of
// its own, so that Cancel returns only once no delivery is under way and
// none will start.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kelmora {

class TChangeQueue {
 public:
  struct TChange {
    std::string Path;
    bool There;  // changed or appeared, rather than gone
    size_t At;   // where a file that appeared joins the list
  };

  // Any thread: the file at `path` changed, or appeared at place `at` in the list.
  void Changed(const std::string& path, size_t at = SIZE_MAX) {
    Tell([&] { FChanges.push_back({path, true, at}); });
  }
  // Any thread: the file at `path` has gone.
  void Removed(const std::string& path) {
    Tell([&] { FChanges.push_back({path, false, 0}); });
  }
  // Any thread: runs `change` under the lock, then wakes the thread.
  template <class TChangeFn>
  void Tell(TChangeFn change) {
    {
      const std::lock_guard<std::mutex> lock(FLock);
      change();
    }
    FWake.notify_one();
  }
  // Any thread: the thread stops; returns once no delivery is under way.
  void Cancel() {
    Tell([this] { FCancelled = true; });
    const std::lock_guard<std::mutex> wait(FDelivering);
  }
  const std::atomic<bool>* CancelFlag() const { return &FCancelled; }

  // The thread: waits until a change is told or `ready()` holds (asked
  // under the lock), then takes the changes told since the last Wait, in
  // place of those in `changes`, and calls `take()` under the lock. False
  // when cancelled.
  template <class TReady, class TTake>
  bool Wait(std::vector<TChange>& changes, TReady ready, TTake take) {
    std::unique_lock<std::mutex> lock(FLock);
    FWake.wait(lock, [&] { return FCancelled || !FChanges.empty() || ready(); });
    if (FCancelled)
      return false;
    changes.clear();
    changes.swap(FChanges);
    take();
    return true;
  }
  // The thread: tells `library` the changes in order (Update and Remove),
  // until cancelled.
  template <class TLibrary>
  void Apply(TLibrary& library, const std::vector<TChange>& changes) const {
    for (size_t i = 0; i < changes.size() && !FCancelled; ++i) {
      if (changes[i].There)
        library.Update(changes[i].Path, changes[i].At);
      else
        library.Remove(changes[i].Path);
    }
  }
  // The thread: calls `deliver` unless cancelled; false when cancelled.
  template <class TDeliverFn>
  bool Deliver(TDeliverFn deliver) {
    const std::lock_guard<std::mutex> delivering(FDelivering);
    if (FCancelled)
      return false;
    deliver();
    return true;
  }

 private:
  std::mutex FLock;  // guards FChanges and what Tell changes
  std::condition_variable FWake;
  std::vector<TChange> FChanges;
  std::atomic<bool> FCancelled{false};
  std::mutex FDelivering;  // held while a delivery runs
};

}  // namespace kelmora
