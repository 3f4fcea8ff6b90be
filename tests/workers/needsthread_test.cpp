#include "workers/needsthread.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace kelmora {
namespace {

using testing::kSep;

// The latest needs a reading delivered, taken on its thread, as
// "NAME: FILE:LINE NAME ... / missing: NAME ...", the files by their names.
struct Delivered {
  explicit Delivered(std::string folder) : Folder(std::move(folder)) {}
  std::string Folder;
  std::mutex Lock;
  std::condition_variable Came;
  std::string Latest;

  void Take(const std::string& name, const TNeeds& needs) {
    std::string shown = name + ":";
    for (const TNeeds::TNeed& need : needs.Needs)
      shown += " " + need.Path.substr(Folder.size() + kSep.size()) + ":" + std::to_string(need.Line) + " " + need.Name;
    shown += " / missing:";
    for (const TNeeds::TMissing& missing : needs.Missing)
      shown += " " + missing.Name;
    const std::lock_guard<std::mutex> lock(Lock);
    Latest = shown;
    Came.notify_all();
  }
  // Waits until the needs delivered are `expected`; gives the latest.
  std::string WaitFor(const std::string& expected) {
    std::unique_lock<std::mutex> lock(Lock);
    Came.wait_for(lock, std::chrono::seconds(30), [&] { return Latest == expected; });
    return Latest;
  }
};

// Read once, then answered again after each change told, for the name asked last.
TEST(NeedsThread, AnswersTheNameAskedThenFollowsTheLibrary) {
  testing::TempDir dir;
  const std::string a = dir.Write("a.lsp", "(defun c:go () (helper))");
  const std::string b = dir.Write("b.lsp", "(defun other () 1)");
  Delivered delivered(dir.Path());
  TNeedsThread thread({a, b}, AutoLispKnownNames(),
                      [&](const std::string& name, TNeeds needs) { delivered.Take(name, needs); });
  thread.Ask("C:GO");
  EXPECT_EQ(delivered.WaitFor("C:GO: a.lsp:1 c:go / missing: helper"), "C:GO: a.lsp:1 c:go / missing: helper");

  dir.Write("b.lsp", "(defun helper () (other2))");
  thread.Changed(b);
  const std::string changed = "C:GO: a.lsp:1 c:go b.lsp:1 helper / missing: other2";
  EXPECT_EQ(delivered.WaitFor(changed), changed);

  // A new file joins the list between the two.
  const std::string c = dir.Write("c.lsp", "\n(defun other2 () 1)");
  thread.Changed(c, 1);
  const std::string added = "C:GO: a.lsp:1 c:go c.lsp:2 other2 b.lsp:1 helper / missing:";
  EXPECT_EQ(delivered.WaitFor(added), added);

  std::remove(b.c_str());
  thread.Removed(b);
  const std::string removed = "C:GO: a.lsp:1 c:go / missing: helper";
  EXPECT_EQ(delivered.WaitFor(removed), removed);

  thread.Ask("other2");
  EXPECT_EQ(delivered.WaitFor("other2: c.lsp:2 other2 / missing:"), "other2: c.lsp:2 other2 / missing:");
}

}  // namespace
}  // namespace kelmora
