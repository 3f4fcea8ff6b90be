#pragma once
// Wakes one thread's Qt event loop from any other thread, through a system
// object rather than a posted event, so that nothing but the caller's own
// state under its own lock passes between the threads. Built on an eventfd on
// Linux and an auto-reset event on Windows.

#include <functional>
#include <memory>

namespace kelmora {

class TLoopWake {
 public:
  // Create on the thread whose event loop is to run `handler`; it runs there
  // once after one or more Post calls.
  explicit TLoopWake(std::function<void()> handler);
  ~TLoopWake();
  TLoopWake(const TLoopWake&) = delete;
  TLoopWake& operator=(const TLoopWake&) = delete;

  // Any thread.
  void Post();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> F;
};

}  // namespace kelmora
