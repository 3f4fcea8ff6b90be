#include "workers/checkthread.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace kelmora {
namespace {

// Each file's findings as "PATH:LINE KIND NAME".
std::vector<std::string> Shown(const std::vector<std::string>& paths, const std::vector<TFileFindings>& files) {
  std::vector<std::string> out;
  for (size_t f = 0; f < files.size(); ++f)
    for (size_t i = 0; i < files[f].Entries.size(); ++i) {
      const TFinding finding = files[f].Finding(i);
      out.push_back(paths[f] + ":" + std::to_string(finding.Line) + " " + std::string(FindingKindText(finding.Kind)) +
                    " " + finding.Name);
    }
  return out;
}

// The latest findings a check delivered, taken on its thread.
struct Delivered {
  std::mutex Lock;
  std::condition_variable Came;
  std::vector<std::string> Latest;
  int Calls = 0;

  void Take(const TLibraryCheck& library) {
    std::vector<std::string> paths;
    std::vector<TFileFindings> findings;
    for (size_t f = 0; f < library.Count(); ++f) {
      paths.push_back(library.Path(f));
      findings.push_back(*library.Findings(f));
    }
    const std::lock_guard<std::mutex> lock(Lock);
    Latest = Shown(paths, findings);
    ++Calls;
    Came.notify_all();
  }
  // Waits until the findings delivered are `expected`.
  bool WaitFor(const std::vector<std::string>& expected) {
    std::unique_lock<std::mutex> lock(Lock);
    return Came.wait_for(lock, std::chrono::seconds(30), [&] { return Latest == expected; });
  }
};

// The whole library checked at once, as the delivered findings should be.
std::vector<std::string> Expected(const std::vector<std::string>& paths) {
  return Shown(paths, CheckLibrary(paths, AutoLispKnownNames()));
}

TEST(CheckThread, ChecksTheLibraryThenFollowsItsChanges) {
  testing::TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i)
    paths.push_back(dir.Write("f" + std::to_string(i) + ".lsp",
                              "(defun f" + std::to_string(i) + " () (setq v 1) (f" + std::to_string(i + 1) + "))"));
  Delivered got;
  TCheckThread check(paths, AutoLispKnownNames(), [&](const TLibraryCheck& library) { got.Take(library); });
  ASSERT_TRUE(got.WaitFor(Expected(paths)));

  // Changes told one after another, while earlier ones are being read.
  for (int round = 0; round < 20; ++round) {
    const std::string name = "f" + std::to_string(round % 5) + ".lsp";
    dir.Write(name, "(defun g" + std::to_string(round) + " () (f40) (g" + std::to_string(round + 1) + "))");
    check.Changed(dir.Path() + testing::kSep + name);
  }
  paths.push_back(dir.Write("new.lsp", "(defun f40 () (g20) (f0))"));
  check.Changed(paths.back());
  std::remove(paths[7].c_str());
  check.Removed(paths[7]);
  paths.erase(paths.begin() + 7);
  EXPECT_TRUE(got.WaitFor(Expected(paths)));
}

TEST(CheckThread, NothingIsDeliveredOnceCancelReturns) {
  testing::TempDir dir;
  const std::vector<std::string> paths(2000, dir.Write("a.lsp", "(defun f () (setq x 1))"));
  std::atomic<bool> cancelled{false};
  std::atomic<bool> lateCall{false};
  {
    TCheckThread check(paths, AutoLispKnownNames(), [&](const TLibraryCheck&) {
      if (cancelled)
        lateCall = true;
    });
    check.Cancel();
    cancelled = true;
    check.Changed(paths[0]);
  }  // the thread has ended here
  EXPECT_FALSE(lateCall);
}

}  // namespace
}  // namespace kelmora
