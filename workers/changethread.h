#pragma once
// The change watcher: waits for the system to report a change in the scanned
// folder; looks at once at the files the report names, then compares every
// record's stamp with its file, and hands each record whose file differs to
// the main thread, waiting until the main thread has re-read it. It changes
// nothing itself. Runs on a thread of its own.

#include "platform/changenotify.h"
#include "source/filelist.h"
#include "workers/synccall.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kelmora {

class TChangeThread {
 public:
  // Runs on the main thread, inside the watcher's synchronous call; a failure
  // it throws ends the watcher.
  using TFileChanged = std::function<void(const TFileRecord&)>;

  // Starts watching `folder` at once, with the subfolders the list was filled
  // with when it was filled from that same folder; a first pass hands over
  // every file that changed since it was read. The list must not change while the watcher
  // runs: the owner stops the watcher first.
  TChangeThread(const TFileList& list, std::string folder, std::shared_ptr<TSynchronizer> sync,
                TFileChanged fileChanged);
  // Stops the watcher when it still runs.
  ~TChangeThread();

  // Main thread: sets the stop request, wakes the waiting thread and waits for
  // its end, serving its synchronous calls meanwhile. A pass over the list
  // that is under way ends after the file it is at.
  void Stop();

  const std::string& Folder() const { return FFolder; }

  // True once the thread has ended, on its own or after Stop.
  bool Ended() const { return FEnded.load(); }

 private:
  void Execute();
  // Hands record `i` to the main thread when its file's stamp differs. A
  // file that is there but cannot be opened (another program holds it open
  // for writing) is kept in FUnsure, to be looked at again shortly.
  void CheckRecord(int i);
  // Looks again at the files that could not be opened.
  void CheckUnsure();
  void NotifyChange();

  const TFileList& FList;
  std::string FFolder;
  std::shared_ptr<TSynchronizer> FSync;
  TFileChanged FFileChanged;
  TChangeNotification FHandle;
  bool FOpened = false;
  TFileRecord FChangedFile;
  std::vector<int> FUnsure;
  std::atomic<bool> FStopRequested{false};
  std::atomic<bool> FEnded{false};
  std::thread FThread;
};

}  // namespace kelmora
