#include "workers/synccall.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <stdexcept>
#include <thread>

namespace kelmora {
namespace {

TEST(Synchronizer, WorkerBlocksUntilTheMainThreadHasRunTheMethod) {
  auto sync = TSynchronizer::Create();
  std::atomic<bool> finished{false};
  std::thread::id ranOn;
  bool returned = false;
  std::thread worker([&] {
    returned = sync->Synchronize([&] { ranOn = std::this_thread::get_id(); });
    finished = true;
    sync->Wake();
  });
  // Served from the event loop like any queued call.
  while (!finished)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(Synchronizer, ErrorInTheMethodComesBackToTheWorker) {
  auto sync = TSynchronizer::Create();
  std::atomic<bool> finished{false};
  std::string caught;
  std::thread worker([&] {
    try {
      sync->Synchronize([] { throw std::runtime_error("cannot read"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    finished = true;
    sync->Wake();
  });
  sync->ServeUntil([&] { return finished.load(); });
  worker.join();
  EXPECT_EQ(caught, "cannot read");
}

TEST(Synchronizer, MainThreadWaitingForAWorkerServesItsCalls) {
  auto sync = TSynchronizer::Create();
  std::atomic<bool> finished{false};
  int served = 0;
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i)
      sync->Synchronize([&] { ++served; });
    finished = true;
    sync->Wake();
  });
  // No event loop runs here: only the wait itself can serve the calls.
  sync->ServeUntil([&] { return finished.load(); });
  worker.join();
  EXPECT_EQ(served, 100);
}

TEST(Synchronizer, AfterCloseNothingRunsAndWorkersAreReleased) {
  auto sync = TSynchronizer::Create();
  std::atomic<bool> ran{false};
  std::atomic<int> result{-1};
  std::thread worker([&] { result = sync->Synchronize([&] { ran = true; }) ? 1 : 0; });
  // The call is queued and its worker blocked when the owner goes away.
  while (!sync->Pending())
    std::this_thread::yield();
  sync->Close();
  worker.join();
  QCoreApplication::processEvents();
  EXPECT_EQ(result.load(), 0) << "the waiting worker is told its call was refused";
  EXPECT_FALSE(ran.load()) << "a call queued before Close never runs";
  std::thread late([&] { result = sync->Synchronize([&] { ran = true; }) ? 1 : 0; });
  late.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_FALSE(ran.load());
}

}  // namespace
}  // namespace kelmora
