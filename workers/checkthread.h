#pragma once
// The background check of a library: checks every file on a thread of its
// own, then keeps the findings current as files change, appear and go
// (TLibraryCheck), and hands each state of the library's findings over
// through `deliver`, which it calls on that thread: once for the changes
// told while it was busy. Cancelled by Cancel or by destruction; nothing is
// delivered after either has returned.

#include "source/checker.h"
#include "workers/changequeue.h"

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kelmora {

class TCheckThread {
 public:
  // The library as it stands: every file with its findings, in the order of
  // the paths given, those that joined since where they joined. Called on
  // the thread, never again after Cancel; the library may be read only
  // during the call.
  using TDeliver = std::function<void(const TLibraryCheck& library)>;

  TCheckThread(std::vector<std::string> paths, TKnownNames known, TDeliver deliver);
  // Cancels and waits for the thread's end.
  ~TCheckThread();
  TCheckThread(const TCheckThread&) = delete;
  TCheckThread& operator=(const TCheckThread&) = delete;

  // Any thread: the file at `path` changed, or appeared at place `at` in
  // the list (TLibraryCheck::Update), or has gone.
  void Changed(const std::string& path, size_t at = SIZE_MAX) { FQueue.Changed(path, at); }
  void Removed(const std::string& path) { FQueue.Removed(path); }

  // Any thread: nothing is read and nothing is delivered afterwards.
  void Cancel() { FQueue.Cancel(); }

 private:
  void Execute();

  std::vector<std::string> FPaths;
  TLibraryCheck FLibrary;
  TDeliver FDeliver;
  TChangeQueue FQueue;
  std::thread FThread;
};

}  // namespace kelmora
