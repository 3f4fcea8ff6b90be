// Times building and sorting the tree of either view: for the corpus folder,
// and for a list of one million definitions over 20,000 files made in memory.
//
//   tree-bench [CORPUS_FOLDER]

#include "bench/corpus.h"
#include "source/filelist.h"
#include "tree/buildtree.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

using namespace kelmora;

namespace {

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void TimeViews(const char* what, const TFileList& list) {
  for (const bool byFunctions : {true, false}) {
    TTree tree;
    auto start = std::chrono::steady_clock::now();
    FillViewTree(tree, list, byFunctions);
    const double fill = Since(start);
    start = std::chrono::steady_clock::now();
    tree.SortAll();
    const double sort = Since(start);
    std::printf("%s, by %s: %d roots, %d nodes; fill %.0f ms, sort %.0f ms\n", what,
                byFunctions ? "functions" : "files", tree.RootCount(), tree.NodeCount(), fill, sort);
  }
}

TFileList MillionDefinitions() {
  TFileList list;
  constexpr int kFiles = 20000, kPerFile = 50;
  for (int f = 0; f < kFiles; ++f) {
    TNameList names;
    for (int d = 0; d < kPerFile; ++d) {
      const int n = f * kPerFile + d;
      if (d % 10 == 0)
        names.push_back("shared-helper-" + std::to_string(n % 5000));
      else if (d % 10 == 1)
        names.push_back("c:Command" + std::to_string(n));
      else
        names.push_back("util-function-" + std::to_string(n));
    }
    list.AddScannedFile("/bench/f" + std::to_string(f) + ".lsp", {true, 0, std::move(names), std::nullopt});
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "bench-corpus";
  // A complete corpus made with other options (make-corpus --seed) is taken as it is.
  if (!std::filesystem::exists(folder + "/" + CorpusStampName())) {
    std::filesystem::create_directories(folder);
    GenerateCorpus(folder);
  }
  TFileList corpus;
  auto start = std::chrono::steady_clock::now();
  FillFileList(corpus, folder);
  std::printf("corpus: %d files read and sorted in %.0f ms\n", corpus.Count(), Since(start));
  TimeViews("corpus", corpus);
  TimeViews("one million definitions", MillionDefinitions());
  return 0;
}
