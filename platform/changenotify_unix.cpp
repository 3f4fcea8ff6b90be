#include "platform/changenotify.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace kelmora {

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
  // Writes, size and time changes (touch), and files renamed or moved into the
  // folder, which is how many editors save.
  const uint32_t mask = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_TO | IN_ONLYDIR;
  if (::inotify_add_watch(int(FNotify), folder.c_str(), mask) < 0)
    return false;
  // A subfolder gone since it was listed, or one past the user's limit of
  // watches, is not watched; the others still are.
  for (const std::string& subfolder : subfolders)
    ::inotify_add_watch(int(FNotify), subfolder.c_str(), mask);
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
    for (ssize_t at = 0; changed && at + ssize_t(sizeof(inotify_event)) <= got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & IN_Q_OVERFLOW)
        changed->All = true;
      else if (event->len > 0)
        changed->Names.emplace_back(event->name);
      at += ssize_t(sizeof(inotify_event) + event->len);
    }
  }
  return TWait::Changed;
}

void TChangeNotification::Wake() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t put = ::write(int(FWake), &one, sizeof one);
}

}  // namespace kelmora
