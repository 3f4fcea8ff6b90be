#include "workers/changethread.h"

namespace kelmora {

TChangeThread::TChangeThread(const TFileList& list, std::string folder,
                             std::shared_ptr<TSynchronizer> sync, TFileChanged fileChanged)
    : FList(list),
      FFolder(std::move(folder)),
      FSync(std::move(sync)),
      FFileChanged(std::move(fileChanged)) {
  // Armed before the thread starts, so that no change after this point is missed.
  FOpened = FHandle.Open(FFolder);
  FThread = std::thread([this] { Execute(); });
}

TChangeThread::~TChangeThread() { Stop(); }

void TChangeThread::Stop() {
  FStopRequested = true;
  FHandle.Wake();
  FSync->ServeUntil([this] { return FEnded.load(); });
  if (FThread.joinable())
    FThread.join();
}

void TChangeThread::Execute() {
  if (FOpened) {
    try {
      // The first pass needs no signal: it finds what changed between the
      // reading of the files and the arming of the notification.
      bool pass = true;
      while (!FStopRequested) {
        if (!pass) {
          const auto wait = FHandle.Wait(1000);
          if (wait == TChangeNotification::TWait::Failed)
            break;
          if (wait != TChangeNotification::TWait::Changed)
            continue;
        }
        pass = false;
        // A stop request ends the pass early: what it leaves unchecked, the
        // first pass of the next watcher checks.
        const int count = FList.Count();
        for (int i = 0; i < count && !FStopRequested; ++i) {
          const TFileRecord& record = FList.Record(i);
          const auto stamp = ReadFileStamp(record->FileName);
          if (!stamp || *stamp == record->Stamp())
            continue;
          FChangedFile = record;
          if (!FSync->Synchronize([this] { NotifyChange(); }))
            throw std::runtime_error("the main thread has gone");
        }
      }
    } catch (...) {
      // A failed re-read ends the watcher without a word; the next busy state starts another.
    }
  }
  FChangedFile.reset();
  FEnded = true;
  FSync->Wake();
}

void TChangeThread::NotifyChange() { FFileChanged(FChangedFile); }

}  // namespace kelmora
