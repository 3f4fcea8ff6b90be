#include "platform/loopwake.h"

#include <QWinEventNotifier>
#include <windows.h>

namespace kelmora {

struct TLoopWake::TImpl {
  HANDLE Event = nullptr;
  std::unique_ptr<QWinEventNotifier> Notifier;
};

TLoopWake::TLoopWake(std::function<void()> handler) : F(std::make_unique<TImpl>()) {
  // Manual reset: the handler's side resets it before it runs, so a Post that
  // comes during the run is not lost.
  F->Event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  F->Notifier = std::make_unique<QWinEventNotifier>(F->Event);
  QObject::connect(F->Notifier.get(), &QWinEventNotifier::activated,
                   [event = F->Event, handler = std::move(handler)] {
                     ::ResetEvent(event);
                     handler();
                   });
}

TLoopWake::~TLoopWake() {
  F->Notifier.reset();
  ::CloseHandle(F->Event);
}

void TLoopWake::Post() { ::SetEvent(F->Event); }

}  // namespace kelmora
