#include "workers/funccountthread.h"

#include <QStringList>
#include <gtest/gtest.h>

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
