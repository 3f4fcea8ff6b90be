// A storm of outside changes against the real window: 200 files, modified
// text in the editor, and a second thread that makes 2,000 random changes to
// the files (writes in place, writes renamed over the file, touches, deletions
// and re-creations, new files, renames to other source files' names and to
// names of no source file and back, a file growing past the scanner's 1 MiB
// read piece), while the main thread switches views, searches and clicks
// nodes. No save question is ever answered Yes, so no file may be written by
// the program. Once quiet, the list, both trees and the counts must be exactly
// what a fresh scan of the folder gives, and the editor and the files on disk
// what the rules give.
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

#include "window/fixture.h"
#include "window/form1.h"
#include "window/translation.h"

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

constexpr int kFiles = 200;   // at the start
constexpr int kSlots = 260;   // the names files may have
constexpr int kChanges = 2000;
constexpr int kNames = 400;         // the pool that files draw their names from
constexpr size_t kReadPiece = size_t(1) << 20;

std::string FileName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "s%03d.lsp", i);
  return name;
}

// Lower-case names only, none defined twice in a file: the patched tree then
// has one right shape, whatever the order of the patches, the one a scan
// builds (a root keeps the spelling it was made with, and a patch shows a
// name a file defines twice once).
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
// thread releases, and remembers what each file holds. A slot is one name a
// file may have, "sNNN.lsp"; a file renamed away is parked as "sNNN.bak".
class TStorm {
 public:
  struct TFile {
    std::string Path;
    bool Exists = false;
    std::string Bytes;
    bool Parked = false;  // as Path with ".bak" for ".lsp"
    std::string ParkedBytes;
  };

  TStorm(const std::string& folder, uint64_t seed) : FRandom(seed) {
    for (int i = 0; i < kSlots; ++i) {
      TFile file;
      file.Path = folder + "/" + FileName(i);
      FFiles.push_back(std::move(file));
      if (i < kFiles)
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
  int Existing() const {
    int n = 0;
    for (const TFile& f : FFiles)
      n += f.Exists;
    return n;
  }
  // How many changes of each kind the storm made.
  std::map<std::string, int> Made;

 private:
  static std::string Parked(const TFile& file) { return file.Path.substr(0, file.Path.size() - 4) + ".bak"; }

  void Change() {
    // Half of the changes go to the file of the selected node, if any.
    const int target = FTarget.load();
    const size_t pick = size_t(FRandom() % (FFiles.size() * 2));
    TFile& file = FFiles[target >= 0 && pick >= FFiles.size() ? size_t(target) : pick % FFiles.size()];
    const unsigned kind = FRandom() % 100;
    if (!file.Exists) {
      if (file.Parked && kind < 40) {
        Rename(Parked(file), file.Path);
        file.Exists = true;
        file.Parked = false;
        file.Bytes = std::move(file.ParkedBytes);
        ++Made["renamed back"];
      } else {
        Write(file, MakeText(FRandom, false), kind < 70);
        ++Made["new"];
      }
    } else if (kind < 30) {
      Write(file, MakeText(FRandom, false), false);
      ++Made["written"];
    } else if (kind < 48) {
      Write(file, MakeText(FRandom, false), true);
      ++Made["written and renamed over"];
    } else if (kind < 60) {
      const int fd = ::open(file.Path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0)
        throw std::runtime_error("cannot touch " + file.Path);
      SetTime(fd, ++FTick);
      ::close(fd);
      ++Made["touched"];
    } else if (kind < 76) {
      if (::unlink(file.Path.c_str()) != 0)
        throw std::runtime_error("cannot delete " + file.Path);
      file.Exists = false;
      ++Made["deleted"];
    } else if (kind < 86) {
      // To a name no file has: one file goes and another comes.
      TFile& to = FFiles[size_t(FRandom() % FFiles.size())];
      if (to.Exists) {
        Write(file, MakeText(FRandom, false), false);
        ++Made["written"];
        return;
      }
      Rename(file.Path, to.Path);
      to.Exists = true;
      to.Bytes = std::move(file.Bytes);
      file.Exists = false;
      ++Made["renamed"];
    } else if (kind < 94 && !file.Parked) {
      Rename(file.Path, Parked(file));
      file.Parked = true;
      file.ParkedBytes = std::move(file.Bytes);
      file.Exists = false;
      ++Made["renamed away"];
    } else {
      Write(file, MakeText(FRandom, true), kind % 2);
      ++Made["written big"];
    }
  }

  static void Rename(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
      throw std::runtime_error("cannot rename " + from);
  }

  void Write(TFile& file, std::string bytes, bool renameOver) {
    const std::string target = renameOver ? file.Path + ".new" : file.Path;
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
      throw std::runtime_error("cannot write " + target);
    WriteAll(fd, bytes);
    SetTime(fd, ++FTick);
    ::close(fd);
    if (renameOver)
      Rename(target, file.Path);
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

// The real window, counting what the watcher handed over.
class TWatchedForm : public TForm1 {
 public:
  using TForm1::TForm1;

  int ReReads = 0, FailedReReads = 0, Added = 0, Removed = 0;

  void FileChanged(const TFileRecord& record) override {
    ++ReReads;
    try {
      TForm1::FileChanged(record);
    } catch (...) {
      ++FailedReReads;
      throw;
    }
  }
  void FileAdded(const std::string& path) override {
    ++Added;
    TForm1::FileAdded(path);
  }
  void FileRemoved(const TFileRecord& record) override {
    ++Removed;
    TForm1::FileRemoved(record);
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
    TWatchedForm form(TForm1::TOptions{home.Path() + "/", home.Path() + "/config.ini", {}, kelmora::testing::kTestCodePage});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // Scan, build both views, open a file and type into it.
    form.edPath->setText(QString::fromStdString(folder.Path()));
    Idle();
    QTest::keyClick(form.edPath, Qt::Key_Return);
    Idle();
    QCOMPARE(form.FFileList->Count(), kFiles);
    QTest::mouseClick(form.ToolButton6, Qt::LeftButton);
    QTest::mouseClick(form.ToolButton5, Qt::LeftButton);
    QVERIFY2(form.ReReads == 0 && form.Added == 0 && form.Removed == 0, "no file changed yet");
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
    // whose first pass brings the list up to date: every file listed, each
    // record's stamp its file's.
    QTest::mouseClick(form.FByFunctions ? form.ToolButton6 : form.ToolButton5, Qt::LeftButton);
    QTest::mouseClick(form.FByFunctions ? form.ToolButton6 : form.ToolButton5, Qt::LeftButton);
    const TFileList& list = *form.FFileList;
    QStringList existing;
    for (const TStorm::TFile& file : storm.Files())
      if (file.Exists)
        existing << QString::fromStdString(file.Path);
    auto upToDate = [&] {
      if (list.Count() != existing.size())
        return false;
      for (int i = 0; i < list.Count(); ++i) {
        if (QString::fromStdString(list.Strings(i)) != existing[i])
          return false;
        const auto stamp = ReadFileStamp(list.Files(i)->FileName);
        if (!stamp || *stamp != list.Files(i)->Stamp())
          return false;
      }
      return true;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(upToDate(), where("the list never caught up with the files").constData(), 30000);

    // The files hold what the storm wrote: the program wrote none.
    for (const TStorm::TFile& file : storm.Files()) {
      QVERIFY2((::access(file.Path.c_str(), F_OK) == 0) == file.Exists,
               where("a file came or went on its own: " + QByteArray::fromStdString(file.Path)).constData());
      if (file.Exists)
        QVERIFY2(kelmora::testing::ReadBytes(file.Path) == file.Bytes,
                 where("the program wrote " + QByteArray::fromStdString(file.Path)).constData());
    }

    // The list with its names, both views and the counts are what a fresh
    // scan of the folder gives.
    QVERIFY(form.FOtherView);
    const kelmora::testing::Shown fresh = kelmora::testing::FreshScan(folder.Path());
    for (int i = 0; i < list.Count(); ++i)
      QVERIFY2(list.Files(i)->Names() == ReferenceScan(storm.Files()[size_t(std::stoi(
                                             ExtractFileName(list.Strings(i)).substr(1, 3)))].Bytes),
               where("stale names for " + QByteArray::fromStdString(list.Strings(i))).constData());
    QTRY_COMPARE_WITH_TIMEOUT(form.StatusBar1->currentMessage(), fresh.Counts, 10000);
    const kelmora::testing::Shown shown = kelmora::testing::WindowShows(form);
    QCOMPARE(shown.Paths, fresh.Paths);
    QVERIFY2(shown.ByFunctions == fresh.ByFunctions,
             where("the view by functions is not what a scan gives, " +
                   Difference(shown.ByFunctions.toStdString(), fresh.ByFunctions.toStdString()).toUtf8())
                 .constData());
    QVERIFY2(shown.ByFiles == fresh.ByFiles,
             where("the view by files is not what a scan gives, " +
                   Difference(shown.ByFiles.toStdString(), fresh.ByFiles.toStdString()).toUtf8())
                 .constData());
    QCOMPARE(shown.Clashes, fresh.Clashes);

    // The typed text is still there, unsaved.
    QVERIFY2(editorKept(), where("the typed text was lost or saved").constData());
    for (const QString& text : failures.Texts)
      QVERIFY2(text.startsWith(QStringLiteral("Не удалось прочитать файл ")), where(text.toUtf8()).constData());
    QVERIFY2(form.Added > 0 && form.Removed > 0, where("no file came or went").constData());
    QString made;
    for (const auto& [kind, count] : storm.Made)
      made += QString(" %1 %2,").arg(count).arg(QString::fromStdString(kind));
    qInfo("%d steps, changes:%s %d re-reads (%d failed), %d files added, %d removed, %d questions "
          "(%d answered No), %d selected nodes removed by patches, %d files at the end, %lld failed loads",
          step, qPrintable(made), form.ReReads, form.FailedReReads, form.Added, form.Removed, questions,
          discarded, selectionLost, storm.Existing(), (long long)failures.Texts.size());
  }
};

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  // The tests read the Russian texts, whatever the system's language.
  SetInterfaceLanguage(TLanguage::Russian);
  SoakTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "soak_test.moc"
