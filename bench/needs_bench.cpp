// Measures "Что нужно для…" on the real main window, offscreen:
//
//   needs-bench FOLDER [NAME...]
//       scans FOLDER (the benchmark corpus, made there when missing), asks
//       for the needs of a first name, which starts the library's reading,
//       and reports how long that took and the peak memory before and
//       after; then asks for each NAME (by default 40 names defined across
//       the folder, a command defined in many files and *error*) and reports
//       the time from the question to the needs shown: the median and the
//       largest, and those of the names that need the most.

#include "platform/profile.h"
#include "bench/corpus.h"
#include "window/application.h"
#include "window/form1.h"
#include "window/needspanel.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kelmora;

namespace {

// Asks for the needs of `name` and waits for them; the milliseconds it took.
double Answer(TForm1& form, const std::string& name) {
  QElapsedTimer timer;
  timer.start();
  form.ShowNeedsOf(name);
  while (!form.NeedsPanel1->Answered() && timer.elapsed() < 600000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
  // What the user sees is laid out before the time is taken.
  QCoreApplication::processEvents();
  return double(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: needs-bench FOLDER [NAME...]\n");
    return 2;
  }
  const std::string folder = argv[1];
  EnsureTenThousandFileCorpus(folder);
  // The bench scans when it means to, never at start.
  WriteProfileString("/tmp/kelmora-needs-bench.ini", "Config", "ScanOnStart", "0");
  TForm1 form(TForm1::TOptions{"/tmp/", "/tmp/kelmora-needs-bench.ini", {}});
  form.show();
  form.edPath->setText(QString::fromStdString(folder));
  QElapsedTimer scan;
  scan.start();
  form.ExecuteAction(form.acScan);
  QCoreApplication::processEvents();
  std::printf("scan: %d files in %.0f ms, peak %ld KB\n", form.FFileList->Count(), double(scan.elapsed()),
              PeakKilobytes());

  std::vector<std::string> names;
  for (int i = 2; i < argc; ++i)
    names.push_back(argv[i]);
  if (names.empty()) {
    const int files = form.FFileList->Count();
    for (int i = 0; i < 40 && files > 0; ++i) {
      const TFileFuncList& record = *form.FFileList->Files(int((long long)i * files / 40));
      if (record.Count() > 0)
        names.push_back(std::string(record[record.Count() - 1]));
    }
    names.push_back("c:tx");
    names.push_back("*error*");
  }
  const double first = Answer(form, names.front());
  std::printf("library read for the first question: %.0f ms, peak %ld KB\n", first, PeakKilobytes());

  struct TTimed {
    double Ms;
    std::string Name;
    int Needs;
  };
  std::vector<TTimed> timed;
  for (int round = 0; round < 3; ++round)
    for (const std::string& name : names) {
      const double ms = Answer(form, name);
      const QAbstractItemModel* model = form.NeedsPanel1->tvNeeds->model();
      timed.push_back({ms, name, model->rowCount() ? model->rowCount(model->index(0, 0)) : 0});
    }
  std::sort(timed.begin(), timed.end(), [](const TTimed& a, const TTimed& b) { return a.Ms < b.Ms; });
  std::printf("answers to %zu questions (%zu names, 3 rounds): median %.1f ms, largest %.1f ms\n", timed.size(),
              names.size(), timed[timed.size() / 2].Ms, timed.back().Ms);
  std::sort(timed.begin(), timed.end(), [](const TTimed& a, const TTimed& b) { return a.Needs > b.Needs; });
  if (std::getenv("NEEDS_BENCH_ALL"))
    for (const TTimed& t : timed)
      std::printf("  %-24s %6d %.1f\n", t.Name.c_str(), t.Needs, t.Ms);
  for (size_t i = 0; i < timed.size() && i < 6; i += 3)
    std::printf("  %-24s %6d functions needed: %.1f ms\n", timed[i].Name.c_str(), timed[i].Needs, timed[i].Ms);
  return 0;
}
