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
  if (FWake != -1)
    ::CloseHandle(Handle(FWake));
}

bool TChangeNotification::Open(const std::string& folder, const std::vector<std::string>& subfolders) {
  // Size and last-write changes, and names coming or going, which covers a
  // file renamed over another as many editors save.
  const DWORD filter =
      FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_FILE_NAME;
  const HANDLE notify = ::FindFirstChangeNotificationW(WidePath(folder).c_str(),
                                                        subfolders.empty() ? FALSE : TRUE, filter);
  if (notify == INVALID_HANDLE_VALUE)
    return false;
  FNotify = reinterpret_cast<intptr_t>(notify);
  return true;
}

TChangeNotification::TWait TChangeNotification::Wait(int milliseconds, TChanged* changed) {
  if (FNotify == -1 || FWake == -1)
    return TWait::Failed;
  const HANDLE handles[2] = {Handle(FWake), Handle(FNotify)};
  const DWORD ready = ::WaitForMultipleObjects(2, handles, FALSE, DWORD(milliseconds));
  if (ready == WAIT_OBJECT_0)
    return TWait::Woken;
  if (ready == WAIT_TIMEOUT)
    return TWait::TimedOut;
  if (ready != WAIT_OBJECT_0 + 1)
    return TWait::Failed;
  // This notification does not name the files: every file may have changed.
  if (changed)
    changed->All = true;
  // Re-arming takes every change reported so far.
  return ::FindNextChangeNotification(Handle(FNotify)) ? TWait::Changed : TWait::Failed;
}

void TChangeNotification::Wake() { ::SetEvent(Handle(FWake)); }

}  // namespace kelmora
