// Times the scan command of the real main window, offscreen: from Button2Click
// to the idle window with the sorted tree shown, beside kelmora-scan on the
// same folder in the same run. Also builds the tree of one million definitions
// in both views and reports the peak memory.
//
//   window-bench corpus FOLDER KELMORA_SCAN   the scan command against kelmora-scan
//   window-bench million FOLDER               one million definitions over 20,000 files

#include "platform/profile.h"
#include "bench/corpus.h"
#include "window/application.h"
#include "window/form1.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTreeView>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace kelmora;

namespace {

double PeakMegabytes() { return double(PeakKilobytes()) / 1024.0; }

// Memory in use now: the resident set.
double CurrentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Runs the scan command and waits until the window is idle again; milliseconds.
double ScanCommand(TForm1& form, const std::string& folder) {
  form.edPath->setText(QString::fromStdString(folder));
  QElapsedTimer timer;
  timer.start();
  form.ExecuteAction(form.acScan);
  QCoreApplication::processEvents();
  return double(timer.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int Corpus(const std::string& folder, const QString& scanTool) {
  // A complete corpus made with other options (make-corpus --seed) is taken as it is.
  if (!std::filesystem::exists(folder + "/" + CorpusStampName())) {
    std::filesystem::create_directories(folder);
    GenerateCorpus(folder);
  }
  // The bench scans when it means to, never at start.
  WriteProfileString("/tmp/kelmora-window-bench.ini", "Config", "ScanOnStart", "0");
  TForm1 form(TForm1::TOptions{"/tmp/", "/tmp/kelmora-window-bench.ini", {}});
  form.show();
  std::vector<double> window, tool;
  for (int run = 0; run < 7; ++run) {
    window.push_back(ScanCommand(form, folder));
    if (run == 0)
      std::printf("the window after its first scan: peak memory %.0f MB, in use %.0f MB\n", PeakMegabytes(),
                  CurrentMegabytes());
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(scanTool, {QString::fromStdString(folder)});
    process.waitForFinished(-1);
    tool.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::printf("scan command, %d roots: median %.1f ms; kelmora-scan: median %.1f ms; ratio %.2f; "
              "peak memory after all the scans %.0f MB\n",
              form.FTree->RootCount(), Median(window), Median(tool), Median(window) / Median(tool), PeakMegabytes());
  return 0;
}

int Million(const std::string& folder) {
  std::filesystem::create_directories(folder);
  constexpr int kFiles = 20000, kPerFile = 50;
  if (!std::filesystem::exists(folder + "/f19999.lsp")) {
    for (int f = 0; f < kFiles; ++f) {
      std::ofstream out(folder + "/f" + std::to_string(f) + ".lsp", std::ios::binary);
      for (int d = 0; d < kPerFile; ++d) {
        // Most names are unique, some are shared between files, a few are commands.
        const int n = f * kPerFile + d;
        if (d % 10 == 0)
          out << "(defun shared-helper-" << (n % 5000) << " (a b)\r\n  (+ a b))\r\n";
        else if (d % 10 == 1)
          out << "(defun c:Command" << n << " ( / p)\r\n  (princ))\r\n";
        else
          out << "(defun util-function-" << n << " (x)\r\n  x)\r\n";
      }
    }
  }
  // The bench scans when it means to, never at start.
  WriteProfileString("/tmp/kelmora-window-bench.ini", "Config", "ScanOnStart", "0");
  TForm1 form(TForm1::TOptions{"/tmp/", "/tmp/kelmora-window-bench.ini", {}});
  form.show();
  const double byFunctions = ScanCommand(form, folder);
  std::printf("one million definitions, by functions: %d roots, %d nodes, %.0f ms, peak memory %.0f MB, "
              "in use %.0f MB\n",
              form.FTree->RootCount(), form.FTree->NodeCount(), byFunctions, PeakMegabytes(),
              CurrentMegabytes());
  form.FByFunctions = false;
  QElapsedTimer timer;
  timer.start();
  form.ExecuteAction(form.acScan);
  QCoreApplication::processEvents();
  std::printf("one million definitions, by files: %d roots, %d nodes, %.0f ms\n",
              form.FTree->RootCount(), form.FTree->NodeCount(), double(timer.nsecsElapsed()) / 1e6);
  timer.restart();
  form.TreeView1->expandAll();
  QCoreApplication::processEvents();
  std::printf("expanding all %d nodes: %.0f ms\n", form.FTree->NodeCount(),
              double(timer.nsecsElapsed()) / 1e6);
  std::printf("peak memory: %.0f MB\n", PeakMegabytes());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 4 && args[1] == "corpus")
    return Corpus(args[2].toStdString(), args[3]);
  if (args.size() == 3 && args[1] == "million")
    return Million(args[2].toStdString());
  std::fprintf(stderr, "usage: window-bench corpus FOLDER KELMORA_SCAN | million FOLDER\n");
  return 2;
}
