#pragma once
// Notification of changes in one folder, or in a folder and its subfolders: a
// file written, its size or time changed, a file made, deleted or renamed, or
// a folder made, deleted or renamed in a folder watched. Built on inotify on
// Linux, on the change-notification API on Windows. A waiting thread can be
// woken at once from another thread.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kelmora {

class TChangeNotification {
 public:
  enum class TWait { Changed, TimedOut, Woken, Failed };

  TChangeNotification();
  ~TChangeNotification();
  TChangeNotification(const TChangeNotification&) = delete;
  TChangeNotification& operator=(const TChangeNotification&) = delete;

  // Starts watching `folder`; false when it cannot be watched (it does not
  // exist, for example). With `subfolders` (full paths), changes in those are
  // reported too: each gets a watch of its own, and one that cannot be watched
  // is left out. On Windows, where one wait takes at most 63 handles, more
  // folders than that are watched as the whole subtree of `folder`, which
  // covers every real subfolder but not a folder reached through a link.
  bool Open(const std::string& folder, const std::vector<std::string>& subfolders = {});

  // Watches one more folder, a subfolder made since Open, as Open does its
  // subfolders; true when it was not watched before and is now. On Windows a
  // folder past the handles of one wait is not watched.
  bool Watch(const std::string& folder);

  // Which entries changed: the paths of the files, each the path of its
  // folder as given to Open or Watch, the delimiter and its name (Linux); or
  // all of them when the system could not tell (Windows, or a queue that
  // overflowed). `Folders`: a folder was made, deleted or renamed in a folder
  // watched, or a folder watched went.
  struct TChanged {
    std::vector<std::string> Paths;
    bool All = false;
    bool Folders = false;
  };

  // Waits up to `milliseconds` for a change; takes every change reported so
  // far, so the next wait waits for a new one. Woken when Wake was called.
  // When `changed` is given, the names of the entries reported are added to it.
  TWait Wait(int milliseconds, TChanged* changed = nullptr);

  // Any thread: ends the current or the next Wait at once.
  void Wake();

  // True when every change in the folders watched comes with the path of its
  // file, or with All or Folders: no file changes unreported. False where the
  // system names no files (Windows) and once a folder given to Open or Watch
  // could not be watched.
  bool NamesEveryChange() const { return FNamesEveryChange; }

 private:
  // Descriptors on Linux, handles on Windows.
  intptr_t FNotify = -1;
  intptr_t FWake = -1;
  std::vector<intptr_t> FMore;  // Windows: the handles of the subfolders watched one by one
  std::vector<std::string> FMoreFolders;  // Windows: the folder of each of FMore
  bool FSubtree = false;        // Windows: the whole subtree of the folder is watched
  std::map<intptr_t, std::string> FFolders;  // Linux: the folder of each watch
  std::set<std::string> FWatched;            // the folders watched
  bool FNamesEveryChange = false;
};

}  // namespace kelmora
