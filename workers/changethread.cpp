#include "workers/changethread.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace kelmora {

TChangeThread::TChangeThread(const TFileList& list, std::string folder,
                             std::shared_ptr<TSynchronizer> sync, TFileChanged fileChanged)
    : FList(list),
      FFolder(std::move(folder)),
      FSync(std::move(sync)),
      FFileChanged(std::move(fileChanged)) {
  // Armed before the thread starts, so that no change after this point is missed.
  FOpened = FHandle.Open(FFolder, FList.Folder() == FFolder ? FList.Subfolders()
                                                          : std::vector<std::string>());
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

namespace {

// Records looked at between two looks for new notifications during a pass.
constexpr int kPassChunk = 64;
// How often a file that could not be opened is looked at again, in
// milliseconds. A program that holds a file open while it writes it usually
// lets go soon; its close brings no notification of its own.
constexpr int kUnsureWait = 200;

}  // namespace

void TChangeThread::CheckRecord(int i) {
  const TFileRecord& record = FList.Record(i);
  // Most files have not changed, which the folder tells without an open; a
  // change is confirmed through an open, as the file will be read.
  const auto peeked = PeekFileStamp(record->FileName);
  if (peeked && *peeked == record->Stamp())
    return;
  const auto stamp = ReadFileStamp(record->FileName);
  if (!stamp) {
    // A file that has gone is left alone; one that is there is looked at again.
    if (peeked && std::find(FUnsure.begin(), FUnsure.end(), i) == FUnsure.end())
      FUnsure.push_back(i);
    return;
  }
  if (*stamp == record->Stamp())
    return;
  FChangedFile = record;
  if (!FSync->Synchronize([this] { NotifyChange(); }))
    throw std::runtime_error("the main thread has gone");
}

void TChangeThread::CheckUnsure() {
  const std::vector<int> unsure = std::exchange(FUnsure, {});
  for (const int i : unsure)
    if (!FStopRequested)
      CheckRecord(i);
}

void TChangeThread::Execute() {
  if (FOpened) {
    try {
      // The files a notification names are looked at first, at once; a full
      // pass over every record then follows as the safety net for what the
      // notification missed or merged. The list does not change meanwhile.
      // Records by file name, made when a notification first names files: a
      // watcher that a switch of views stops at once never needs it.
      std::unordered_multimap<std::string, int> byName;
      const int count = FList.Count();

      // The first pass needs no signal: it finds what changed between the
      // reading of the files and the arming of the notification.
      bool passDue = true, passAgain = false;
      int next = 0;
      while (!FStopRequested) {
        TChangeNotification::TChanged changed;
        // During a pass, only a look whether something new came.
        const auto wait = FHandle.Wait(passDue ? 0 : FUnsure.empty() ? 1000 : kUnsureWait, &changed);
        if (wait == TChangeNotification::TWait::Failed)
          break;
        if (wait == TChangeNotification::TWait::TimedOut && !passDue)
          CheckUnsure();
        if (wait == TChangeNotification::TWait::Changed) {
          std::sort(changed.Names.begin(), changed.Names.end());
          changed.Names.erase(std::unique(changed.Names.begin(), changed.Names.end()), changed.Names.end());
          if (byName.empty() && !changed.Names.empty())
            for (int i = 0; i < count; ++i)
              byName.emplace(ExtractFileName(FList.Strings(i)), i);
          for (const std::string& name : changed.Names) {
            const auto [first, last] = byName.equal_range(name);
            for (auto it = first; it != last && !FStopRequested; ++it)
              CheckRecord(it->second);
          }
          passAgain = passDue;
          passDue = true;
        }
        if (!passDue)
          continue;
        // A stop request ends the pass early: what it leaves unchecked, the
        // first pass of the next watcher checks.
        for (const int end = std::min(count, next + kPassChunk); next < end && !FStopRequested; ++next)
          CheckRecord(next);
        if (next >= count) {
          next = 0;
          passDue = passAgain;
          passAgain = false;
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
