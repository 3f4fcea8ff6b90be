#include "platform/changenotify.h"

#include "platform/paths.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace kelmora {
namespace {

// Writes, size and time changes (touch), files made, deleted, and renamed
// into or out of the folder (how many editors save), and the same of folders;
// and a folder watched that is renamed.
constexpr uint32_t kMask = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_TO |
                           IN_MOVED_FROM | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

TChangeNotification::TChangeNotification()
    : FWake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TChangeNotification::~TChangeNotification() {
  if (FNotify >= 0)
    ::close(int(FNotify));
  if (FWake >= 0)
    ::close(int(FWake));
}

bool TChangeNotification::Open(const std::string& folder, const std::vector<std::string>& subfolders) {
  FNotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (FNotify < 0)
    return false;
  if (!Watch(folder))
    return false;
  FNamesEveryChange = true;
  // A subfolder gone since it was listed, or one past the user's limit of
  // watches, is not watched; the others still are, and a change in the one
  // left out comes with no notification.
  for (const std::string& subfolder : subfolders)
    Watch(subfolder);
  return true;
}

bool TChangeNotification::Watch(const std::string& folder) {
  if (FNotify < 0)
    return false;
  if (FWatched.contains(folder))
    return false;
  const int watch = ::inotify_add_watch(int(FNotify), folder.c_str(), kMask);
  if (watch < 0) {
    FNamesEveryChange = false;
    return false;
  }
  // The same folder under another path (renamed since) has the same watch.
  const auto known = FFolders.find(watch);
  if (known != FFolders.end())
    FWatched.erase(known->second);
  FFolders[watch] = folder;
  FWatched.insert(folder);
  return true;
}

TChangeNotification::TWait TChangeNotification::Wait(int milliseconds, TChanged* changed) {
  if (FNotify < 0 || FWake < 0)
    return TWait::Failed;
  pollfd fds[2] = {{int(FNotify), POLLIN, 0}, {int(FWake), POLLIN, 0}};
  const int ready = ::poll(fds, 2, milliseconds);
  if (ready < 0)
    return errno == EINTR ? TWait::TimedOut : TWait::Failed;
  if (fds[1].revents & POLLIN) {
    uint64_t count;
    [[maybe_unused]] const ssize_t got = ::read(int(FWake), &count, sizeof count);
    return TWait::Woken;
  }
  if (!(fds[0].revents & POLLIN))
    return TWait::TimedOut;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(int(FNotify), buffer, sizeof buffer);
    if (got <= 0)
      break;
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += ssize_t(sizeof(inotify_event) + event->len);
      const auto folder = FFolders.find(event->wd);
      if (event->mask & IN_IGNORED) {
        // The folder went (or was renamed away): a folder made again there
        // is watched anew.
        if (folder != FFolders.end()) {
          FWatched.erase(folder->second);
          FFolders.erase(folder);
        }
        if (changed)
          changed->Folders = true;
        continue;
      }
      if (!changed)
        continue;
      if (event->mask & IN_Q_OVERFLOW)
        changed->All = true;
      else if (event->mask & IN_MOVE_SELF)
        changed->Folders = true;  // the paths of the folder's files are no longer theirs
      else if (event->mask & IN_ISDIR)
        changed->Folders = changed->Folders || (event->mask & (IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM));
      else if (event->len > 0 && folder != FFolders.end())
        changed->Paths.push_back(folder->second + kPathDelim + event->name);
    }
  }
  return TWait::Changed;
}

void TChangeNotification::Wake() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t put = ::write(int(FWake), &one, sizeof one);
}

}  // namespace kelmora
