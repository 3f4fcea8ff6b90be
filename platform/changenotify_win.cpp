#include "platform/changenotify.h"
#include "platform/widepath.h"

#include <windows.h>

namespace kelmora {
namespace {

HANDLE Handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

TChangeNotification::TChangeNotification() {
  if (const HANDLE wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr))
    FWake = reinterpret_cast<intptr_t>(wake);
}

TChangeNotification::~TChangeNotification() {
  if (FNotify != -1)
    ::FindCloseChangeNotification(Handle(FNotify));
  for (const intptr_t more : FMore)
    ::FindCloseChangeNotification(Handle(more));
  if (FWake != -1)
    ::CloseHandle(Handle(FWake));
}

namespace {

HANDLE WatchFolder(const std::string& folder, bool subtree) {
  // Size and last-write changes, and names of files and folders coming or
  // going, which covers a file renamed over another as many editors save.
  const DWORD filter = FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_FILE_NAME |
                       FILE_NOTIFY_CHANGE_DIR_NAME;
  return ::FindFirstChangeNotificationW(WidePath(folder).c_str(), subtree ? TRUE : FALSE, filter);
}

// One wait takes this many handles besides the wake event.
constexpr size_t kMaxWatched = MAXIMUM_WAIT_OBJECTS - 1;

}  // namespace

bool TChangeNotification::Open(const std::string& folder, const std::vector<std::string>& subfolders) {
  // A handle for each folder where they fit in one wait: that also covers
  // folders reached through a link. Otherwise the subtree of the folder.
  const bool oneByOne = 1 + subfolders.size() <= kMaxWatched;
  const HANDLE notify = WatchFolder(folder, !oneByOne);
  if (notify == INVALID_HANDLE_VALUE)
    return false;
  FNotify = reinterpret_cast<intptr_t>(notify);
  FSubtree = !oneByOne;
  FWatched.insert(folder);
  if (oneByOne)
    for (const std::string& subfolder : subfolders)
      Watch(subfolder);
  return true;
}

bool TChangeNotification::Watch(const std::string& folder) {
  if (FNotify == -1)
    return false;
  // The whole subtree is watched already, but for folders reached through a link.
  if (FSubtree || FWatched.contains(folder))
    return false;
  if (1 + FMore.size() >= kMaxWatched)
    return false;
  const HANDLE more = WatchFolder(folder, false);
  if (more == INVALID_HANDLE_VALUE)
    return false;
  FMore.push_back(reinterpret_cast<intptr_t>(more));
  FMoreFolders.push_back(folder);
  FWatched.insert(folder);
  return true;
}

TChangeNotification::TWait TChangeNotification::Wait(int milliseconds, TChanged* changed) {
  if (FNotify == -1 || FWake == -1)
    return TWait::Failed;
  std::vector<HANDLE> handles = {Handle(FWake), Handle(FNotify)};
  for (const intptr_t more : FMore)
    handles.push_back(Handle(more));
  const DWORD ready = ::WaitForMultipleObjects(DWORD(handles.size()), handles.data(), FALSE, DWORD(milliseconds));
  if (ready == WAIT_OBJECT_0)
    return TWait::Woken;
  if (ready == WAIT_TIMEOUT)
    return TWait::TimedOut;
  if (ready < WAIT_OBJECT_0 + 1 || ready >= WAIT_OBJECT_0 + handles.size())
    return TWait::Failed;
  // This notification does not name the files: every file may have changed.
  if (changed)
    changed->All = true;
  // Re-arming takes every change reported so far; the other folders' changes
  // are taken too, as the full pass that follows looks at every file. A
  // subfolder whose handle cannot be armed again has gone (deleted, or its
  // drive went away): only its handle is dropped, and the full pass looks at
  // that part of the library again; a folder made there later is watched anew.
  bool armed = true;
  std::vector<size_t> gone;
  for (size_t i = 1; i < handles.size(); ++i)
    if (i == ready - WAIT_OBJECT_0 || ::WaitForSingleObject(handles[i], 0) == WAIT_OBJECT_0) {
      if (::FindNextChangeNotification(handles[i]))
        continue;
      if (i == 1)
        armed = false;
      else
        gone.push_back(i - 2);
    }
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
    ::FindCloseChangeNotification(Handle(FMore[*it]));
    FWatched.erase(FMoreFolders[*it]);
    FMore.erase(FMore.begin() + std::ptrdiff_t(*it));
    FMoreFolders.erase(FMoreFolders.begin() + std::ptrdiff_t(*it));
  }
  return armed ? TWait::Changed : TWait::Failed;
}

void TChangeNotification::Wake() { ::SetEvent(Handle(FWake)); }

}  // namespace kelmora
