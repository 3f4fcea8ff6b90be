#pragma once
// Counting the definitions of the file list and the commands among them, and
// the status-line text that shows the counts.

#include "source/filelist.h"

#include <QString>
#include <memory>
#include <string_view>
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

// How many names (compared as the by-functions view groups them: locale-aware,
// ignoring case) are defined in more than one file of the snapshot.
long long CountClashingNames(const TNamesSnapshot& names);

// "Функций:  N . Из них команд:  M"
QString FormatCounts(const TFuncCounts& counts);

}  // namespace kelmora
