// make-corpus FOLDER [--files N] [--megabytes M]: writes the benchmark corpus.

#include "bench/corpus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

using namespace kelmora;

namespace {

int Usage() {
  std::fprintf(stderr, "usage: make-corpus FOLDER [--files N] [--megabytes M] [--large K] [--seed S]\n");
  return 2;
}

// Whole positive numbers only: a typo must not quietly become 0.
bool ParseCount(const char* text, unsigned long long& value) {
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return end != text && *end == '\0' && text[0] != '-';
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder;
  TCorpusOptions options;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    unsigned long long value = 0;
    if (arg == "--files" || arg == "--megabytes" || arg == "--large" || arg == "--seed") {
      if (a + 1 >= argc || !ParseCount(argv[a + 1], value))
        return Usage();
      ++a;
      if (arg == "--files") {
        if (value == 0 || value > 1000000)
          return Usage();
        options.Files = int(value);
      } else if (arg == "--megabytes") {
        if (value == 0 || value > 100000)
          return Usage();
        options.TotalBytes = value * 1000 * 1000;
      } else if (arg == "--seed") {
        options.Seed = value;
      } else {
        options.LargeFiles = int(std::min<unsigned long long>(value, 1000));
      }
    } else if (!arg.empty() && arg[0] != '-' && folder.empty()) {
      folder = arg;
    } else {
      return Usage();
    }
  }
  if (folder.empty())
    return Usage();

  try {
    std::filesystem::create_directories(folder);
    const TCorpusTotals totals = GenerateCorpus(folder, options);
    std::printf("%s: %s\n", folder.c_str(), DescribeTotals(totals).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-corpus: %s\n", e.what());
    return 1;
  }
  return 0;
}
