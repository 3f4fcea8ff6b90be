#include "workers/funccount.h"

#include "platform/textcompare.h"

#include <algorithm>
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

long long TClashCounter::Count(const TNamesSnapshot& names) {
  std::lock_guard lock(FLock);
  std::unordered_map<const TNameList*, std::shared_ptr<const TNameList>> lists;
  lists.reserve(names.size());
  for (const auto& list : names)
    if (!list->empty())
      lists.emplace(list.get(), list);
  // The definitions of files that changed or went leave the order...
  if (std::any_of(FLists.begin(), FLists.end(), [&](const auto& known) { return !lists.contains(known.first); }))
    std::erase_if(FDefinitions, [&](const TDefinition& d) { return !lists.contains(d.List); });
  // ... and those of new and changed files are keyed and merged in.
  // Counted first and made in place: a million definitions take their 16 MB
  // once, not again while a growing vector moves them.
  size_t addedCount = 0;
  for (const auto& [address, list] : lists)
    if (!FLists.contains(address))
      addedCount += list->size();
  std::vector<TDefinition> added;
  added.reserve(addedCount);
  for (const auto& [address, list] : lists)
    if (!FLists.contains(address))
      for (uint32_t i = 0; i < list->size(); ++i)
        added.push_back({KeyHashCI(*list, i), i, address});
  const auto before = [](const TDefinition& a, const TDefinition& b) {
    return a.Hash != b.Hash ? a.Hash < b.Hash : a.List < b.List;
  };
  std::sort(added.begin(), added.end(), before);
  if (FDefinitions.empty()) {
    FDefinitions = std::move(added);  // a first count has nothing to merge with
  } else if (!added.empty()) {
    std::vector<TDefinition> merged;
    merged.reserve(FDefinitions.size() + added.size());
    std::merge(FDefinitions.begin(), FDefinitions.end(), added.begin(), added.end(), std::back_inserter(merged),
               before);
    FDefinitions = std::move(merged);
  }
  FLists = std::move(lists);

  // The names of one hash stand together and are told apart by comparing
  // them; names whose hashes are equal are nearly always equal too.
  struct TName {
    std::string_view Spelling;
    const TNameList* FirstList;
    bool Clash;
  };
  long long clashes = 0;
  std::vector<TName> group;
  for (size_t start = 0; start < FDefinitions.size();) {
    size_t end = start + 1;
    while (end < FDefinitions.size() && FDefinitions[end].Hash == FDefinitions[start].Hash)
      ++end;
    if (FDefinitions[start].List == FDefinitions[end - 1].List) {  // one file: no clash
      start = end;
      continue;
    }
    group.clear();
    for (size_t i = start; i < end; ++i) {
      const TDefinition& d = FDefinitions[i];
      auto it = group.begin();
      while (it != group.end() && !SameTextCI(it->Spelling, d.Name()))
        ++it;
      if (it == group.end())
        group.push_back({d.Name(), d.List, false});
      else if (it->FirstList != d.List)
        it->Clash = true;
    }
    for (const TName& name : group)
      clashes += name.Clash;
    start = end;
  }
  return clashes;
}

void TClashCounter::Clear() {
  std::lock_guard lock(FLock);
  FLists.clear();
  FDefinitions = {};
}

long long CountClashingNames(const TNamesSnapshot& names, TClashCounter* counter) {
  if (counter)
    return counter->Count(names);
  TClashCounter once;
  return once.Count(names);
}

QString FormatCounts(const TFuncCounts& counts) {
  return QStringLiteral("Функций:  %1 . Из них команд:  %2").arg(counts.Total).arg(counts.Commands);
}

}  // namespace kelmora
