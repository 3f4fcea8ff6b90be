#pragma once
// A generated folder of AutoLISP files for measuring the scan. Everything is
// derived from a fixed seed with integer arithmetic only, so the same options
// give byte-identical files on every run, compiler and machine.

#include <cstdint>
#include <string>

namespace kelmora {

struct TCorpusOptions {
  int Files = 5000;
  uint64_t TotalBytes = 130ull * 1000 * 1000;
  // Files of 2-6 MB among the others; -1 lets the total size decide (four
  // when it can carry them next to the ordinary files, fewer otherwise).
  int LargeFiles = -1;
  // Average number of definitions per file; sets the density of "(defun " per byte.
  int DefinitionsPerFile = 18;
  uint64_t Seed = 0x4b656c6d6f7261ull;
};

struct TCorpusTotals {
  int Files = 0;
  uint64_t Bytes = 0;
  // "(defun " forms outside comments, nested ones included: what a scanner
  // that honours line and block comments should report.
  uint64_t Definitions = 0;
  uint64_t LargestFileBytes = 0;
  std::string LargestFile;
};

// Writes the corpus into `folder`, which must exist. Files of the same name are
// overwritten; nothing else in the folder is touched. Last of all writes the
// stamp file (see CorpusStampName), so that an interrupted run is noticed.
// Throws std::runtime_error when a file cannot be written.
TCorpusTotals GenerateCorpus(const std::string& folder, const TCorpusOptions& options = {});

// Makes the project's corpus of 10,000 files (130 MB, seed 11) in `folder`
// unless a complete corpus is there already (whatever its options).
void EnsureTenThousandFileCorpus(const std::string& folder);

// The peak resident memory of this process so far, in kilobytes.
long PeakKilobytes();

// Name of the stamp file inside the corpus folder. It starts with a dot and
// does not end in ".lsp", so that neither the program nor ripgrep reads it.
const char* CorpusStampName();

// The stamp's text for these options; a folder whose stamp holds exactly this
// text already has the corpus.
std::string CorpusStampKey(const TCorpusOptions& options);

// True when `folder` holds a complete corpus made with these options.
bool CorpusIsPresent(const std::string& folder, const TCorpusOptions& options = {});

// One line: files, megabytes, definitions, largest file.
std::string DescribeTotals(const TCorpusTotals& totals);

}  // namespace kelmora
