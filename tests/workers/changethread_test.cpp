#include "workers/changethread.h"

#include "support/tempdir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace kelmora {
namespace {

using testing::kSep;
using testing::TempDir;

// Lets the main thread serve calls until `done` holds or the time (ten
// seconds unless told) has passed.
bool ServeUntil(const std::function<bool()>& done, int milliseconds = 10000) {
  QDeadlineTimer deadline(milliseconds);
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

// The window's handlers, as far as the list goes: a file that appears joins
// the list in its order, one that goes leaves it. Every call is logged as
// "+name", "-name" or "~name" (changed), the name relative to the folder.
struct Following {
  TempDir Dir;
  TFileList List;
  std::shared_ptr<TSynchronizer> Sync = TSynchronizer::Create();
  std::vector<std::string> Log;

  explicit Following(bool subfolders = false) {
    testing::MakeFolders(Dir.Path() + kSep + "sub");
    Dir.Write("a.lsp", "(defun one ()");
    Dir.Write("b.lsp", "(defun two ()");
    Dir.Write("sub" + kSep + "c.lsp", "(defun three ()");
    FillFileList(List, Dir.Path(), {}, subfolders);
  }
  std::string Name(const std::string& path) const { return path.substr(Dir.Path().size() + 1); }
  std::unique_ptr<TChangeThread> Start() {
    return std::make_unique<TChangeThread>(
        List, Dir.Path(), Sync,
        [this](const TFileRecord& r) {
          Log.push_back("~" + Name(r->FileName));
          ReadFileFunctions(*r);
        },
        [this](const std::string& path) {
          Log.push_back("+" + Name(path));
          const TFileRecord record = List.NewRecord(path);
          ReadFileFunctions(*record);
          List.Insert(record);
        },
        [this](const TFileRecord& r) {
          Log.push_back("-" + Name(r->FileName));
          List.Remove(r);
        });
  }
  // Starts the watcher and waits until its first pass has listed the
  // folders: what changes after that is found through notifications alone.
  // (A file written before the start is found only by that listing.)
  std::unique_ptr<TChangeThread> StartSettled() {
    Dir.Write("0-first.lsp", "(defun first ()");
    auto watcher = Start();
    EXPECT_TRUE(ServeUntil([&] { return Logged("+0-first.lsp"); }));
    return watcher;
  }
  bool Logged(const std::string& entry) const { return std::find(Log.begin(), Log.end(), entry) != Log.end(); }
  // The list is what a fresh fill of the folder gives, names included.
  bool Fresh(bool subfolders = false) const {
    TFileList fresh;
    FillFileList(fresh, Dir.Path(), {}, subfolders);
    if (fresh.Count() != List.Count())
      return false;
    for (int i = 0; i < fresh.Count(); ++i)
      if (fresh.Strings(i) != List.Strings(i) || fresh.Files(i)->Names() != List.Files(i)->Names() ||
          fresh.Files(i)->RelativeName != List.Files(i)->RelativeName)
        return false;
    return true;
  }
};

#ifndef _WIN32
// The watcher looks first at the files a notification names. (Windows's
// change notification names none: the watcher's full pass finds them there.)
TEST(ChangeNotification, NamesTheFilesThatChanged) {
  TempDir dir;
  TChangeNotification notification;
  ASSERT_TRUE(notification.Open(dir.Path()));
  dir.Write("a.lsp", "(defun a ()");
  const std::string temp = dir.Write("b.tmp", "(defun b ()");
  ASSERT_EQ(std::rename(temp.c_str(), (dir.Path() + "/b.lsp").c_str()), 0);
  TChangeNotification::TChanged changed;
  ASSERT_EQ(notification.Wait(5000, &changed), TChangeNotification::TWait::Changed);
  const auto named = [&](const std::string& name) {
    return std::find(changed.Paths.begin(), changed.Paths.end(), dir.Path() + kSep + name) != changed.Paths.end();
  };
  EXPECT_TRUE(named("a.lsp"));
  EXPECT_TRUE(named("b.lsp"));
  EXPECT_FALSE(changed.All);
  EXPECT_EQ(notification.Wait(0), TChangeNotification::TWait::TimedOut) << "every change was taken";
}
#endif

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

// A file in a subfolder that changes once the first pass is over can only be
// found through a notification from that subfolder.
TEST(ChangeThread, FollowsTheSubfoldersTheListWasFilledWith) {
  TempDir dir;
  testing::MakeFolders(dir.Path() + kSep + "a");
  dir.Write("a" + kSep + "deep.lsp", "(defun one ()");
  dir.Write("b.lsp", "(defun two ()");
  TFileList list;
  FillFileList(list, dir.Path(), {}, true);
  ASSERT_EQ(list.Count(), 2);
  auto sync = TSynchronizer::Create();
  std::vector<std::string> changed;
  TChangeThread watcher(list, dir.Path(), sync, [&](const TFileRecord& r) {
    changed.push_back(r->RelativeName);
    ReadFileFunctions(*r);
  });
  // The last record of the list: once it is handed over, the first pass is over.
  dir.Write("b.lsp", "(defun two ()\r\n(defun three ()");
  ASSERT_TRUE(ServeUntil([&] { return list.Files(1)->Count() == 2; }));
  dir.Write("a" + kSep + "deep.lsp", "(defun one ()\r\n(defun four ()");
  ASSERT_TRUE(ServeUntil([&] { return list.Files(0)->Count() == 2; }));
  EXPECT_EQ(changed, (std::vector<std::string>{"b.lsp", "a" + kSep + "deep.lsp"}));
  watcher.Stop();
}

#ifdef _WIN32
// A program that holds a file open for writing keeps others from opening it to
// read, so the watcher cannot confirm the change while the writer works. Once
// the writer lets go the change is still handed over, though closing the file
// brings no notification of its own.
TEST(ChangeThread, HandsOverAFileOnceItsWriterLetsGo) {
  Watched w;
  const std::string path = w.Dir.Path() + kSep + "b.lsp";
  const std::wstring wide = std::filesystem::path(std::u8string(path.begin(), path.end())).wstring();
  const HANDLE writer = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  auto watcher = w.Start();
  const std::string text = "(defun two ()\r\n(defun three ()";
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(writer, text.data(), DWORD(text.size()), &written, nullptr));
  // The notification comes and goes while the file is held: nothing can be read.
  EXPECT_FALSE(ServeUntil([&] { return !w.Changed.empty(); }, 1500));
  ::CloseHandle(writer);
  ASSERT_TRUE(ServeUntil([&] { return w.List.Files(1)->Count() == 2; }));
  EXPECT_EQ(w.Changed, std::vector<std::string>{"b.lsp"});
  watcher->Stop();
}
#endif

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
  // The event loop may not serve the call: the watcher stays blocked in it.
  w.Sync->Hold();
  w.Dir.Write("a.lsp", "(defun changed ()");
  QDeadlineTimer deadline(10000);
  while (!w.Sync->Pending() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(w.Sync->Pending());
  EXPECT_FALSE(entered);
  // Only Stop's own wait can serve it now.
  watcher->Stop();
  w.Sync->Release();
  EXPECT_TRUE(watcher->Ended());
  EXPECT_TRUE(entered);
  EXPECT_EQ(w.List.Files(0)->Names(), TNameList{"changed"});
}

// A file changed again after a pass over the list has looked at it, while the
// pass is still under way (here inside the call that hands it over), is
// handed over once more.
TEST(ChangeThread, AFileChangedAgainWhileThePassGoesOnIsHandedOverAgain) {
  Watched w;
  w.Dir.Write("a.lsp", "(defun changed ()");  // found by the first pass
  int calls = 0;
  TChangeThread watcher(w.List, w.Dir.Path(), w.Sync, [&](const TFileRecord& r) {
    ReadFileFunctions(*r);
    if (++calls == 1)
      w.Dir.Write("a.lsp", "(defun changed ()\r\n(defun again ()");
  });
  ASSERT_TRUE(ServeUntil([&] { return w.List.Files(0)->Count() == 2; }));
  EXPECT_EQ(calls, 2);
  watcher.Stop();
}

// Inside a subfolder a file that is made, changed, renamed and deleted is
// followed as in the folder itself.
TEST(ChangeThread, FollowsEveryKindOfChangeInASubfolder) {
  Following f(true);
  auto watcher = f.StartSettled();
  const std::string sub = f.Dir.Path() + kSep + "sub" + kSep;
  const struct {
    std::function<void()> Do;
    std::vector<std::string> Logged;
  } steps[] = {
      {[&] { f.Dir.Write("sub" + kSep + "d.lsp", "(defun four ()"); }, {"+sub" + kSep + "d.lsp"}},
      {[&] { f.Dir.Write("sub" + kSep + "c.lsp", "(defun three ()\r\n(defun more ()"); },
       {"~sub" + kSep + "c.lsp"}},
      {[&] { std::filesystem::rename(sub + "d.lsp", sub + "e.lsp"); },
       {"-sub" + kSep + "d.lsp", "+sub" + kSep + "e.lsp"}},
      {[&] { std::filesystem::remove(sub + "c.lsp"); }, {"-sub" + kSep + "c.lsp"}},
  };
  for (const auto& step : steps) {
    step.Do();
    for (const std::string& entry : step.Logged)
      ASSERT_TRUE(ServeUntil([&] { return f.Logged(entry); })) << entry;
    EXPECT_TRUE(ServeUntil([&] { return f.Fresh(true); })) << step.Logged.front();
  }
  watcher->Stop();
}

// A subfolder renamed takes its files out of the list under their old paths
// and brings them back under the new ones, where a change is followed.
TEST(ChangeThread, FollowsASubfolderRenamed) {
  Following f(true);
  auto watcher = f.StartSettled();
  std::filesystem::rename(f.Dir.Path() + kSep + "sub", f.Dir.Path() + kSep + "moved");
  const std::string c = "moved" + kSep + "c.lsp";
  ASSERT_TRUE(ServeUntil([&] { return f.Logged("-sub" + kSep + "c.lsp") && f.Logged("+" + c); }));
  f.Dir.Write(c, "(defun three ()\r\n(defun more ()");
  ASSERT_TRUE(ServeUntil([&] { return f.Logged("~" + c); }));
  EXPECT_TRUE(ServeUntil([&] { return f.Fresh(true); }));
  watcher->Stop();
}

#ifndef _WIN32
// A listed file that is a link to a file elsewhere: a change there brings no
// notification of its own, but the next change in the folder finds it.
TEST(ChangeThread, AChangeThroughALinkIsFoundWithTheNextChangeInTheFolder) {
  TempDir elsewhere;
  const std::string target = elsewhere.Write("target.lsp", "(defun linked ()");
  Following f;
  ASSERT_EQ(::symlink(target.c_str(), (f.Dir.Path() + "/c.lsp").c_str()), 0);
  f.List.Clear();
  FillFileList(f.List, f.Dir.Path());
  ASSERT_EQ(f.List.Count(), 3);
  auto watcher = f.StartSettled();
  elsewhere.Write("target.lsp", "(defun linked ()\r\n(defun more ()");
  f.Dir.Write("note.txt", "");
  ASSERT_TRUE(ServeUntil([&] { return f.Logged("~c.lsp"); }));
  EXPECT_TRUE(ServeUntil([&] { return f.Fresh(); }));
  watcher->Stop();
}

// When more changes come than the system's queue of notifications holds, the
// changes past it are named nowhere: they are found all the same.
TEST(ChangeThread, AChangeLostToAFullQueueIsFoundAllTheSame) {
  Following f;
  auto watcher = f.StartSettled();
  // The watcher waits inside the call for a change while the queue fills.
  f.Sync->Hold();
  f.Dir.Write("a.lsp", "(defun one ()\r\n(defun held ()");
  QDeadlineTimer deadline(10000);
  while (!f.Sync->Pending() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(f.Sync->Pending());
  int queued = 16384;
  if (FILE* limit = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
    if (std::fscanf(limit, "%d", &queued) != 1)
      queued = 16384;
    std::fclose(limit);
  }
  // Two names in turn: the system merges a notification with the same one
  // just before it.
  const std::string notes[] = {f.Dir.Write("1.txt", ""), f.Dir.Write("2.txt", "")};
  for (int i = 0; i <= queued; ++i)
    std::filesystem::last_write_time(notes[i % 2], std::filesystem::file_time_type::clock::now());
  f.Dir.Write("b.lsp", "(defun two ()\r\n(defun lost ()");
  f.Dir.Write("0.lsp", "(defun zero ()");
  f.Sync->Release();
  ASSERT_TRUE(ServeUntil([&] { return f.Logged("~b.lsp") && f.Logged("+0.lsp"); }));
  EXPECT_TRUE(ServeUntil([&] { return f.Fresh(); }));
  watcher->Stop();
}
#endif

// Source files that appear join the list, in its order; files that go leave
// it; a rename from one source file's name to another's is both, and one to
// another kind of name takes the file out.
TEST(ChangeThread, HandsOverFilesThatAppearAndGo) {
  Following f;
  auto watcher = f.Start();
  f.Dir.Write("0.lsp", "(defun zero ()");
  f.Dir.Write("note.txt", "(defun none ()");
  ASSERT_TRUE(ServeUntil([&] { return f.Logged("+0.lsp"); }));
  ASSERT_EQ(f.List.Count(), 3);
  EXPECT_EQ(f.List.Files(0)->Names(), TNameList{"zero"});

  ASSERT_EQ(std::remove((f.Dir.Path() + kSep + "a.lsp").c_str()), 0);
  ASSERT_TRUE(ServeUntil([&] { return f.Logged("-a.lsp"); }));
  ASSERT_EQ(std::rename((f.Dir.Path() + kSep + "b.lsp").c_str(), (f.Dir.Path() + kSep + "d.lsp").c_str()), 0);
  ASSERT_TRUE(ServeUntil([&] { return f.Logged("-b.lsp") && f.Logged("+d.lsp"); }));
  ASSERT_EQ(std::rename((f.Dir.Path() + kSep + "0.lsp").c_str(), (f.Dir.Path() + kSep + "0.bak").c_str()), 0);
  ASSERT_TRUE(ServeUntil([&] { return f.Logged("-0.lsp"); }));
  EXPECT_TRUE(f.Fresh());
  EXPECT_FALSE(f.Logged("+note.txt"));
  watcher->Stop();
}

// With the subfolders, files that appear in them join the list, also in a
// subfolder made since the list was filled, which is then watched too.
TEST(ChangeThread, FollowsTheFilesOfNewSubfolders) {
  Following f(true);
  auto watcher = f.Start();
  f.Dir.Write("sub" + kSep + "d.lsp", "(defun four ()");
  ASSERT_TRUE(ServeUntil([&] { return f.Logged("+sub" + kSep + "d.lsp"); }));
  testing::MakeFolders(f.Dir.Path() + kSep + "new" + kSep + "deep");
  f.Dir.Write("new" + kSep + "deep" + kSep + "e.lsp", "(defun five ()");
  const std::string e = "new" + kSep + "deep" + kSep + "e.lsp";
  ASSERT_TRUE(ServeUntil([&] { return f.Logged("+" + e); }));
  EXPECT_TRUE(f.Fresh(true));
  // A change there brings a notification of its own.
  f.Dir.Write(e, "(defun five ()\r\n(defun six ()");
  ASSERT_TRUE(ServeUntil([&] { return f.Logged("~" + e); }));
  EXPECT_TRUE(ServeUntil([&] { return f.Fresh(true); }));
  watcher->Stop();
}

// Without the subfolders a file made in one stays out of the list, and so
// does every new file while the list is not complete: a scan that failed
// leaves it unsorted. Files are looked at in the order of their names, so
// by the time the later one is handed over the earlier one was looked at.
// A subfolder that goes away ends only the watching of that subfolder: the
// rest of the library is followed as before.
TEST(ChangeThread, ASubfolderDeletedLeavesTheRestWatched) {
  Following f(true);
  auto watcher = f.Start();
  std::filesystem::remove_all(f.Dir.Path() + kSep + "sub");
  ASSERT_TRUE(ServeUntil([&] { return f.Logged("-sub" + kSep + "c.lsp"); }));
  f.Dir.Write("a.lsp", "(defun one ()\r\n(defun later ()");
  ASSERT_TRUE(ServeUntil([&] { return f.Logged("~a.lsp"); }));
  EXPECT_FALSE(watcher->Ended());
  watcher->Stop();
}

TEST(ChangeThread, FilesJoinOnlyAListOfTheirFoldersThatIsComplete) {
  for (const bool complete : {true, false}) {
    SCOPED_TRACE(complete);
    Following f;
    if (!complete) {
      // As a failed scan leaves it: the files read before the failing one.
      f.List.Clear();
      f.List.SetFolders(f.Dir.Path(), {}, {});
      f.List.AddFile(f.Dir.Path() + kSep + "b.lsp");
    }
    auto watcher = f.Start();
    f.Dir.Write("sub" + kSep + "a-new.lsp", "(defun hidden ()");
    f.Dir.Write("a-new.lsp", "(defun shown ()");
    f.Dir.Write("b.lsp", "(defun two ()\r\n(defun more ()");
    // The new file and the change may come in either order (on Windows the
    // notification names no file).
    ASSERT_TRUE(ServeUntil([&] { return f.Logged("~b.lsp") && (!complete || f.Logged("+a-new.lsp")); }));
    EXPECT_EQ(f.Logged("+a-new.lsp"), complete);
    EXPECT_FALSE(f.Logged("+sub" + kSep + "a-new.lsp"));
    watcher->Stop();
  }
}

}  // namespace
}  // namespace kelmora
