// Times the Ctrl+T list's search over one million definitions (20,000 files
// made in memory, names made of common words with prefixes as real libraries
// write them): building the index once, then every keystroke of a few typed
// words, typing on from the last keystroke as a user does. A keystroke must
// be answered within one frame (16 ms).
//
//   finder-bench

#include "source/filelist.h"
#include "tree/functionfinder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace kelmora;

namespace {

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

TFileList MillionDefinitions() {
  const char* const prefixes[] = {"", "c:", "_kpblc-", "lm:", "vk_", "acet-", "my-"};
  const char* const words[] = {"acad", "audit", "purge", "layer", "block", "attribute", "get", "set",
                               "list", "string", "point", "line", "polyline", "entity", "select",
                               "dimension", "text", "style", "table", "draw", "insert", "xref",
                               "conv", "sort", "find", "replace", "obj", "vla", "doc", "active"};
  std::mt19937 rnd(7);
  TFileList list;
  constexpr int kFiles = 20000, kPerFile = 50;
  for (int f = 0; f < kFiles; ++f) {
    TNameList names;
    for (int d = 0; d < kPerFile; ++d) {
      std::string name = prefixes[rnd() % std::size(prefixes)];
      const int parts = 1 + int(rnd() % 4);
      for (int p = 0; p < parts; ++p) {
        if (p > 0)
          name += rnd() % 2 ? '-' : '_';
        name += words[rnd() % std::size(words)];
      }
      name += std::to_string(rnd() % 100);
      names.push_back(name);
    }
    list.AddScannedFile("/bench/f" + std::to_string(f) + ".lsp", {true, 0, std::move(names), std::nullopt});
  }
  return list;
}

}  // namespace

int main() {
  const TFileList list = MillionDefinitions();
  TFunctionIndex index;
  auto start = std::chrono::steady_clock::now();
  index.Build(list);
  std::printf("index of %zu definitions built in %.0f ms\n", index.Size(), Since(start));
  std::vector<double> times;
  for (const char* word : {"acad-audit", "layerget", "lmgetattr", "c:draw", "zzz", "purge7"}) {
    std::string typed;
    double worst = 0;
    size_t found = 0;
    for (const char c : std::string(word)) {
      typed += c;
      start = std::chrono::steady_clock::now();
      found = index.Find(QString::fromStdString(typed), 50).size();
      const double t = Since(start);
      times.push_back(t);
      worst = std::max(worst, t);
    }
    std::printf("typing \"%s\": worst keystroke %.1f ms, %zu shown at the end\n", word, worst, found);
  }
  std::sort(times.begin(), times.end());
  std::printf("keystrokes: median %.1f ms, 95th percentile %.1f ms, worst %.1f ms (bar: 16 ms)\n",
              times[times.size() / 2], times[times.size() * 95 / 100], times.back());
  return 0;
}
