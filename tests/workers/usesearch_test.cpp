#include "workers/usesearch.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace kelmora {
namespace {

// What a search delivered, taken on the search's thread.
struct Delivered {
  std::mutex Lock;
  std::condition_variable Done;
  std::vector<int> Files;
  int Finished = 0;
  int Calls = 0;
};

TEST(UseSearch, DeliversEveryUsingFileInListOrderThenFinishes) {
  testing::TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 700; ++i)
    paths.push_back(dir.Write("f" + std::to_string(i) + ".lsp", i % 100 ? "(x)" : "(g)"));
  Delivered got;
  TUseSearch search(paths, "g", [&](std::vector<TFileUses> found, bool finished) {
    const std::lock_guard<std::mutex> lock(got.Lock);
    ++got.Calls;
    for (const TFileUses& file : found)
      got.Files.push_back(file.File);
    got.Finished += finished;
    got.Done.notify_all();
  });
  std::unique_lock<std::mutex> lock(got.Lock);
  ASSERT_TRUE(got.Done.wait_for(lock, std::chrono::seconds(30), [&] { return got.Finished > 0; }));
  EXPECT_EQ(got.Files, (std::vector<int>{0, 100, 200, 300, 400, 500, 600}));
  EXPECT_EQ(got.Finished, 1);
  EXPECT_GT(got.Calls, 1) << "delivered in batches as it goes";
}

TEST(UseSearch, NothingIsDeliveredOnceCancelReturns) {
  testing::TempDir dir;
  std::vector<std::string> paths(2000, dir.Write("a.lsp", "(g)"));
  std::atomic<bool> cancelled{false};
  std::atomic<bool> lateCall{false};
  {
    TUseSearch search(paths, "g", [&](std::vector<TFileUses>, bool) {
      if (cancelled)
        lateCall = true;
    });
    search.Cancel();
    cancelled = true;
  }  // the thread has ended here
  EXPECT_FALSE(lateCall);
}

TEST(UseSearch, AnEmptyListFinishesAtOnce) {
  Delivered got;
  TUseSearch search({}, "g", [&](std::vector<TFileUses> found, bool finished) {
    const std::lock_guard<std::mutex> lock(got.Lock);
    got.Finished += finished;
    got.Calls += int(found.size());
    got.Done.notify_all();
  });
  std::unique_lock<std::mutex> lock(got.Lock);
  ASSERT_TRUE(got.Done.wait_for(lock, std::chrono::seconds(30), [&] { return got.Finished > 0; }));
  EXPECT_EQ(got.Calls, 0);
}

}  // namespace
}  // namespace kelmora
