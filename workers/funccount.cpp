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

TListCounter::TFiles TListCounter::Snapshot(const TFileList& list) {
  TFiles files;
  files.reserve(size_t(list.Count()));
  for (const auto& entry : list.Entries())
    if (entry.Record)
      files.push_back({entry.Record.get(), entry.Record->NamesSnapshot()});
  return files;
}

void TListCounter::Add(const TNameList& names, long long sign) {
  FCounts.Total += sign * (long long)names.size();
  for (const auto& name : names)
    FCounts.Commands += sign * IsCommandName(name);
}

TListCounter::TResult TListCounter::CountAll(const TFiles& files, TClashCounter* clashes) {
  std::lock_guard lock(FLock);
  FKept.clear();
  FCounts = {};
  TNamesSnapshot names;
  names.reserve(files.size());
  for (const TFile& file : files) {
    if (!file.Names)
      continue;
    FKept[file.File] = file.Names;
    Add(*file.Names, 1);
    names.push_back(file.Names);
  }
  FClashes = clashes ? clashes->Count(names) : 0;
  return {FCounts, FClashes};
}

TListCounter::TResult TListCounter::CountChanges(const TFiles& changes, TClashCounter* clashes) {
  std::lock_guard lock(FLock);
  TClashCounter::TLists gone, came;
  for (const TFile& file : changes) {
    const auto kept = FKept.find(file.File);
    if (kept != FKept.end() && kept->second == file.Names)
      continue;
    if (kept != FKept.end()) {
      Add(*kept->second, -1);
      gone.push_back(std::move(kept->second));
      FKept.erase(kept);
    }
    if (file.Names) {
      Add(*file.Names, 1);
      came.push_back(file.Names);
      FKept.emplace(file.File, file.Names);
    }
  }
  if (clashes)
    FClashes = clashes->Update(gone, came);
  return {FCounts, FClashes};
}

void TListCounter::Clear() {
  std::lock_guard lock(FLock);
  FKept = {};
  FCounts = {};
  FClashes = 0;
}

size_t TClashCounter::ListOf(uint32_t number) const {
  const auto after = std::upper_bound(FLists.begin(), FLists.end(), number,
                                      [](uint32_t n, const TKept& kept) { return n < kept.Base; });
  return size_t(after - FLists.begin()) - 1;
}

std::string_view TClashCounter::NameOf(uint32_t number) const {
  const TKept& kept = FLists[ListOf(number)];
  return (*kept.List)[number - kept.Base];
}

long long TClashCounter::Count(const TNamesSnapshot& names) {
  std::lock_guard lock(FLock);
  // The lists that are new to this count and those that have gone since the
  // last one (a file that changed has a new list): only their names' groups
  // can count otherwise than last time, unless this is the first count.
  std::unordered_set<const TNameList*> present;
  present.reserve(names.size());
  for (const auto& list : names)
    if (!list->empty())
      present.insert(list.get());
  TLists gone, came;
  for (const TKept& kept : FLists)
    if (!present.contains(kept.List.get()))
      gone.push_back(kept.List);
  for (const auto& list : names)
    if (!list->empty() && !FBaseOf.contains(list.get()))
      came.push_back(list);
  return Apply(gone, came);
}

long long TClashCounter::Update(const TLists& gone, const TLists& came) {
  std::lock_guard lock(FLock);
  return Apply(gone, came);
}

long long TClashCounter::Apply(const TLists& goneLists, const TLists& cameLists) {
  std::vector<uint32_t> touched;
  const auto touch = [&](const TNameList& list) {
    for (size_t i = 0; i < list.size(); ++i)
      touched.push_back(KeyHashCI(list, i));
  };
  // The ranges of numbers of the lists that go, in order; the lists that
  // come, each once and none that is kept.
  std::vector<std::pair<uint32_t, uint32_t>> gone;
  for (const auto& list : goneLists) {
    const auto it = list->empty() ? FBaseOf.end() : FBaseOf.find(list.get());
    if (it == FBaseOf.end())
      continue;
    gone.emplace_back(it->second, it->second + uint32_t(list->size()));
    touch(*list);
  }
  std::sort(gone.begin(), gone.end());
  TLists came;
  std::unordered_set<const TNameList*> coming;
  for (const auto& list : cameLists)
    if (!list->empty() && !FBaseOf.contains(list.get()) && coming.insert(list.get()).second) {
      came.push_back(list);
      touch(*list);
    }
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  bool patch = FCounted && touched.size() < FDefinitions.size() / 4;
  long long clashes = FClashes;
  if (patch)
    for (const uint32_t hash : touched)
      if (const auto it = FGroupClashes.find(hash); it != FGroupClashes.end())
        clashes -= it->second;
  const auto isGone = [&](uint32_t number) {
    const auto after = std::upper_bound(gone.begin(), gone.end(), std::make_pair(number, UINT32_MAX));
    return after != gone.begin() && number < std::prev(after)->second;
  };

  // The definitions of files that changed or went leave the order, and those
  // of new and changed files are numbered after all others, keyed and merged
  // in. When the numbers would run out, everything is numbered afresh.
  uint32_t next = FLists.empty() ? 0 : FLists.back().Base + uint32_t(FLists.back().List->size());
  uint64_t addedCount = 0;
  for (const auto& list : came)
    addedCount += list->size();
  if (uint64_t(next) + addedCount > UINT32_MAX) {
    patch = false;
    TLists all;
    for (TKept& kept : FLists)
      if (!isGone(kept.Base))
        all.push_back(std::move(kept.List));
    all.insert(all.end(), came.begin(), came.end());
    came = std::move(all);
    FLists.clear();
    FBaseOf.clear();
    FDefinitions.clear();
    gone.clear();
    next = 0;
    addedCount = 0;
    for (const auto& list : came)
      addedCount += list->size();
    if (addedCount > UINT32_MAX)
      throw std::length_error("too many definitions to count");
  }
  // Reserved first and made in place: a million definitions take their 8 MB
  // once, not again while a growing vector moves them.
  std::vector<TDefinition> added;
  added.reserve(size_t(addedCount));
  std::vector<const TNameList*> numbered;  // by base, as added
  std::vector<uint32_t> bases;
  for (const auto& list : came) {
    bases.push_back(next);
    numbered.push_back(list.get());
    for (uint32_t i = 0; i < list->size(); ++i)
      added.push_back({KeyHashCI(*list, i), next + i});
    next += uint32_t(list->size());
  }
  const auto before = [](const TDefinition& a, const TDefinition& b) {
    return a.Hash != b.Hash ? a.Hash < b.Hash : a.Number < b.Number;
  };
  std::sort(added.begin(), added.end(), before);
  // A group that holds one name keeps holding one when each name that comes
  // into it is that name, which what the group held tells (a definition that
  // goes still has its name here); a group new to the count takes the first
  // name that comes into it. A count afresh finds the mixed groups itself.
  const auto addedName = [&](const TDefinition& d) {
    const size_t at = size_t(std::upper_bound(bases.begin(), bases.end(), d.Number) - bases.begin()) - 1;
    return (*numbered[at])[d.Number - bases[at]];
  };
  for (size_t i = 0; patch && i < added.size();) {
    const uint32_t hash = added[i].Hash;
    size_t end = i + 1;
    while (end < added.size() && added[end].Hash == hash)
      ++end;
    if (!FMixed.contains(hash)) {
      const auto old = std::lower_bound(FDefinitions.begin(), FDefinitions.end(), TDefinition{hash, 0}, before);
      const std::string_view name =
          old != FDefinitions.end() && old->Hash == hash ? NameOf(old->Number) : addedName(added[i]);
      for (size_t k = i; k < end; ++k)
        if (!SameTextCI(name, addedName(added[k]))) {
          FMixed.insert(hash);
          break;
        }
    }
    i = end;
  }

  if (!gone.empty()) {
    std::erase_if(FLists, [&](const TKept& kept) {
      if (!isGone(kept.Base))
        return false;
      FBaseOf.erase(kept.List.get());
      return true;
    });
  }
  for (size_t i = 0; i < came.size(); ++i) {
    FLists.push_back({bases[i], came[i]});
    FBaseOf[came[i].get()] = bases[i];
  }
  if (FDefinitions.empty()) {
    FDefinitions = std::move(added);  // a first count has nothing to merge with
  } else if (!added.empty() || !gone.empty()) {
    // One pass drops what went and merges in what came.
    std::vector<TDefinition> merged;
    merged.reserve(FDefinitions.size() + added.size());
    auto a = added.begin();
    for (const TDefinition& d : FDefinitions) {
      if (!gone.empty() && isGone(d.Number))
        continue;
      for (; a != added.end() && before(*a, d); ++a)
        merged.push_back(*a);
      merged.push_back(d);
    }
    merged.insert(merged.end(), a, added.end());
    FDefinitions = std::move(merged);
  }

  clashes = patch ? clashes + ClashesOf(touched) : AllClashes();
  FClashes = clashes;
  FCounted = true;
  return clashes;
}

long long TClashCounter::GroupClashes(size_t start, size_t end, bool exact) {
  const uint32_t hash = FDefinitions[start].Hash;
  if (end - start == 1) {
    FMixed.erase(hash);
    return 0;
  }
  // A file's definitions have neighbouring numbers, so they stand together
  // in a group: for a group of one name its first and last definitions tell
  // whether more than one file defines it.
  if (!exact && !FMixed.contains(hash))
    return ListOf(FDefinitions[start].Number) == ListOf(FDefinitions[end - 1].Number) ? 0 : 1;
  // Names whose hashes are equal are nearly always equal too; the others
  // are told apart by comparing them.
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
  if (group.size() > 1)
    FMixed.insert(hash);
  else
    FMixed.erase(hash);
  long long clashes = 0;
  for (const TName& name : group)
    clashes += name.Clash;
  return clashes;
}

long long TClashCounter::AllClashes() {
  FGroupClashes.clear();
  FMixed.clear();
  long long clashes = 0;
  for (size_t start = 0; start < FDefinitions.size();) {
    size_t end = start + 1;
    while (end < FDefinitions.size() && FDefinitions[end].Hash == FDefinitions[start].Hash)
      ++end;
    if (const long long group = GroupClashes(start, end, true)) {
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
    const long long group = first == last ? 0
                                          : GroupClashes(size_t(first - FDefinitions.begin()),
                                                         size_t(last - FDefinitions.begin()), false);
    if (first == last)
      FMixed.erase(hash);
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
  FBaseOf = {};
  FDefinitions = {};
  FClashes = 0;
  FCounted = false;
  FGroupClashes = {};
  FMixed = {};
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
