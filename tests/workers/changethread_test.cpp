#include "workers/changethread.h"

#include "support/tempdir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace kelmora {
namespace {

using testing::kSep;
using testing::TempDir;

// Lets the main thread serve calls until `done` holds or ten seconds pass.
bool ServeUntil(const std::function<bool()>& done) {
  QDeadlineTimer deadline(10000);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

struct Watched {
  TempDir Dir;
  TFileList List;
  std::shared_ptr<TSynchronizer> Sync = TSynchronizer::Create();
  std::vector<std::string> Changed;  // the names of the files handed over, in order

  Watched() {
    Dir.Write("a.lsp", "(defun one ()");
    Dir.Write("b.lsp", "(defun two ()");
    FillFileList(List, Dir.Path());
  }
  // Re-reads the record as the window does, so its stamp is current again.
  std::unique_ptr<TChangeThread> Start(std::function<void(const TFileRecord&)> also = {}) {
    return std::make_unique<TChangeThread>(List, Dir.Path(), Sync, [this, also](const TFileRecord& r) {
      Changed.push_back(ExtractFileName(r->FileName));
      if (also)
        also(r);
      ReadFileFunctions(*r);
    });
  }
};

TEST(ChangeThread, HandsOverAFileThatWasWritten) {
  Watched w;
  auto watcher = w.Start();
  w.Dir.Write("b.lsp", "(defun two ()\r\n(defun three ()");
  ASSERT_TRUE(ServeUntil([&] { return w.List.Files(1)->Count() == 2; }));
  EXPECT_EQ(w.Changed.front(), "b.lsp");
  watcher->Stop();
  EXPECT_TRUE(watcher->Ended());
}

TEST(ChangeThread, HandsOverAFileRenamedIntoPlace) {
  Watched w;
  auto watcher = w.Start();
  const std::string temp = w.Dir.Write("a.tmp", "(defun renamed ()");
  // Replaces the old file, as editors save (std::rename would refuse on
  // Windows). On Windows the watcher may hold the file open for a moment to
  // look at it, and the replacing must wait for that, as an editor's does.
  bool renamed = false;
  ASSERT_TRUE(ServeUntil([&] {
    std::error_code error;
    if (!renamed)
      std::filesystem::rename(temp, w.Dir.Path() + kSep + "a.lsp", error);
    return renamed = renamed || !error;
  }));
  ASSERT_TRUE(ServeUntil([&] { return w.List.Files(0)->Names() == TNameList{"renamed"}; }));
}

TEST(ChangeThread, AFailureInTheMainThreadsReReadEndsTheWatcher) {
  Watched w;
  auto watcher = w.Start([](const TFileRecord&) { throw std::runtime_error("cannot read"); });
  w.Dir.Write("a.lsp", "(defun changed ()");
  ASSERT_TRUE(ServeUntil([&] { return watcher->Ended(); }));
  EXPECT_EQ(w.Changed, std::vector<std::string>{"a.lsp"});
  watcher->Stop();  // only releases it
}

TEST(ChangeThread, AFolderThatCannotBeWatchedEndsAtOnce) {
  Watched w;
  TChangeThread watcher(w.List, w.Dir.Path() + kSep + "missing", w.Sync, [](const TFileRecord&) {});
  ASSERT_TRUE(ServeUntil([&] { return watcher.Ended(); }));
}

TEST(ChangeThread, StopServesTheCallOfAPassUnderWay) {
  Watched w;
  bool entered = false;
  auto watcher = w.Start([&](const TFileRecord&) { entered = true; });
  w.Dir.Write("a.lsp", "(defun changed ()");
  // No event loop runs: only Stop's own wait can serve the watcher's call, if it comes.
  watcher->Stop();
  EXPECT_TRUE(watcher->Ended());
  EXPECT_TRUE(!entered || w.List.Files(0)->Names() == TNameList{"changed"});
}

}  // namespace
}  // namespace kelmora
