#pragma once
// The background reading of what functions need: reads every file of a
// library on a thread of its own (TLibraryDefinitions), then keeps it current
// as files change, appear and go, and answers the name last asked for
// (FindNeeds) through `deliver`, which it calls on that thread: once the
// library is read, after each question, and after the changes told while it
// was busy. Cancelled by Cancel or by destruction; nothing is delivered
// after either has returned.

#include "source/needs.h"
#include "workers/changequeue.h"

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kelmora {

class TNeedsThread {
 public:
  // The name asked (the program's UTF-8 form) and its needs. Called on the
  // thread, never again after Cancel.
  using TDeliver = std::function<void(const std::string& name, TNeeds needs)>;

  TNeedsThread(std::vector<std::string> paths, TKnownNames known, TDeliver deliver);
  // Cancels and waits for the thread's end.
  ~TNeedsThread();
  TNeedsThread(const TNeedsThread&) = delete;
  TNeedsThread& operator=(const TNeedsThread&) = delete;

  // Any thread: the name to answer from now on; an empty one asks nothing
  // (changes are still followed).
  void Ask(const std::string& name);
  // Any thread: the file at `path` changed, or appeared at place `at` in
  // the list (TLibraryDefinitions::Update), or has gone.
  void Changed(const std::string& path, size_t at = SIZE_MAX) { FQueue.Changed(path, at); }
  void Removed(const std::string& path) { FQueue.Removed(path); }

  // Any thread: nothing is read and nothing is delivered afterwards.
  void Cancel() { FQueue.Cancel(); }

 private:
  void Execute();

  std::vector<std::string> FPaths;
  TLibraryDefinitions FLibrary;
  TDeliver FDeliver;
  TChangeQueue FQueue;  // its lock guards FName and FAsked too
  std::string FName;
  bool FAsked = false;  // a question waits for its answer
  std::thread FThread;
};

}  // namespace kelmora
