#include "platform/loopwake.h"

#include <QSocketNotifier>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kelmora {

struct TLoopWake::TImpl {
  int Fd = -1;
  std::unique_ptr<QSocketNotifier> Notifier;
};

TLoopWake::TLoopWake(std::function<void()> handler) : F(std::make_unique<TImpl>()) {
  F->Fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  F->Notifier = std::make_unique<QSocketNotifier>(F->Fd, QSocketNotifier::Read);
  QObject::connect(F->Notifier.get(), &QSocketNotifier::activated,
                   [fd = F->Fd, handler = std::move(handler)] {
                     uint64_t count;
                     [[maybe_unused]] const ssize_t got = ::read(fd, &count, sizeof count);
                     handler();
                   });
}

TLoopWake::~TLoopWake() {
  F->Notifier.reset();
  ::close(F->Fd);
}

void TLoopWake::Post() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t put = ::write(F->Fd, &one, sizeof one);
}

}  // namespace kelmora
