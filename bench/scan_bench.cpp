// Measures filling the file list from a folder of AutoLISP files, with the
// files already in the page cache, so that the scan itself is what is timed.
//
// The corpus lives in $KELMORA_BENCH_CORPUS (default ./bench-corpus) and is
// generated only when that folder lacks it; the small one sits beside it.

#include "bench/corpus.h"
#include "source/filelist.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

using namespace kelmora;

namespace {

struct TScanFigures {
  int Files = 0;
  uint64_t Bytes = 0;
  uint64_t Definitions = 0;
};

std::string CorpusRoot() {
  const char* root = std::getenv("KELMORA_BENCH_CORPUS");
  return root && *root ? root : "bench-corpus";
}

// Generating 130 MB takes seconds; doing it at most once per folder and
// option set keeps repeated runs quick.
void PrepareCorpus(const std::string& folder, const TCorpusOptions& options) {
  static std::set<std::string> ready;
  if (ready.count(folder))
    return;
  if (!CorpusIsPresent(folder, options)) {
    std::fprintf(stderr, "generating the corpus in %s ...\n", folder.c_str());
    std::filesystem::create_directories(folder);
    const TCorpusTotals totals = GenerateCorpus(folder, options);
    std::fprintf(stderr, "%s\n", DescribeTotals(totals).c_str());
  }
  ready.insert(folder);
}

TScanFigures Fill(TFileList& list, const std::string& folder) {
  list.Clear();
  FillFileList(list, folder);
  TScanFigures figures;
  figures.Files = list.Count();
  for (int i = 0; i < list.Count(); ++i) {
    figures.Bytes += list.Files(i)->FileSize;
    figures.Definitions += uint64_t(list.Files(i)->Count());
  }
  return figures;
}

void ScanCorpus(benchmark::State& state, const std::string& folder, const TCorpusOptions& options) {
  PrepareCorpus(folder, options);
  TFileList list;
  // The warm-up pass brings the files into the page cache and gives the figures.
  const TScanFigures figures = Fill(list, folder);
  for (auto _ : state) {
    state.PauseTiming();
    list.Clear();  // freeing the old records is not part of a scan
    state.ResumeTiming();
    FillFileList(list, folder);
    benchmark::DoNotOptimize(list.Count());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(figures.Bytes));
  state.SetItemsProcessed(int64_t(state.iterations()) * figures.Files);
  state.counters["files"] = figures.Files;
  state.counters["bytes"] = double(figures.Bytes);
  state.counters["definitions"] = double(figures.Definitions);
}

void BM_FillFileList(benchmark::State& state) {
  ScanCorpus(state, CorpusRoot(), TCorpusOptions{});
}

void BM_FillFileListSmall(benchmark::State& state) {
  TCorpusOptions options;
  options.Files = 500;
  options.TotalBytes = 13ull * 1000 * 1000;
  ScanCorpus(state, CorpusRoot() + "-500", options);
}

}  // namespace

// Real time, since the scan reads files on helper threads as well.
BENCHMARK(BM_FillFileList)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FillFileListSmall)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

BENCHMARK_MAIN();
