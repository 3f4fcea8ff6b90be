#include "workers/changethread.h"

#include "platform/paths.h"

#include <algorithm>
#include <utility>

namespace kelmora {

TChangeThread::TChangeThread(const TFileList& list, std::string folder, std::shared_ptr<TSynchronizer> sync,
                             TFileChanged fileChanged, TFileAdded fileAdded, TFileRemoved fileRemoved)
    : FList(list),
      FFolder(std::move(folder)),
      FSync(std::move(sync)),
      FFileChanged(std::move(fileChanged)),
      FFileAdded(std::move(fileAdded)),
      FFileRemoved(std::move(fileRemoved)) {
  const bool listsFolder = FList.Folder() == FFolder;
  FFollowFiles = listsFolder && FList.Complete() && FFileAdded && FFileRemoved;
  // Armed before the thread starts, so that no change after this point is missed.
  FOpened = FHandle.Open(FFolder, listsFolder ? FList.Subfolders() : std::vector<std::string>());
  FNamesSuffice = listsFolder;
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
// How often a file that could not be opened, or had gone, is looked at
// again, in milliseconds. A program that holds a file open while it writes it
// usually lets go soon; its close brings no notification of its own.
constexpr int kUnsureWait = 200;

// Thrown to end a listing of the folders that a stop request cuts short.
struct TStopped {};

}  // namespace

TFileRecord TChangeThread::Listed(const std::string& path) {
  if (!FByPathMade) {
    FByPathMade = true;
    FByPath.reserve(size_t(FList.Count()));
    for (const auto& entry : FList.Entries())
      if (entry.Record)
        FByPath.emplace(entry.Record->FileName, entry.Record);
  }
  const auto it = FByPath.find(path);
  return it == FByPath.end() ? nullptr : it->second;
}

void TChangeThread::Unsure(const std::string& path) {
  if (std::none_of(FUnsure.begin(), FUnsure.end(), [&](const TUnsure& u) { return u.Path == path; }))
    FUnsure.push_back({path, std::chrono::steady_clock::now()});
}

void TChangeThread::NoteLink(const std::string& path) {
  // A change to what a link leads to comes with no notification for the
  // folder of the link: only full passes find it.
  if (FNamesSuffice && IsSymbolicLink(path))
    FNamesSuffice = false;
}

void TChangeThread::CheckPath(const std::string& path, bool again) {
  NoteLink(path);
  if (const TFileRecord record = Listed(path))
    CheckRecord(record, again);
  else if (FFollowFiles)
    CheckNew(path);
}

void TChangeThread::CheckRecord(const TFileRecord& record, bool again) {
  // Most files have not changed, which the folder tells without an open; a
  // change is confirmed through an open, as the file will be read.
  const auto peeked = PeekFileStamp(record->FileName);
  if (peeked && *peeked == record->Stamp())
    return;
  if (!peeked) {
    // Gone, or no file any more. Without following the files it is left alone.
    if (!FFollowFiles)
      return;
    if (!again) {
      Unsure(record->FileName);
      return;
    }
    const std::string path = record->FileName;
    if (!FSync->Synchronize([&] { FFileRemoved(record); }))
      throw std::runtime_error("the main thread has gone");
    FRemoved.insert(record.get());
    const auto it = FByPath.find(path);
    if (it != FByPath.end() && it->second == record)
      FByPath.erase(it);
    return;
  }
  const auto stamp = ReadFileStamp(record->FileName);
  if (!stamp) {
    Unsure(record->FileName);
    return;
  }
  if (*stamp == record->Stamp())
    return;
  FChangedFile = record;
  if (!FSync->Synchronize([this] { NotifyChange(); }))
    throw std::runtime_error("the main thread has gone");
}

void TChangeThread::CheckNew(const std::string& path) {
  if (!IsSourceFileName(ExtractFileName(path)) || !PeekFileStamp(path))
    return;  // no source file, gone again, or a folder
  NoteLink(path);
  if (!ReadFileStamp(path)) {
    Unsure(path);
    return;
  }
  if (!FSync->Synchronize([&] { FFileAdded(path); }))
    throw std::runtime_error("the main thread has gone");
  const int index = FList.IndexOf(path);
  if (index >= 0 && FByPathMade) {
    // The key lives in the record it leads to: a record that goes takes its key with it.
    FByPath.erase(path);
    if (const TFileRecord& record = FList.Record(index))
      FByPath.emplace(record->FileName, record);
  }
}

void TChangeThread::CheckUnsure() {
  const auto due = std::chrono::steady_clock::now() - std::chrono::milliseconds(kUnsureWait);
  const auto later = std::find_if(FUnsure.begin(), FUnsure.end(), [&](const TUnsure& u) { return u.Since > due; });
  std::vector<TUnsure> unsure(std::make_move_iterator(FUnsure.begin()), std::make_move_iterator(later));
  FUnsure.erase(FUnsure.begin(), later);
  for (const TUnsure& u : unsure)
    if (!FStopRequested)
      CheckPath(u.Path, true);
}

void TChangeThread::ListFolders() {
  // Twice when subfolders were made since: a file made in one before it was
  // watched is found by the second listing.
  for (int round = 0; round < 2 && !FStopRequested; ++round) {
    std::vector<std::string> paths;
    bool watchedMore = false;
    try {
      if (FList.WithSubfolders()) {
        TSourceTree tree = ListSourceTree(FFolder, [this] {
          if (FStopRequested)
            throw TStopped();
        });
        for (const std::string& subfolder : tree.Subfolders)
          watchedMore = FHandle.Watch(subfolder) || watchedMore;
        paths = std::move(tree.Files);
      } else {
        paths = ListSourceFiles(FFolder);
      }
    } catch (...) {
      return;  // stopped, or the folder cannot be listed now: nothing joins
    }
    for (const std::string& name : paths) {
      if (FStopRequested)
        return;
      const std::string path = FFolder + kPathDelim + name;
      if (!Listed(path))
        CheckNew(path);
    }
    if (!watchedMore)
      return;
  }
}

void TChangeThread::Execute() {
  if (FOpened) {
    try {
      // The files a notification names are looked at, at once. Where that
      // is all that can have changed, that is all the notification costs;
      // otherwise a full pass over every record follows: where the system
      // does not name the files (or its queue overflowed), where a folder
      // could not be watched, where the list holds files outside the folders
      // watched, where a listed file is a link (a change to what it leads to
      // is not the folder's), and where folders came or went, the paths of
      // whose files no notification names any more. Where a notification
      // cannot name the files, or folders came or went, the pass also lists
      // the folders for source files that are not listed.
      //
      // The first pass needs no signal: it finds what changed between the
      // reading of the files and the arming of the notification.
      bool passDue = true, passAgain = false, listDue = FFollowFiles;
      bool inPass = false, firstPass = true;
      std::vector<TFileRecord> pass;  // the records listed when the pass began
      size_t next = 0;
      while (!FStopRequested) {
        TChangeNotification::TChanged changed;
        // During a pass, only a look whether something new came.
        const auto wait = FHandle.Wait(passDue ? 0 : FUnsure.empty() ? 1000 : kUnsureWait, &changed);
        if (wait == TChangeNotification::TWait::Failed)
          break;
        // Also while notifications keep coming.
        if (!FUnsure.empty())
          CheckUnsure();
        if (wait == TChangeNotification::TWait::Changed) {
          std::sort(changed.Paths.begin(), changed.Paths.end());
          changed.Paths.erase(std::unique(changed.Paths.begin(), changed.Paths.end()), changed.Paths.end());
          for (const std::string& path : changed.Paths) {
            if (FStopRequested)
              break;
            CheckPath(path, false);
          }
          listDue = listDue || (FFollowFiles && (changed.All || changed.Folders));
          if (changed.All || changed.Folders || !FNamesSuffice || !FHandle.NamesEveryChange()) {
            passAgain = passDue;
            passDue = true;
          }
        }
        if (!passDue)
          continue;
        if (!inPass) {
          pass.assign(FList.Entries().size(), nullptr);
          std::transform(FList.Entries().begin(), FList.Entries().end(), pass.begin(),
                         [](const TFileList::TEntry& entry) { return entry.Record; });
          FRemoved.clear();
          next = 0;
          inPass = true;
        }
        // A stop request ends the pass early: what it leaves unchecked, the
        // first pass of the next watcher checks.
        for (const size_t end = std::min(pass.size(), next + kPassChunk); next < end && !FStopRequested; ++next)
          if (!FRemoved.contains(pass[next].get())) {
            if (firstPass)
              NoteLink(pass[next]->FileName);
            CheckRecord(pass[next], false);
          }
        if (next < pass.size() || FStopRequested)
          continue;
        if (listDue) {
          listDue = false;
          ListFolders();
        }
        inPass = false;
        firstPass = false;
        pass.clear();
        passDue = passAgain;
        passAgain = false;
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
