// A storm of outside changes against the real window: 200 files, modified
// text in the editor, and a second thread that makes 2,000 random changes to
// the files (writes in place, writes renamed over the file, touches, deletions
// and re-creations, a file growing past the scanner's 1 MiB read piece), while
// the main thread switches views, searches and clicks nodes. No save question
// is ever answered Yes, so no file may be written by the program. Once quiet,
// the records, both trees, the counts, the editor and the files on disk must be
// exactly what the rules give.
//
// The changes come from a seed: KELMORA_SOAK_SEED=N reruns a sequence (the
// threads still interleave as they will). The seed is printed at the start.

#include "platform/files.h"
#include "source/reference_scanner.h"
#include "support/showtree.h"
#include "support/tempdir.h"
#include "window/application.h"
#include "window/modal.h"
#include "workers/funccount.h"

#include "window/form1.h"

#include <QAction>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <random>
#include <semaphore>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kelmora;
using kelmora::testing::ReferenceScan;
using kelmora::testing::ShowTreeText;
using kelmora::testing::TempDir;

namespace {

constexpr int kFiles = 200;
constexpr int kChanges = 2000;
constexpr int kNames = 400;         // the pool that files draw their names from
constexpr size_t kReadPiece = size_t(1) << 20;

std::string FileName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "s%03d.lsp", i);
  return name;
}

// Lower-case names only, none defined twice in a file: the patched tree then
// has one right shape, whatever the order of the patches (see TModel).
std::string PoolName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, i % 7 == 0 ? "c:f%03d" : "f%03d", i);
  return name;
}

// One version of a file: its definitions, some hidden in comments, with the
// line ends mixed. Big versions put a definition across the 1 MiB boundary.
std::string MakeText(std::mt19937_64& rnd, bool big) {
  std::vector<int> pool(kNames);
  for (int i = 0; i < kNames; ++i)
    pool[size_t(i)] = i;
  std::shuffle(pool.begin(), pool.end(), rnd);
  const size_t count = big ? 1 + rnd() % 12 : rnd() % 13;
  const char* const ends[] = {"\r\n", "\n", "\r"};
  const char* end = ends[rnd() % 3];
  std::string text = ";; generated\r\n";
  for (size_t i = 0; i < count; ++i) {
    const std::string name = PoolName(pool[i]);
    const std::string hidden = PoolName(pool[kNames - 1 - i]);
    switch (rnd() % 4) {
      case 0: text += "; (defun " + hidden + " ()" + end; break;
      case 1: text += ";| (defun " + hidden + " (x)" + end + " |;"; break;
      default: break;
    }
    if (big && i == count / 2) {
      // Comment lines up to just before the boundary, then the definition across it.
      const size_t target = kReadPiece - 4;
      while (text.size() + 82 < target)
        text += ";" + std::string(79, 'x') + "\r\n";
      text += std::string(target - text.size(), ' ');
    }
    text += "(defun " + name + " (a / b)" + end + "  (princ a))" + end;
  }
  return text;
}

// Each change ends by giving the file a time of its own, far in the past: two
// versions of the same size within the clock's resolution would otherwise
// share a stamp, which no watcher can tell apart and the program accepts.
void SetTime(int fd, long long tick) {
  const timespec times[2] = {{0, UTIME_OMIT}, {1000000000LL + tick / 1000000, long(tick % 1000000) * 1000}};
  if (::futimens(fd, times) != 0)
    throw std::runtime_error("futimens failed");
}

void WriteAll(int fd, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0)
      throw std::runtime_error("write failed");
    at += size_t(n);
  }
}

// The second thread: changes files from outside, in bursts that the main
// thread releases, and remembers every version it wrote.
class TStorm {
 public:
  struct TFile {
    std::string Path;
    bool Exists = true;
    std::string Bytes;
    std::vector<TNameList> Versions;  // the names of every version written
  };

  TStorm(const std::string& folder, uint64_t seed) : FRandom(seed) {
    for (int i = 0; i < kFiles; ++i) {
      TFile file;
      file.Path = folder + "/" + FileName(i);
      FFiles.push_back(std::move(file));
      Write(FFiles.back(), MakeText(FRandom, false), false);
    }
  }
  ~TStorm() { Join(); }

  void Start() {
    FThread = std::thread([this] {
      for (int i = 0; i < kChanges; ++i) {
        FGo.acquire();
        Change();
      }
    });
  }
  void Release(int changes) {
    changes = std::min(changes, kChanges - FReleased);
    FReleased += changes;
    if (changes > 0)
      FGo.release(changes);
  }
  bool Done() const { return FReleased == kChanges; }
  // The file that the changes should favour: the selected node's, or none (-1).
  void Target(int file) { FTarget = file; }
  void Join() {
    Release(kChanges);
    if (FThread.joinable())
      FThread.join();
  }
  const std::vector<TFile>& Files() const { return FFiles; }
  int Deleted() const {
    int n = 0;
    for (const TFile& f : FFiles)
      n += !f.Exists;
    return n;
  }

 private:
  void Change() {
    // Half of the changes go to the file of the selected node, if any.
    const int target = FTarget.load();
    const size_t pick = size_t(FRandom() % (FFiles.size() * 2));
    TFile& file = FFiles[target >= 0 && pick >= FFiles.size() ? size_t(target) : pick % FFiles.size()];
    const unsigned kind = FRandom() % 100;
    if (!file.Exists) {
      Write(file, MakeText(FRandom, false), kind < 50);
    } else if (kind < 35) {
      Write(file, MakeText(FRandom, false), false);
    } else if (kind < 60) {
      Write(file, MakeText(FRandom, false), true);
    } else if (kind < 75) {
      const int fd = ::open(file.Path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0)
        throw std::runtime_error("cannot touch " + file.Path);
      SetTime(fd, ++FTick);
      ::close(fd);
    } else if (kind < 97) {
      if (::unlink(file.Path.c_str()) != 0)
        throw std::runtime_error("cannot delete " + file.Path);
      file.Exists = false;
    } else {
      Write(file, MakeText(FRandom, true), kind % 2);
    }
  }

  void Write(TFile& file, std::string bytes, bool renameOver) {
    const std::string target = renameOver ? file.Path + ".new" : file.Path;
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
      throw std::runtime_error("cannot write " + target);
    WriteAll(fd, bytes);
    SetTime(fd, ++FTick);
    ::close(fd);
    if (renameOver && ::rename(target.c_str(), file.Path.c_str()) != 0)
      throw std::runtime_error("cannot rename over " + file.Path);
    file.Versions.push_back(ReferenceScan(bytes));
    file.Bytes = std::move(bytes);
    file.Exists = true;
  }

  std::mt19937_64 FRandom;
  std::vector<TFile> FFiles;
  long long FTick = 0;
  int FReleased = 0;
  std::counting_semaphore<kChanges> FGo{0};
  std::atomic<int> FTarget{-1};
  std::thread FThread;
};

// What the shown tree must be. The live patches remove a file's definitions
// that disappeared and add those that appeared, one name at a time; with no
// name defined twice in a file and no two spellings of a name, the tree of a
// view is then fixed by the set of (name, record) pairs it shows, whatever the
// order the patches came in. Each view keeps its own set: the hidden view is a
// snapshot that patches do not reach.
class TModel {
 public:
  using TPairs = std::map<TFileFuncList*, std::set<std::string>>;

  void Reset(bool byFunctions, const TFileList& list) {
    TPairs& pairs = FPairs[byFunctions];
    pairs.clear();
    for (int i = 0; i < list.Count(); ++i) {
      const TNameList& names = list.Files(i)->Names();
      pairs[list.Files(i)] = {names.begin(), names.end()};
    }
  }

  // A re-read of `record` in the view shown then.
  void Patch(bool byFunctions, TFileFuncList* record, const TNameList& before, const TNameList& after) {
    std::set<std::string>& shown = FPairs[byFunctions][record];
    const std::set<std::string> was(before.begin(), before.end()), is(after.begin(), after.end());
    for (const std::string& name : was)
      if (!is.count(name))
        shown.erase(name);
    for (const std::string& name : is)
      if (!was.count(name))
        shown.insert(name);
  }

  // The tree the view must show, sorted as the window sorts.
  std::string Tree(bool byFunctions, const TFileList& list) {
    TTree tree;
    const TPairs& pairs = FPairs[byFunctions];
    if (byFunctions) {
      std::map<std::string, std::vector<TFileRecord>> files;
      for (int i = 0; i < list.Count(); ++i) {
        const auto it = pairs.find(list.Files(i));
        if (it != pairs.end())
          for (const std::string& name : it->second)
            files[name].push_back(list.Record(i));
      }
      for (const auto& [name, records] : files) {
        if (records.size() == 1) {
          tree.AddRoot(name, records[0]);
          continue;
        }
        TTreeNode* root = tree.AddRoot(name);
        for (const TFileRecord& record : records)
          tree.AddChild(root, RecordFileName(record), record);
      }
    } else {
      for (int i = 0; i < list.Count(); ++i) {
        TTreeNode* root = tree.AddRoot(RecordFileName(list.Record(i)), list.Record(i));
        const auto it = pairs.find(list.Files(i));
        if (it != pairs.end())
          for (const std::string& name : it->second)
            tree.AddChild(root, name, list.Record(i));
      }
    }
    tree.SortAll();
    return ShowTreeText(tree);
  }

 private:
  TPairs FPairs[2];
};

// The real window, watched at every re-read of a changed file.
class TWatchedForm : public TForm1 {
 public:
  using TForm1::TForm1;

  struct TReRead {
    bool ByFunctions;
    TFileFuncList* Record;
    TNameList Before, After;
    bool Ok;
  };
  std::vector<TReRead> ReReads;

  void FileChanged(const TFileRecord& record) override {
    if (!record)
      return TForm1::FileChanged(record);
    TReRead reRead{FByFunctions, record.get(), record->Names(), {}, false};
    try {
      TForm1::FileChanged(record);
      reRead.Ok = true;
    } catch (...) {
      reRead.After = record->Names();
      ReReads.push_back(std::move(reRead));
      throw;
    }
    reRead.After = record->Names();
    ReReads.push_back(std::move(reRead));
  }
};

uint64_t Seed() {
  if (const char* text = std::getenv("KELMORA_SOAK_SEED"))
    return std::strtoull(text, nullptr, 10);
  return std::random_device()();
}

void Idle(int milliseconds = 2) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// The first difference of two tree texts, with a little of what surrounds it.
QString Difference(const std::string& shown, const std::string& expected) {
  size_t at = 0;
  while (at < shown.size() && at < expected.size() && shown[at] == expected[at])
    ++at;
  const size_t from = at > 120 ? at - 120 : 0;
  return QString("at %1:\n shown    ...%2\n expected ...%3")
      .arg(at)
      .arg(QString::fromStdString(shown.substr(from, 240)))
      .arg(QString::fromStdString(expected.substr(from, 240)));
}

}  // namespace

class SoakTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { kelmora::testing::CancelPendingAnswers(); }

  void theWindowStaysRightUnderAStormOfChanges() {
    const uint64_t seed = Seed();
    qInfo("soak seed: %llu (KELMORA_SOAK_SEED=%llu reruns it)", (unsigned long long)seed,
          (unsigned long long)seed);
    const QByteArray seedText = "seed " + QByteArray::number(qulonglong(seed));
    auto where = [&](const QByteArray& what) { return seedText + ": " + what; };
    std::mt19937_64 rnd(seed + 1);

    TempDir folder, home;
    TStorm storm(folder.Path(), seed);
    TWatchedForm form(TForm1::TOptions{home.Path() + "/", home.Path() + "/config.ini", {}});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // Scan, build both views, open a file and type into it.
    form.edPath->setText(QString::fromStdString(folder.Path()));
    Idle();
    QTest::keyClick(form.edPath, Qt::Key_Return);
    Idle();
    QCOMPARE(form.FFileList->Count(), kFiles);
    TModel model;
    model.Reset(true, *form.FFileList);
    QTest::mouseClick(form.ToolButton6, Qt::LeftButton);
    model.Reset(false, *form.FFileList);
    QTest::mouseClick(form.ToolButton5, Qt::LeftButton);
    QVERIFY2(form.ReReads.empty(), "no file changed yet");
    QVERIFY(form.FTree->RootCount() > 0);
    form.Select(form.FTree->Root(0));
    std::string typed;
    int step = 0;
    auto type = [&] {
      form.Memo1->setFocus();
      QTest::keyClicks(form.Memo1, QString("typed by the soak at step %1 ").arg(step));
      typed = form.FEditor->Text();
    };
    type();
    QVERIFY(form.FEditor->IsModified());

    // The storm, with the user busy meanwhile. A save question is answered
    // Cancel, which keeps the text, or now and then No, which lets the
    // selection move and the editor load the node's file; the user then types
    // again, so that a node is selected while the text is modified.
    auto editorKept = [&] { return form.FEditor->IsModified() && form.FEditor->Text() == typed; };
    int questions = 0, discarded = 0, selectionLost = 0;
    auto answering = [&](const std::function<void()>& action) {
      const bool discard = rnd() % 10 < 4;
      auto seen = kelmora::testing::AnswerNextDialog(discard ? "&No" : "Cancel");
      action();
      kelmora::testing::CancelPendingAnswers();
      questions += seen->Shown;
      if (seen->Shown && discard) {
        ++discarded;
        type();
      }
    };
    QPersistentModelIndex selected = form.TreeView1->currentIndex();
    // A file may be deleted under a click: the user is told it cannot be read.
    kelmora::testing::TAnswerFailures failures;
    storm.Start();
    while (!storm.Done()) {
      ++step;
      storm.Release(int(rnd() % 16) + 1);
      const unsigned action = rnd() % 100;
      const bool wasSelected = selected.isValid();
      if (action < 8) {
        QTest::mouseClick(rnd() % 2 ? form.ToolButton5 : form.ToolButton6, Qt::LeftButton);
      } else if (action < 45 && form.FTree->RootCount() > 0) {
        TTreeNode* node = form.FTree->Root(int(rnd() % unsigned(form.FTree->RootCount())));
        if (node->HasChildren() && rnd() % 4) {
          form.TreeView1->expand(form.FTreeModel->IndexOf(node));
          node = node->Child(int(rnd() % unsigned(node->Count())));
        }
        const QModelIndex index = form.FTreeModel->IndexOf(node);
        form.TreeView1->scrollTo(index);
        answering([&] {
          QTest::mouseClick(form.TreeView1->viewport(), Qt::LeftButton, {},
                            form.TreeView1->visualRect(index).center());
        });
      } else if (action < 65) {
        const std::string prefix = rnd() % 3 ? PoolName(int(rnd() % kNames)).substr(0, 1 + rnd() % 4)
                                             : FileName(int(rnd() % kFiles)).substr(0, 3);
        answering([&] { form.edFastSearch->setText(QString::fromStdString(prefix)); });
      } else {
        Idle(int(rnd() % 60));
      }
      // A switch resets the tree; otherwise only a patch takes the selected node away.
      selectionLost += action >= 8 && wasSelected && !selected.isValid();
      QVERIFY2(editorKept(), where("step " + QByteArray::number(step) + ", the typed text was lost or saved").constData());
      selected = form.TreeView1->currentIndex();
      const TFileRecord record = form.SelectedRecord();
      storm.Target(record ? std::stoi(ExtractFileName(record->FileName).substr(1, 3)) : -1);
    }
    storm.Join();

    // Quiet: two switches start a fresh watcher (a failed re-read ends one),
    // whose first pass brings every record up to date.
    QTest::mouseClick(form.FByFunctions ? form.ToolButton6 : form.ToolButton5, Qt::LeftButton);
    QTest::mouseClick(form.FByFunctions ? form.ToolButton6 : form.ToolButton5, Qt::LeftButton);
    const TFileList& list = *form.FFileList;
    auto upToDate = [&] {
      for (int i = 0; i < list.Count(); ++i) {
        const auto stamp = ReadFileStamp(list.Files(i)->FileName);
        if (stamp && *stamp != list.Files(i)->Stamp())
          return false;
      }
      return true;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(upToDate(), where("the records never caught up with the files").constData(), 30000);

    // Every record holds what its file defines; a deleted file's record keeps
    // what it last read, or nothing when the file went while it was being read.
    QCOMPARE(list.Count(), kFiles);
    for (const TStorm::TFile& file : storm.Files()) {
      const TFileFuncList* record = nullptr;
      for (int i = 0; i < list.Count(); ++i)
        if (list.Files(i)->FileName == file.Path)
          record = list.Files(i);
      QVERIFY(record);
      if (file.Exists) {
        QVERIFY2(kelmora::testing::ReadBytes(file.Path) == file.Bytes,
                 where("the program wrote " + QByteArray::fromStdString(file.Path)).constData());
        QVERIFY2(record->Names() == ReferenceScan(file.Bytes),
                 where("stale names for " + QByteArray::fromStdString(file.Path)).constData());
      } else {
        QVERIFY2(::access(file.Path.c_str(), F_OK) != 0, where("a deleted file came back").constData());
        QVERIFY2(record->Names().empty() ||
                     std::find(file.Versions.begin(), file.Versions.end(), record->Names()) != file.Versions.end(),
                 where("a deleted file's record holds names it never had").constData());
      }
    }

    // The shown tree is what the patches of its view made of it, and so is
    // the saved tree of the other view, as it was when it was put away.
    for (const TWatchedForm::TReRead& reRead : form.ReReads)
      if (reRead.Ok)
        model.Patch(reRead.ByFunctions, reRead.Record, reRead.Before, reRead.After);
    QVERIFY(form.FOtherView);
    for (const bool shownView : {true, false}) {
      const std::string tree = ShowTreeText(shownView ? *form.FTree : *form.FOtherView);
      const std::string expected = model.Tree(shownView == form.FByFunctions, list);
      QVERIFY2(tree == expected, where(QByteArray(shownView ? "the shown tree" : "the saved tree") +
                                       " is not what the patches give, " + Difference(tree, expected).toUtf8())
                                     .constData());
    }

    // The counts are the records' sums; the typed text is still there, unsaved.
    const QString counts = FormatCounts(CountFunctions(SnapshotNames(list)));
    QTRY_COMPARE_WITH_TIMEOUT(form.StatusBar1->currentMessage(), counts, 10000);
    QVERIFY2(editorKept(), where("the typed text was lost or saved").constData());
    for (const QString& text : failures.Texts)
      QVERIFY2(text.startsWith(QStringLiteral("Не удалось прочитать файл ")), where(text.toUtf8()).constData());
    qInfo("%d steps, %zu re-reads (%zu failed), %d questions (%d answered No), %d selected nodes "
          "removed by patches, %d files deleted at the end, %lld failed loads",
          step, form.ReReads.size(),
          size_t(std::count_if(form.ReReads.begin(), form.ReReads.end(), [](auto& r) { return !r.Ok; })),
          questions, discarded, selectionLost, storm.Deleted(), (long long)failures.Texts.size());
  }
};

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  SoakTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "soak_test.moc"
