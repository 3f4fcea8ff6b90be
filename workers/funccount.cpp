#include "workers/funccount.h"

#include "platform/textcompare.h"

#include <QCoreApplication>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <unordered_set>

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

size_t TClashCounter::ListOf(uint32_t number) const {
  const auto after = std::upper_bound(FLists.begin(), FLists.end(), number,
                                      [](uint32_t n, const TKept& kept) { return n < kept.Base; });
  return size_t(after - FLists.begin()) - 1;
}

long long TClashCounter::Count(const TNamesSnapshot& names) {
  std::lock_guard lock(FLock);
  std::unordered_set<const TNameList*> present;
  present.reserve(names.size());
  for (const auto& list : names)
    if (!list->empty())
      present.insert(list.get());
  // The names of the files that changed, came or went: only their groups
  // can count otherwise than last time, unless this is the first count.
  std::unordered_set<const TNameList*> listed;
  listed.reserve(FLists.size());
  for (const TKept& list : FLists)
    listed.insert(list.List.get());
  std::vector<uint32_t> touched;
  const auto touch = [&](const TNameList& list) {
    for (size_t i = 0; i < list.size(); ++i)
      touched.push_back(KeyHashCI(list, i));
  };
  for (const TKept& list : FLists)
    if (!present.contains(list.List.get()))
      touch(*list.List);
  for (const auto& list : names)
    if (!list->empty() && !listed.contains(list.get()))
      touch(*list);
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  bool patch = FCounted && touched.size() < FDefinitions.size() / 4;
  long long clashes = FClashes;
  if (patch)
    for (const uint32_t hash : touched)
      if (const auto it = FGroupClashes.find(hash); it != FGroupClashes.end())
        clashes -= it->second;
  // The definitions of files that changed or went leave the order...
  std::vector<TKept> kept;
  kept.reserve(present.size());
  std::vector<std::pair<uint32_t, uint32_t>> gone;  // ranges of numbers, in order
  std::unordered_set<const TNameList*> known;
  for (TKept& list : FLists) {
    if (present.contains(list.List.get())) {
      known.insert(list.List.get());
      kept.push_back(std::move(list));
    } else {
      gone.emplace_back(list.Base, list.Base + uint32_t(list.List->size()));
    }
  }
  if (!gone.empty())
    std::erase_if(FDefinitions, [&](const TDefinition& d) {
      const auto after = std::upper_bound(gone.begin(), gone.end(), std::make_pair(d.Number, UINT32_MAX));
      return after != gone.begin() && d.Number < std::prev(after)->second;
    });
  // ... and those of new and changed files are numbered after all others,
  // keyed and merged in. When the numbers would run out, everything is
  // numbered afresh.
  uint32_t next = kept.empty() ? 0 : kept.back().Base + uint32_t(kept.back().List->size());
  size_t addedCount = 0;
  for (const auto& list : names)
    if (!list->empty() && !known.contains(list.get()))
      addedCount += list->size();
  if (uint64_t(next) + addedCount > UINT32_MAX) {
    patch = false;
    kept.clear();
    known.clear();
    FDefinitions.clear();
    next = 0;
    addedCount = 0;
    for (const auto& list : names)
      addedCount += list->size();
    if (addedCount > UINT32_MAX)
      throw std::length_error("too many definitions to count");
  }
  // Reserved first and made in place: a million definitions take their 8 MB
  // once, not again while a growing vector moves them.
  std::vector<TDefinition> added;
  added.reserve(addedCount);
  for (const auto& list : names) {
    if (list->empty() || !known.insert(list.get()).second)
      continue;
    kept.push_back({next, list});
    for (uint32_t i = 0; i < list->size(); ++i)
      added.push_back({KeyHashCI(*list, i), next + i});
    next += uint32_t(list->size());
  }
  FLists = std::move(kept);
  const auto before = [](const TDefinition& a, const TDefinition& b) {
    return a.Hash != b.Hash ? a.Hash < b.Hash : a.Number < b.Number;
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

  clashes = patch ? clashes + ClashesOf(touched) : AllClashes();
  FClashes = clashes;
  FCounted = true;
  return clashes;
}

long long TClashCounter::GroupClashes(size_t start, size_t end) const {
  // The names of one hash stand together and are told apart by comparing
  // them; names whose hashes are equal are nearly always equal too. A file's
  // definitions have neighbouring numbers, so they stand together too.
  if (end - start == 1 || ListOf(FDefinitions[start].Number) == ListOf(FDefinitions[end - 1].Number))
    return 0;  // one file: no clash
  struct TName {
    std::string_view Spelling;
    size_t FirstList;
    bool Clash;
  };
  std::vector<TName> group;
  for (size_t i = start; i < end; ++i) {
    const TDefinition& d = FDefinitions[i];
    const size_t list = ListOf(d.Number);
    const std::string_view name = (*FLists[list].List)[d.Number - FLists[list].Base];
    auto it = group.begin();
    while (it != group.end() && !SameTextCI(it->Spelling, name))
      ++it;
    if (it == group.end())
      group.push_back({name, list, false});
    else if (it->FirstList != list)
      it->Clash = true;
  }
  long long clashes = 0;
  for (const TName& name : group)
    clashes += name.Clash;
  return clashes;
}

long long TClashCounter::AllClashes() {
  FGroupClashes.clear();
  long long clashes = 0;
  for (size_t start = 0; start < FDefinitions.size();) {
    size_t end = start + 1;
    while (end < FDefinitions.size() && FDefinitions[end].Hash == FDefinitions[start].Hash)
      ++end;
    if (const long long group = GroupClashes(start, end)) {
      FGroupClashes[FDefinitions[start].Hash] = group;
      clashes += group;
    }
    start = end;
  }
  return clashes;
}

long long TClashCounter::ClashesOf(const std::vector<uint32_t>& hashes) {
  long long clashes = 0;
  for (const uint32_t hash : hashes) {
    const auto [first, last] = std::equal_range(
        FDefinitions.begin(), FDefinitions.end(), TDefinition{hash, 0},
        [](const TDefinition& a, const TDefinition& b) { return a.Hash < b.Hash; });
    const long long group =
        first == last ? 0 : GroupClashes(size_t(first - FDefinitions.begin()), size_t(last - FDefinitions.begin()));
    if (group)
      FGroupClashes[hash] = group;
    else
      FGroupClashes.erase(hash);
    clashes += group;
  }
  return clashes;
}

void TClashCounter::Clear() {
  std::lock_guard lock(FLock);
  FLists.clear();
  FDefinitions = {};
  FClashes = 0;
  FCounted = false;
  FGroupClashes = {};
}

long long CountClashingNames(const TNamesSnapshot& names, TClashCounter* counter) {
  if (counter)
    return counter->Count(names);
  TClashCounter once;
  return once.Count(names);
}

QString FormatCounts(const TFuncCounts& counts) {
  return QCoreApplication::translate("kelmora::FuncCount", "Функций:  %1 . Из них команд:  %2")
      .arg(counts.Total)
      .arg(counts.Commands);
}

}  // namespace kelmora
