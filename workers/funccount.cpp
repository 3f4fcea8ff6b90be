#include "workers/funccount.h"

#include "platform/textcompare.h"

#include <unordered_map>

namespace kelmora {

bool IsCommandName(std::string_view name) {
  return name.size() >= 2 && AsciiToUpper(name[0]) == 'C' && name[1] == ':';
}

TNamesSnapshot SnapshotNames(const TFileList& list) {
  TNamesSnapshot names;
  names.reserve(size_t(list.Count()));
  for (const auto& entry : list.Entries())
    if (entry.Record)
      names.push_back(entry.Record->NamesSnapshot());
  return names;
}

TFuncCounts CountFunctions(const TNamesSnapshot& names) {
  TFuncCounts counts;
  for (const auto& list : names) {
    counts.Total += (long long)list->size();
    for (const auto& name : *list)
      counts.Commands += IsCommandName(name);
  }
  return counts;
}

long long CountClashingNames(const TNamesSnapshot& names) {
  // For each name: the first file that defines it, or -1 once a second one does.
  std::unordered_map<TSortKey, long long> firstFile;
  long long clashes = 0;
  for (size_t file = 0; file < names.size(); ++file)
    for (const auto& name : *names[file]) {
      const auto [it, added] = firstFile.emplace(SortKeyCI(name), (long long)file);
      if (!added && it->second >= 0 && it->second != (long long)file) {
        it->second = -1;
        ++clashes;
      }
    }
  return clashes;
}

QString FormatCounts(const TFuncCounts& counts) {
  return QStringLiteral("Функций:  %1 . Из них команд:  %2").arg(counts.Total).arg(counts.Commands);
}

}  // namespace kelmora
