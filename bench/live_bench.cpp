// Measures the live tree on the real main window, offscreen:
//
//   live-bench latency FOLDER [files]
//                               time from a file's write (or rename into place)
//                               to its patched trees, 200 changes, with every file
//                               of FOLDER (the benchmark corpus) in the list and
//                               both views built, the one by functions shown
//                               (with "files", the one by files)
//   live-bench switch FOLDER    a switch of views after the first one, with the
//                               tree of FOLDER (e.g. one million definitions),
//                               and one right after, or 1.5 s after, a file of
//                               FOLDER changed, which the view switched to
//                               followed while it was saved

#include "platform/profile.h"
#include "bench/corpus.h"
#include "window/application.h"
#include "window/form1.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

using namespace kelmora;

namespace {

// The processor time of the calling thread, in milliseconds: unlike the
// time that passes, not lengthened by other programs on a busy machine.
double ThreadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The window, timing the main thread's work for each change: the re-read
// and the patches of both trees.
class TTimedForm : public TForm1 {
 public:
  using TForm1::TForm1;
  std::vector<double> Costs;  // milliseconds of processor time
  void FileChanged(const TFileRecord& record) override {
    const double start = ThreadMilliseconds();
    TForm1::FileChanged(record);
    Costs.push_back(ThreadMilliseconds() - start);
  }
};

void Scan(TForm1& form, const std::string& folder) {
  form.edPath->setText(QString::fromStdString(folder));
  form.ExecuteAction(form.acScan);
  QCoreApplication::processEvents();
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// A copy of a folder, where changes go so that the folder stays as it was;
// removed again at the end.
struct TCopy {
  std::string Folder;
  explicit TCopy(const std::string& from)
      : Folder((std::filesystem::temp_directory_path() / ("kelmora-live-bench-" + std::to_string(getpid())))
                   .string()) {
    std::filesystem::remove_all(Folder);
    std::filesystem::copy(from, Folder);
  }
  ~TCopy() { std::filesystem::remove_all(Folder); }
};

// Gives the file one definition of `name` in place of what it held.
void Rewrite(const std::string& path, const std::string& name) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "(defun " << name << " ()\r\n  nil)\r\n";
}

int Latency(const std::string& corpus, bool byFiles) {
  if (!std::filesystem::exists(corpus + "/" + CorpusStampName())) {
    std::filesystem::create_directories(corpus);
    GenerateCorpus(corpus);
  }
  const TCopy copy(corpus);
  const std::string& folder = copy.Folder;
  // The bench scans when it means to, never at start.
  WriteProfileString("/tmp/kelmora-live-bench.ini", "Config", "ScanOnStart", "0");
  TTimedForm form(TForm1::TOptions{"/tmp/", "/tmp/kelmora-live-bench.ini", {}});
  form.show();
  Scan(form, folder);
  // Both views built: a change reaches both.
  form.ExecuteAction(form.acFiles);
  if (!byFiles)
    form.ExecuteAction(form.acFunc);
  QCoreApplication::processEvents();
  std::vector<double> writes, renames;
  for (int change = 0; change < 200; ++change) {
    const TFileFuncList& record = *form.FFileList->Files((change * 37) % form.FFileList->Count());
    const std::string name = "bench-added-" + std::to_string(change);
    const std::string text = "(defun " + name + " ()\r\n  nil)\r\n";
    const bool rename = change % 2 == 1;
    QElapsedTimer timer;
    timer.start();
    if (rename) {
      const std::string temp = record.FileName + ".tmp";
      std::ofstream(temp, std::ios::binary) << text;
      std::filesystem::rename(temp, record.FileName);
    } else {
      Rewrite(record.FileName, name);
    }
    // The re-read and the patches of both trees are one call on the main thread.
    while ((record.Count() != 1 || record[0] != name) && timer.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    (rename ? renames : writes).push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::vector<double> all = writes;
  all.insert(all.end(), renames.begin(), renames.end());
  std::printf("write or rename to patched trees, %d files, %zu changes, %s shown: median %.1f ms, "
              "95th percentile %.1f ms (writes: median %.1f ms; renames: median %.1f ms)\n",
              form.FFileList->Count(), all.size(), byFiles ? "by files" : "by functions", Percentile(all, 0.5),
              Percentile(all, 0.95),
              Percentile(writes, 0.5), Percentile(renames, 0.5));
  std::printf("the main thread's processor time for one change (re-read and patches): median %.2f ms, "
              "95th percentile %.2f ms\n",
              Percentile(form.Costs, 0.5), Percentile(form.Costs, 0.95));
  return 0;
}

int Switch(const std::string& original) {
  const TCopy copy(original);
  const std::string& folder = copy.Folder;
  // The bench scans when it means to, never at start.
  WriteProfileString("/tmp/kelmora-live-bench.ini", "Config", "ScanOnStart", "0");
  TForm1 form(TForm1::TOptions{"/tmp/", "/tmp/kelmora-live-bench.ini", {}});
  form.show();
  Scan(form, folder);
  QElapsedTimer timer;
  timer.start();
  form.ExecuteAction(form.acFiles);
  QCoreApplication::processEvents();
  std::printf("first switch (builds the other view), %d nodes: %.0f ms\n", form.FTree->NodeCount(),
              double(timer.nsecsElapsed()) / 1e6);
  std::vector<double> times, processor;
  for (int i = 0; i < 6; ++i) {
    const double start = ThreadMilliseconds();
    timer.restart();
    form.ExecuteAction(i % 2 == 0 ? form.acFunc : form.acFiles);
    QCoreApplication::processEvents();
    times.push_back(double(timer.nsecsElapsed()) / 1e6);
    processor.push_back(ThreadMilliseconds() - start);
  }
  std::printf("later switches, %d and %d nodes: median %.1f ms, slowest %.1f ms; the main thread's processor "
              "time: median %.1f ms, most %.1f ms\n",
              form.FTree->NodeCount(), form.FOtherView ? form.FOtherView->NodeCount() : 0, Percentile(times, 0.5),
              Percentile(times, 1.0), Percentile(processor, 0.5), Percentile(processor, 1.0));
  // A file changes while a view is saved, which follows it, then that view
  // is shown: at once, or once the folder has been quiet for a while.
  for (const bool pause : {false, true}) {
    times.clear();
    std::vector<double> processor;
    for (int i = 0; i < 6; ++i) {
      const std::string name = "bench-switch-" + std::to_string(pause) + "-" + std::to_string(i);
      const TFileFuncList& record = *form.FFileList->Files((i * 101 + pause * 7) % form.FFileList->Count());
      Rewrite(record.FileName, name);
      timer.restart();
      while ((record.Count() != 1 || record[0] != name) && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
      for (timer.restart(); timer.elapsed() < (pause ? 1500 : 0);)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
      QCoreApplication::processEvents();
      const double start = ThreadMilliseconds();
      timer.restart();
      form.ExecuteAction(form.FByFunctions ? form.acFiles : form.acFunc);
      QCoreApplication::processEvents();
      times.push_back(double(timer.nsecsElapsed()) / 1e6);
      processor.push_back(ThreadMilliseconds() - start);
    }
    std::printf("later switches %s a change: median %.1f ms, slowest %.1f ms; the main thread's processor "
                "time: median %.1f ms, most %.1f ms\n",
                pause ? "1.5 s after" : "right after", Percentile(times, 0.5), Percentile(times, 1.0),
                Percentile(processor, 0.5), Percentile(processor, 1.0));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  const QStringList args = app.arguments();
  if ((args.size() == 3 || (args.size() == 4 && args[3] == "files")) && args[1] == "latency")
    return Latency(args[2].toStdString(), args.size() == 4);
  if (args.size() == 3 && args[1] == "switch")
    return Switch(args[2].toStdString());
  std::fprintf(stderr, "usage: live-bench latency FOLDER [files] | switch FOLDER\n");
  return 2;
}
