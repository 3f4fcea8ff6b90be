// Measures how the check panel follows the library, on the real main window,
// offscreen:
//
//   check-bench FOLDER [ROUNDS]
//       scans FOLDER (the benchmark corpus, made there when missing), opens
//       "Проверка" and reports how long the whole library's check took and
//       the peak memory; then, ROUNDS times (default 30), another program
//       writes one file of the folder with one more undeclared variable, or
//       back without it, and the time from the write to the panel showing the
//       new count is taken: the median and the largest.

#include "bench/corpus.h"
#include "platform/profile.h"
#include "window/application.h"
#include "window/checkpanel.h"
#include "window/form1.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace kelmora;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: check-bench FOLDER [ROUNDS]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
  EnsureTenThousandFileCorpus(folder);
  // The bench scans when it means to, never at start.
  WriteProfileString("/tmp/kelmora-check-bench.ini", "Config", "ScanOnStart", "0");
  TForm1 form(TForm1::TOptions{"/tmp/", "/tmp/kelmora-check-bench.ini", {}});
  form.show();
  form.edPath->setText(QString::fromStdString(folder));
  form.ExecuteAction(form.acScan);
  QCoreApplication::processEvents();
  std::printf("%d files scanned: peak %ld KB\n", form.FFileList->Count(), PeakKilobytes());

  QElapsedTimer clock;
  clock.start();
  // How long the window stops answering while the whole library is checked:
  // the longest gap between two events of the loop.
  QElapsedTimer beat;
  beat.start();
  qint64 stall = 0;
  form.ExecuteAction(form.acCheck);
  stall = beat.restart();
  while (!form.CheckPanel1->Checked() && clock.elapsed() < 600000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    stall = std::max(stall, beat.restart());
  }
  // What the user sees is laid out too.
  QCoreApplication::processEvents();
  stall = std::max(stall, beat.restart());
  std::printf("%d files checked in %.0f ms: %s; peak %ld KB; the window stopped answering for %lld ms at most\n",
              form.FFileList->Count(), double(clock.elapsed()), form.CheckPanel1->lbCheck->text().toUtf8().constData(),
              PeakKilobytes(), static_cast<long long>(stall));

  // The file changed: one in the middle of the list, written back as it was
  // every second round.
  const std::string path = form.FFileList->Strings(form.FFileList->Count() / 2);
  const std::string original = ReadAll(path);
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    const QString before = form.CheckPanel1->lbCheck->text();
    const std::string text =
        round % 2 == 0 ? original + "(defun check-bench-added ()\r\n  (setq check-bench-undeclared 1))\r\n" : original;
    clock.restart();
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << text;
    }
    while (form.CheckPanel1->lbCheck->text() == before && clock.elapsed() < 30000)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    // What the user sees is laid out before the time is taken.
    QCoreApplication::processEvents();
    times.push_back(double(clock.nsecsElapsed()) / 1e6);
    // The watcher takes a write for done once the file has been still a moment.
    QElapsedTimer pause;
    pause.start();
    while (pause.elapsed() < 300)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << original;
  }
  std::sort(times.begin(), times.end());
  std::printf("a write to one file -> the panel's new count, %d rounds: median %.1f ms, largest %.1f ms (bar: 50 ms)\n",
              rounds, times[times.size() / 2], times.back());
  return 0;
}
