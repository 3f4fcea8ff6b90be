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
