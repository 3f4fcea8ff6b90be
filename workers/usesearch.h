#pragma once
// The background search for the uses of one name over the files of a list.
// Runs on a thread of its own and hands its results over, in list order, one
// batch of files at a time, through `deliver`, which it calls on that thread.
// Cancelled by Cancel or by destruction; no batch is delivered after either
// has returned.

#include "source/uses.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelmora {

class TUseSearch {
 public:
  // `found`: the files of this batch that use the name, that could not be
  // read or that were too large to be searched (TFileUses::File is an index
  // into `paths`); `finished`: the last call, once every file has been
  // searched. Called on the search's thread, never again after Cancel.
  using TDeliver = std::function<void(std::vector<TFileUses> found, bool finished)>;

  TUseSearch(std::vector<std::string> paths, std::string name, TDeliver deliver);
  // Cancels and waits for the thread's end.
  ~TUseSearch();
  TUseSearch(const TUseSearch&) = delete;
  TUseSearch& operator=(const TUseSearch&) = delete;

  // Any thread: no file is started and nothing is delivered afterwards.
  void Cancel();

 private:
  void Execute();

  std::vector<std::string> FPaths;
  std::string FName;
  TDeliver FDeliver;
  std::atomic<bool> FCancelled{false};
  std::mutex FDelivering;  // held while a batch is delivered, so Cancel can wait it out
  std::thread FThread;
};

}  // namespace kelmora
