#include "workers/synccall.h"

#include <QThread>

namespace kelmora {

struct TSynchronizer::TCall {
  std::function<void()> Method;
  std::exception_ptr Error;
  bool Done = false;
  bool Dropped = false;
};

std::shared_ptr<TSynchronizer> TSynchronizer::Create() {
  return std::shared_ptr<TSynchronizer>(new TSynchronizer());
}

TSynchronizer::TSynchronizer() : FMainThread(QThread::currentThreadId()) {
  // Workers wake the main thread's event loop through a system object, so
  // that nothing but the queue under its mutex passes between the threads.
  FWake = std::make_unique<TLoopWake>([this] { ServePending(); });
}

TSynchronizer::~TSynchronizer() {
  Close();
  FWake.reset();
}

bool TSynchronizer::Synchronize(const std::function<void()>& method) {
  if (QThread::currentThreadId() == FMainThread) {
    method();
    return true;
  }
  auto call = std::make_shared<TCall>();
  call->Method = method;
  {
    std::unique_lock lock(FMutex);
    if (FClosed)
      return false;
    FQueue.push_back(call);
    FChanged.notify_all();
  }
  Post();
  std::unique_lock lock(FMutex);
  FChanged.wait(lock, [&] { return call->Done || call->Dropped; });
  if (call->Dropped)
    return false;
  if (call->Error)
    std::rethrow_exception(call->Error);
  return true;
}

void TSynchronizer::Post() {
  FWake->Post();
}

void TSynchronizer::ServePending() {
  if (FHeld == 0)
    ServeQueue();
}

void TSynchronizer::Release() {
  if (--FHeld == 0)
    Post();  // what came meanwhile
}

void TSynchronizer::ServeQueue() {
  for (;;) {
    std::shared_ptr<TCall> call;
    {
      std::lock_guard lock(FMutex);
      if (FQueue.empty())
        return;
      call = FQueue.front();
      FQueue.pop_front();
    }
    try {
      call->Method();
    } catch (...) {
      call->Error = std::current_exception();
    }
    // The waiting worker is left the last owner of the call and of the error
    // in it, so that both are released after the hand-over, on its side.
    std::lock_guard lock(FMutex);
    call->Done = true;
    call.reset();
    FChanged.notify_all();
  }
}

void TSynchronizer::ServeUntil(const std::function<bool()>& done) {
  for (;;) {
    ServeQueue();
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [&] { return !FQueue.empty() || done(); });
    if (FQueue.empty())
      return;
  }
}

void TSynchronizer::Wake() {
  std::lock_guard lock(FMutex);
  FChanged.notify_all();
}

bool TSynchronizer::Pending() {
  std::lock_guard lock(FMutex);
  return !FQueue.empty();
}

void TSynchronizer::Close() {
  std::lock_guard lock(FMutex);
  FClosed = true;
  for (auto& call : FQueue)
    call->Dropped = true;
  FQueue.clear();
  FChanged.notify_all();
}

}  // namespace kelmora
