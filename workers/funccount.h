#pragma once
// Counting the definitions of the file list and the commands among them, and
// the status-line text that shows the counts.

#include "source/filelist.h"

#include <QString>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelmora {

struct TFuncCounts {
  long long Total = 0;
  long long Commands = 0;
  friend bool operator==(const TFuncCounts&, const TFuncCounts&) = default;
};

// A command is a function whose name, ASCII letters upper-cased, begins with "C:".
bool IsCommandName(std::string_view name);

// The names of every record of a list, taken at one moment on the thread that
// owns the list; counting them may then happen on any thread.
using TNamesSnapshot = std::vector<std::shared_ptr<const TNameList>>;
TNamesSnapshot SnapshotNames(const TFileList& list);

// Every definition counts, duplicates included.
TFuncCounts CountFunctions(const TNamesSnapshot& names);

// The hashes of the case-blind sort keys of name lists' names, kept from
// count to count, so that a count after one file changed keys the names of
// that file alone. Safe on any thread.
class TNameHashes {
 public:
  using THashes = std::vector<size_t>;
  // The hashes of each list of the snapshot, in its order. Lists no longer
  // in the snapshot are forgotten.
  std::vector<std::shared_ptr<const THashes>> For(const TNamesSnapshot& names);

 private:
  struct TKnown {
    std::shared_ptr<const TNameList> Names;  // keeps the address from being reused
    std::shared_ptr<const THashes> Hashes;
  };
  std::mutex FLock;
  std::unordered_map<const TNameList*, TKnown> FKnown;
};

// How many names (compared as the by-functions view groups them: locale-aware,
// ignoring case) are defined in more than one file of the snapshot. With
// `hashes`, the keys of lists counted before are not made again.
long long CountClashingNames(const TNamesSnapshot& names, TNameHashes* hashes = nullptr);

// "Функций:  N . Из них команд:  M"
QString FormatCounts(const TFuncCounts& counts);

}  // namespace kelmora
