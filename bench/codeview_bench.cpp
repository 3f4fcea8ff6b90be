// Times opening a large file in the editor pane of the real window,
// offscreen, with the AutoLISP colours on and off, and typing into it.
//
//   codeview-bench [FOLDER]   FOLDER (default ./bench-codeview) gets a
//                             generated file of 5 MB on the first run
//
// Opening is LoadFile, the same call the tree's selection makes, until the
// pane has been painted once. Typing is one key press handled by the editor,
// painted; a quote at the top turns the rest of the text into a string.
// Also opens a file of one line of a megabyte, the longest the editor takes.

#include "platform/profile.h"
#include "bench/corpus.h"
#include "window/application.h"
#include "window/form1.h"
#include "window/lisphighlighter.h"

#include "tree/treemodel.h"
#include "source/definitionplace.h"
#include "source/sourcetext.h"
#include "source/encoding.h"
#include "window/editordocument.h"
#include <QPlainTextEdit>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTreeView>
#include <QToolButton>
#include <atomic>
#include <thread>
#include <QKeyEvent>
#include <QTextBlock>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

using namespace kelmora;

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Milliseconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

double Open(TForm1& form, const std::string& path) {
  form.FEditor->Clear();
  QCoreApplication::processEvents();
  QElapsedTimer timer;
  timer.start();
  form.FEditor->LoadFile(path);
  form.Memo1->viewport()->repaint();
  return Milliseconds(timer);
}

double Type(TForm1& form, int block, const QString& key) {
  QTextCursor cursor(form.Memo1->document()->findBlockByNumber(block));
  form.Memo1->setTextCursor(cursor);
  form.Memo1->centerCursor();
  QCoreApplication::processEvents();
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
  QElapsedTimer timer;
  timer.start();
  QCoreApplication::sendEvent(form.Memo1, &press);
  form.Memo1->viewport()->repaint();
  return Milliseconds(timer);
}

}  // namespace

// A file of `bytes` made of the generated corpus's text, once.
std::string MakeFile(const std::string& folder, const std::string& name, size_t bytes) {
  const std::string path = folder + "/" + name;
  if (std::filesystem::exists(path))
    return path;
  TCorpusOptions options;
  options.Files = 1;
  options.TotalBytes = 5000ull * 1000;
  options.LargeFiles = 0;
  std::filesystem::create_directories(folder + "/source");
  GenerateCorpus(folder + "/source", options);
  std::string text;
  for (const auto& entry : std::filesystem::directory_iterator(folder + "/source"))
    if (entry.path().extension() == ".lsp") {
      std::ifstream in(entry.path(), std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
  std::string all;
  while (all.size() < bytes && !text.empty())
    all += text;
  all.resize(bytes);
  std::ofstream(path, std::ios::binary) << all;
  return path;
}

// Opens a file of 17 MB as a click in the tree does while another thread
// types a key every 20 ms, and reports how late the keys reached the editor
// (they are kept from changing the text), and the phases of the open.
int Responsive(const std::string& folder) {
  std::filesystem::create_directories(folder + "/large");
  const std::string path = MakeFile(folder + "/large", "seventeen-megabytes.lsp", 17000ull * 1000);
  WriteProfileString("/tmp/kelmora-codeview-bench.ini", "Config", "ScanOnStart", "0");
  TForm1 form(TForm1::TOptions{"/tmp/", "/tmp/kelmora-codeview-bench.ini", {}});
  form.show();
  form.edPath->setText(QString::fromStdString(folder + "/large"));
  QElapsedTimer keysWait;
  keysWait.start();
  QCoreApplication::processEvents();
  form.acScan->setEnabled(true);  // as the idle-time update would
  form.acScan->trigger();  // the scan
  while (form.FTree->RootCount() == 0 && keysWait.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

  {
    // Where the time goes, phase by phase, before the timed open.
    QElapsedTimer t;
    t.start();
    const std::string bytes = LoadSourceText(path, kMaxEditorBytes, TReadSharing::ShareAll);
    std::printf("phases: read %.0f ms", Milliseconds(t));
    t.restart();
    const QString text = LinesToText(bytes, TEncoding::Ansi);
    std::printf(", decode %.0f ms", Milliseconds(t));
    t.restart();
    QPlainTextEdit bare;
    bare.setPlainText(text);
    std::printf(", a bare QPlainTextEdit takes the text %.0f ms", Milliseconds(t));
    t.restart();
    form.FEditor->LoadFile(path);
    std::printf(", the editor shows its first lines %.0f ms", Milliseconds(t));
    t.restart();
    form.FEditor->FinishLoading();
    std::printf(", the rest at once %.0f ms", Milliseconds(t));
    t.restart();
    const QString all = form.Memo1->document()->toPlainText();
    std::printf(", its text back %.0f ms", Milliseconds(t));
    t.restart();
    FindDefinitionPlace(all, QStringLiteral("zzz"));
    std::printf(", a definition looked for in it %.0f ms\n", Milliseconds(t));
    form.FEditor->Clear();
  }
  struct TKeys : QObject {
    QElapsedTimer Clock;
    std::vector<double> Posted = std::vector<double>(1000, -1), Seen = std::vector<double>(1000, -1);
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->text().toInt();
        if (key >= 0 && key < 1000 && Seen[size_t(key)] < 0)
          Seen[size_t(key)] = Milliseconds(Clock);
        return true;  // the file stays as it was read
      }
      return false;
    }
  } keys;
  keys.Clock.start();
  form.Memo1->installEventFilter(&keys);
  std::atomic<bool> done{false};
  std::thread typist([&] {
    for (int key = 0; key < 1000 && !done; ++key) {
      keys.Posted[size_t(key)] = Milliseconds(keys.Clock);
      QCoreApplication::postEvent(form.Memo1, new QKeyEvent(QEvent::KeyPress, Qt::Key_0, Qt::NoModifier,
                                                            QString::number(key)));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  QElapsedTimer open;
  open.start();
  TTreeNode* node = form.FTree->RootCount() ? form.FTree->Root(form.FTree->RootCount() / 2) : nullptr;
  while (node && !node->Record && node->Count() > 0)
    node = node->Child(0);
  if (node)
    form.TreeView1->setCurrentIndex(form.FTreeModel->IndexOf(node));  // as a click on the node
  const double call = Milliseconds(open);
  double whole = -1;
  while ((whole < 0 || open.elapsed() < 3000) && open.elapsed() < 30000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (whole < 0 && form.Memo1->document()->characterCount() > 1000000 && !form.FEditor->IsLoading())
      whole = Milliseconds(open);
  }
  done = true;
  typist.join();
  QCoreApplication::processEvents();
  std::vector<double> late;
  for (size_t i = 0; i < keys.Posted.size(); ++i)
    if (keys.Posted[i] >= 0 && keys.Seen[i] >= 0)
      late.push_back(keys.Seen[i] - keys.Posted[i]);
  std::sort(late.begin(), late.end());
  std::printf("%s: %.1f MB, %d lines; the click returned after %.0f ms, the whole text was in after %.0f ms\n",
              path.c_str(), double(std::filesystem::file_size(path)) / 1e6, form.Memo1->document()->blockCount(),
              call, whole);
  if (!late.empty())
    std::printf("keys typed every 20 ms while it opened: %zu, median %.1f ms late, worst %.1f ms (bar: 100 ms)\n",
                late.size(), late[late.size() / 2], late.back());
  return 0;
}

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  if (argc > 1 && std::string(argv[1]) == "responsive")
    return Responsive(argc > 2 ? argv[2] : "bench-codeview");
  const std::string folder = argc > 1 ? argv[1] : "bench-codeview";
  // The generated file, repeated up to five megabytes.
  const std::string path = MakeFile(folder, "five-megabytes.lsp", 5000ull * 1000);

  // The bench scans when it means to, never at start.
  WriteProfileString("/tmp/kelmora-codeview-bench.ini", "Config", "ScanOnStart", "0");
  TForm1 form(TForm1::TOptions{"/tmp/", "/tmp/kelmora-codeview-bench.ini", {}});
  form.show();
  QCoreApplication::processEvents();
  TLispHighlighter* highlighter = form.Memo1->Highlighter();
  QTextDocument* document = form.Memo1->document();

  constexpr int kRuns = 7;
  std::vector<double> on, off, rest;
  for (int run = 0; run < kRuns; ++run) {
    highlighter->setDocument(nullptr);
    off.push_back(Open(form, path));
    highlighter->setDocument(document);
    on.push_back(Open(form, path));
    QElapsedTimer timer;
    timer.start();
    highlighter->Finish();
    rest.push_back(Milliseconds(timer));
  }
  std::printf("%s: %.1f MB, %d lines\n", path.c_str(),
              double(std::filesystem::file_size(path)) / 1e6, document->blockCount());
  std::printf("open, colours off: median %.1f ms\n", Median(off));
  std::printf("open, colours on:  median %.1f ms (ratio %.2f)\n", Median(on), Median(on) / Median(off));
  std::printf("colouring the rest afterwards, in idle-time slices: %.1f ms in all\n", Median(rest));

  // One line of a megabyte, the longest the editor takes, full of tokens.
  const std::string longLine = folder + "/one-long-line.lsp";
  if (!std::filesystem::exists(longLine)) {
    std::string line;
    while (line.size() < 1000000 - 16)
      line += "(setq a 1.5) ";
    std::ofstream(longLine, std::ios::binary) << line << "\r\n";
  }
  std::vector<double> longOn, longOff;
  for (int run = 0; run < 3; ++run) {
    highlighter->setDocument(nullptr);
    longOff.push_back(Open(form, longLine));
    highlighter->setDocument(document);
    longOn.push_back(Open(form, longLine));
  }
  std::printf("open a line of 1 MB: colours off %.1f ms, on %.1f ms\n", Median(longOff), Median(longOn));
  // Typing starts while the rest of the text is still being coloured.
  Open(form, path);

  std::vector<double> plain, quote;
  const int middle = document->blockCount() / 2;
  for (int run = 0; run < kRuns; ++run) {
    plain.push_back(Type(form, middle, QStringLiteral("x")));
    quote.push_back(Type(form, 0, QStringLiteral("\"")));
    QCoreApplication::processEvents();
  }
  std::printf("typing a letter in the middle: median %.2f ms\n", Median(plain));
  std::printf("typing a quote at the top (the rest becomes a string): median %.2f ms\n", Median(quote));
  return 0;
}
