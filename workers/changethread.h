#pragma once
// The change watcher: waits for the system to report a change in the scanned
// folder; looks at once at the files the report names, then, unless those
// are all that can have changed, compares every record's stamp with its file.
// It hands each record whose file differs to the main thread, waiting until
// the main thread has re-read it. When it
// watches the folder a complete list was filled from, it also hands over the
// source files that appear in the folders (and the list's new subfolders) and
// the records whose files have gone, for the main thread to add to the list
// or take out of it. It changes nothing itself. Runs on a thread of its own.

#include "platform/changenotify.h"
#include "source/filelist.h"
#include "workers/synccall.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kelmora {

class TChangeThread {
 public:
  // Each runs on the main thread, inside the watcher's synchronous call; a
  // failure it throws ends the watcher.
  //   TFileChanged: a listed file changed; re-read the record.
  //   TFileAdded: a source file that is not listed appeared at `path`; it may
  //     join the list.
  //   TFileRemoved: a listed file has gone (deleted, or renamed to a name
  //     that is no source file's); the record may leave the list.
  using TFileChanged = std::function<void(const TFileRecord&)>;
  using TFileAdded = std::function<void(const std::string& path)>;
  using TFileRemoved = std::function<void(const TFileRecord&)>;

  // Starts watching `folder` at once, with the subfolders the list was filled
  // with when it was filled from that same folder; a first pass hands over
  // every file that changed since it was read. The list changes only through
  // the calls the watcher makes while it runs: the owner stops the watcher
  // before it changes the list otherwise. Files appear and go only when
  // `fileAdded` and `fileRemoved` are given and the list is complete and was
  // filled from `folder`; otherwise a file that has gone is left alone.
  TChangeThread(const TFileList& list, std::string folder, std::shared_ptr<TSynchronizer> sync,
                TFileChanged fileChanged, TFileAdded fileAdded = {}, TFileRemoved fileRemoved = {});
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
  // Looks at the file at `path`: a listed one as CheckRecord does, one that
  // is not listed as a new file. `again`: it was unsure before.
  void CheckPath(const std::string& path, bool again);
  // Hands the record to the main thread when its file's stamp differs. A file
  // that is there but cannot be opened (another program holds it open for
  // writing) is kept in FUnsure, to be looked at again shortly; so is one that
  // has gone, which is handed over as gone when it is still gone then
  // (`again`): a program that saves by deleting and writing anew is not taken
  // for a deletion.
  void CheckRecord(const TFileRecord& record, bool again);
  // A source file that is not listed: handed over to join the list once it
  // can be opened.
  void CheckNew(const std::string& path);
  // Looks again at the files that could not be opened or had gone, those
  // noted at least a short while ago.
  void CheckUnsure();
  // Whether the file at `path` is a link, which a notification cannot follow.
  void NoteLink(const std::string& path);
  void Unsure(const std::string& path);
  // Lists the folders and looks at every source file that is not listed;
  // watches the subfolders made since the list was filled.
  void ListFolders();
  // The record listed with the path, or none.
  TFileRecord Listed(const std::string& path);
  void NotifyChange();

  const TFileList& FList;
  std::string FFolder;
  std::shared_ptr<TSynchronizer> FSync;
  TFileChanged FFileChanged;
  TFileAdded FFileAdded;
  TFileRemoved FFileRemoved;
  bool FFollowFiles = false;  // files appear and go
  // The list's files lie in the folders watched, and none is a link: a
  // notification that names its files tells every file that can have changed.
  bool FNamesSuffice = false;
  TChangeNotification FHandle;
  bool FOpened = false;
  TFileRecord FChangedFile;
  struct TUnsure {
    std::string Path;
    std::chrono::steady_clock::time_point Since;  // when it was noted
  };
  std::vector<TUnsure> FUnsure;  // the earliest noted first
  // The listed records by path, made when first needed and kept up to date
  // with the files that appear and go. Each key is the FileName of the record
  // it leads to, which the entry keeps alive (a hundred thousand paths are
  // not copied again).
  std::unordered_map<std::string_view, TFileRecord> FByPath;
  bool FByPathMade = false;
  // The records taken out of the list during the current pass.
  std::unordered_set<const TFileFuncList*> FRemoved;
  std::atomic<bool> FStopRequested{false};
  std::atomic<bool> FEnded{false};
  std::thread FThread;
};

}  // namespace kelmora
