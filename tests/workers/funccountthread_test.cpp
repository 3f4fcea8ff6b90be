#include "workers/funccountthread.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cctype>

namespace kelmora {
namespace {

TEST(FuncCounter, ShowsTheCountsOfTheListAsItWasWhenTheJobStarted) {
  auto sync = TSynchronizer::Create();
  QStringList shown;
  TFuncCounter counter(sync, [&](const QString& text) { shown << text; });
  TFileList list;
  list.AddScannedFile("a.lsp", {true, 0, {"c:one", "two"}, std::nullopt});
  counter.Start(list);
  list.Files(0)->SetNames({"c:x", "c:y", "c:z"});  // a re-read after the job started
  counter.WaitForJobs(false);
  EXPECT_EQ(shown, QStringList{QStringLiteral("Функций:  2 . Из них команд:  1")});
}

TEST(FuncCounter, AnEarlierStartedJobNeverOverwritesALaterOnesResult) {
  auto sync = TSynchronizer::Create();
  QStringList shown;
  TFuncCounter counter(sync, [&](const QString& text) { shown << text; });
  counter.Show(2, QStringLiteral("second"));
  counter.Show(1, QStringLiteral("first"));
  counter.Show(3, QStringLiteral("third"));
  EXPECT_EQ(shown, (QStringList{QStringLiteral("second"), QStringLiteral("third")}));
}

// A checkout that touches many files asks for a count after each: while the
// first job counts, the others make one job wait, which counts the list as it
// is when it starts. The status line shows two results, the last one that of
// the list at the end, clashes included.
TEST(FuncCounter, StartsWhileAJobCountsMakeOneMoreJobThatCountsTheLatestList) {
  auto sync = TSynchronizer::Create();
  QStringList shown;
  std::vector<long long> clashes;
  TFuncCounter counter(
      sync, [&](const QString& text) { shown << text; }, [&](long long n) { clashes.push_back(n); });
  TFileList list;
  for (int i = 0; i < 10; ++i)
    list.AddScannedFile("f" + std::to_string(i) + ".lsp", {true, 0, {"util"}, std::nullopt});
  counter.Start(list);
  // The first job cannot show its result before this thread serves calls:
  // every change below comes while it counts.
  for (int i = 0; i < 1000; ++i) {
    TNameList names{"f" + std::to_string(i)};
    if (i % 3 == 0)
      names.push_back("c:cmd" + std::to_string(i % 7));
    list.Files(i % 10)->SetNames(names);
    counter.Start(list);
  }
  counter.WaitForJobs(false);
  EXPECT_EQ(counter.Started(), 2u);
  const TNamesSnapshot now = SnapshotNames(list);
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown.back(), FormatCounts(CountFunctions(now)));
  EXPECT_EQ(shown.back(), QStringLiteral("Функций:  14 . Из них команд:  4"));
  ASSERT_EQ(clashes.size(), 2u);
  EXPECT_EQ(clashes.front(), 1);  // "util" in every file
  EXPECT_EQ(clashes.back(), CountClashingNames(now));

  // Once the jobs are done a change starts a job at once.
  list.Files(0)->SetNames({"util"});
  counter.Start(list);
  counter.WaitForJobs(false);
  EXPECT_EQ(counter.Started(), 3u);
  EXPECT_EQ(shown.back(), QStringLiteral("Функций:  13 . Из них команд:  3"));
}

// After a count of every file, a count after a file changed, came or went
// looks only at that file: whatever came in between (several changes while a
// job counts, a file that left and came back, one that changed twice), the
// status line shows what a count of the whole list shows, clashes included.
TEST(FuncCounter, CountsAfterChangesShowWhatACountOfEveryFileShows) {
  uint64_t seed = 25;
  auto next = [&] { return seed = seed * 6364136223846793005ULL + 1442695040888963407ULL, size_t(seed >> 33); };
  const auto names = [&] {
    TNameList list;
    for (size_t i = next() % 6; i > 0; --i) {
      const size_t n = next() % 60;
      std::string name = (n % 4 ? "name" : "C:cmd") + std::to_string(n);
      if (next() % 2)
        name[0] = char(std::tolower(name[0]));
      list.push_back(name);
    }
    return list;
  };
  auto sync = TSynchronizer::Create();
  QString shown;
  long long clashes = -1;
  TFuncCounter counter(
      sync, [&](const QString& text) { shown = text; }, [&](long long n) { clashes = n; });
  TFileList list;
  for (int i = 0; i < 40; ++i)
    list.AddScannedFile("/f" + std::to_string(i) + ".lsp", {true, 0, names(), std::nullopt});
  counter.Start(list);
  for (int step = 0; step < 400; ++step) {
    for (size_t k = 1 + next() % 4; k > 0; --k) {
      const size_t what = next() % 4;
      if (what == 0 || list.Count() < 5) {
        const TFileRecord record = list.NewRecord("/n" + std::to_string(next() % 80) + ".lsp");
        if (list.IndexOf(record->FileName) >= 0)
          continue;
        record->SetNames(names());
        list.Insert(record);
        counter.Start(list, record, true);
      } else if (what == 1) {
        const TFileRecord record = list.Record(int(next() % size_t(list.Count())));
        list.Remove(record);
        counter.Start(list, record, false);
      } else {
        const TFileRecord& record = list.Record(int(next() % size_t(list.Count())));
        record->SetNames(names());
        counter.Start(list, record, true);
      }
    }
    if (step % 3 == 0)
      continue;  // more changes come while the job counts
    counter.WaitForJobs(false);
    const TNamesSnapshot now = SnapshotNames(list);
    ASSERT_EQ(shown, FormatCounts(CountFunctions(now))) << "step " << step;
    ASSERT_EQ(clashes, CountClashingNames(now)) << "step " << step;
  }
}

TEST(FuncCounter, ResultsAreDroppedOnceTheOwnerIsGoing) {
  auto sync = TSynchronizer::Create();
  QStringList shown;
  TFuncCounter counter(sync, [&](const QString& text) { shown << text; });
  TFileList list;
  for (int i = 0; i < 20; ++i)
    counter.Start(list);
  counter.WaitForJobs(true);
  counter.Show(100, QStringLiteral("late"));
  EXPECT_TRUE(shown.isEmpty());
}

}  // namespace
}  // namespace kelmora
