#include "workers/funccount.h"

#include "platform/textcompare.h"

#include <QCoreApplication>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <unordered_set>

namespace kelmora {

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

TClashCounter::TGroup TClashCounter::GroupOf(uint32_t hash) const {
  const auto byHash = [](const TDefinition& a, const TDefinition& b) { return a.Hash < b.Hash; };
  const auto [first, last] = std::equal_range(FDefinitions.begin(), FDefinitions.end(), TDefinition{hash, 0}, byHash);
  const auto [addedFirst, addedLast] = std::equal_range(FAdded.begin(), FAdded.end(), TDefinition{hash, 0}, byHash);
  return {size_t(first - FDefinitions.begin()), size_t(last - FDefinitions.begin()),
          size_t(addedFirst - FAdded.begin()), size_t(addedLast - FAdded.begin())};
}

const TClashCounter::TDefinition* TClashCounter::FirstKept(const TGroup& group) const {
  // FAdded's numbers all come after those of FDefinitions.
  for (size_t i = group.Start; i < group.End; ++i)
    if (!Gone(FDefinitions[i]))
      return &FDefinitions[i];
  for (size_t i = group.AddedStart; i < group.AddedEnd; ++i)
    if (!Gone(FAdded[i]))
      return &FAdded[i];
  return nullptr;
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
    if (!kept.Gone && !present.contains(kept.List.get()))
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
  // The hashes of the names whose groups a patch counts again. A count with
  // nothing counted before counts every group, and needs none.
  std::vector<uint32_t> touched;
  const auto touch = [&](const TNameList& list) {
    if (!FCounted)
      return;
    for (size_t i = 0; i < list.size(); ++i)
      touched.push_back(KeyHashCI(list, i));
  };
  // The lists that go are marked so; their definitions leave the order when
  // it is next made anew. The lists that come: each once, none that is kept.
  for (const auto& list : goneLists) {
    const auto it = list->empty() ? FBaseOf.end() : FBaseOf.find(list.get());
    if (it == FBaseOf.end())
      continue;
    FLists[ListOf(it->second)].Gone = true;
    FGoneCount += list->size();
    FBaseOf.erase(it);
    touch(*list);
  }
  TLists came;
  std::unordered_set<const TNameList*> coming;
  for (const auto& list : cameLists)
    if (!list->empty() && !FBaseOf.contains(list.get()) && coming.insert(list.get()).second) {
      came.push_back(list);
      touch(*list);
    }
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  bool patch = FCounted && touched.size() < (FDefinitions.size() + FAdded.size()) / 4;
  long long clashes = FClashes;
  if (patch)
    for (const uint32_t hash : touched)
      if (const auto it = FGroupClashes.find(hash); it != FGroupClashes.end())
        clashes -= it->second;

  // The definitions of new and changed files are numbered after all others
  // and keyed. When the numbers would run out, everything is numbered afresh.
  uint32_t next = FLists.empty() ? 0 : FLists.back().Base + uint32_t(FLists.back().List->size());
  uint64_t addedCount = 0;
  for (const auto& list : came)
    addedCount += list->size();
  if (uint64_t(next) + addedCount > UINT32_MAX) {
    patch = false;
    TLists all;
    for (TKept& kept : FLists)
      if (!kept.Gone)
        all.push_back(std::move(kept.List));
    all.insert(all.end(), came.begin(), came.end());
    came = std::move(all);
    FLists.clear();
    FBaseOf.clear();
    FDefinitions.clear();
    FAdded.clear();
    FGoneCount = 0;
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
  for (const auto& list : came) {
    FLists.push_back({next, false, list});
    FBaseOf[list.get()] = next;
    for (uint32_t i = 0; i < list->size(); ++i)
      added.push_back({KeyHashCI(*list, i), next + i});
    next += uint32_t(list->size());
  }
  const auto before = [](const TDefinition& a, const TDefinition& b) {
    return a.Hash != b.Hash ? a.Hash < b.Hash : a.Number < b.Number;
  };
  std::sort(added.begin(), added.end(), before);

  // A group that holds one name keeps holding one when each name that comes
  // into it is that name, which a definition the group keeps tells; a group
  // without one takes the first name that comes into it. A count afresh
  // finds the mixed groups itself.
  for (size_t i = 0; patch && i < added.size();) {
    const uint32_t hash = added[i].Hash;
    size_t end = i + 1;
    while (end < added.size() && added[end].Hash == hash)
      ++end;
    if (!FMixed.contains(hash)) {
      const TDefinition* kept = FirstKept(GroupOf(hash));
      const std::string_view name = NameOf((kept ? *kept : added[i]).Number);
      for (size_t k = i; k < end; ++k)
        if (!SameTextCI(name, NameOf(added[k].Number))) {
          FMixed.insert(hash);
          break;
        }
    }
    i = end;
  }

  if (FDefinitions.empty() && FAdded.empty()) {
    FDefinitions = std::move(added);  // a first count has nothing to merge with
  } else if (!added.empty()) {
    std::vector<TDefinition> merged;
    merged.reserve(FAdded.size() + added.size());
    std::merge(FAdded.begin(), FAdded.end(), added.begin(), added.end(), std::back_inserter(merged), before);
    FAdded = std::move(merged);
  }
  // The order is made anew once what came since the last time, or what went,
  // is no longer little: what each count moves stays near the root of the
  // number of definitions.
  size_t most = 64;
  while (most * most < 16 * FDefinitions.size())
    most *= 2;
  if (FAdded.size() > most || FGoneCount > FDefinitions.size() / 8 + 64)
    Compact();

  clashes = patch ? clashes + ClashesOf(touched) : AllClashes();
  FClashes = clashes;
  FCounted = true;
  return clashes;
}

void TClashCounter::Compact() {
  if (FAdded.empty() && FGoneCount == 0)
    return;
  // The ranges of numbers of the lists that went, in order.
  std::vector<std::pair<uint32_t, uint32_t>> gone;
  for (const TKept& kept : FLists)
    if (kept.Gone)
      gone.emplace_back(kept.Base, kept.Base + uint32_t(kept.List->size()));
  const auto isGone = [&](const TDefinition& d) {
    const auto after = std::upper_bound(gone.begin(), gone.end(), std::make_pair(d.Number, UINT32_MAX));
    return after != gone.begin() && d.Number < std::prev(after)->second;
  };
  const auto before = [](const TDefinition& a, const TDefinition& b) {
    return a.Hash != b.Hash ? a.Hash < b.Hash : a.Number < b.Number;
  };
  std::vector<TDefinition> merged;
  merged.reserve(FDefinitions.size() + FAdded.size() - std::min(FGoneCount, FDefinitions.size() + FAdded.size()));
  auto a = FAdded.begin();
  const auto take = [&](const TDefinition& d) {
    if (gone.empty() || !isGone(d))
      merged.push_back(d);
  };
  for (const TDefinition& d : FDefinitions) {
    for (; a != FAdded.end() && before(*a, d); ++a)
      take(*a);
    take(d);
  }
  for (; a != FAdded.end(); ++a)
    take(*a);
  FDefinitions = std::move(merged);
  FAdded.clear();
  std::erase_if(FLists, [](const TKept& kept) { return kept.Gone; });
  FGoneCount = 0;
}

long long TClashCounter::GroupClashes(const TGroup& group, uint32_t hash, bool exact) {
  // A file's definitions have neighbouring numbers, so they stand together
  // in a group: for a group of one name its first and last definitions that
  // are kept tell whether more than one file defines it.
  const TDefinition* first = FirstKept(group);
  const TDefinition* last = nullptr;
  for (size_t i = group.AddedEnd; !last && i > group.AddedStart; --i)
    if (!Gone(FAdded[i - 1]))
      last = &FAdded[i - 1];
  for (size_t i = group.End; !last && i > group.Start; --i)
    if (!Gone(FDefinitions[i - 1]))
      last = &FDefinitions[i - 1];
  if (!first || first == last) {
    FMixed.erase(hash);
    return 0;
  }
  if (!exact && !FMixed.contains(hash))
    return ListOf(first->Number) == ListOf(last->Number) ? 0 : 1;
  // Names whose hashes are equal are nearly always equal too; the others
  // are told apart by comparing them.
  struct TName {
    std::string_view Spelling;
    size_t FirstList;
    bool Clash;
  };
  std::vector<TName> names;
  const auto add = [&](const TDefinition& d) {
    const size_t list = ListOf(d.Number);
    if (FLists[list].Gone)
      return;
    const std::string_view name = (*FLists[list].List)[d.Number - FLists[list].Base];
    auto it = names.begin();
    while (it != names.end() && !SameTextCI(it->Spelling, name))
      ++it;
    if (it == names.end())
      names.push_back({name, list, false});
    else if (it->FirstList != list)
      it->Clash = true;
  };
  for (size_t i = group.Start; i < group.End; ++i)
    add(FDefinitions[i]);
  for (size_t i = group.AddedStart; i < group.AddedEnd; ++i)
    add(FAdded[i]);
  if (names.size() > 1)
    FMixed.insert(hash);
  else
    FMixed.erase(hash);
  long long clashes = 0;
  for (const TName& name : names)
    clashes += name.Clash;
  return clashes;
}

long long TClashCounter::AllClashes() {
  Compact();
  FGroupClashes.clear();
  FMixed.clear();
  long long clashes = 0;
  for (size_t start = 0; start < FDefinitions.size();) {
    size_t end = start + 1;
    const uint32_t hash = FDefinitions[start].Hash;
    while (end < FDefinitions.size() && FDefinitions[end].Hash == hash)
      ++end;
    if (const long long group = GroupClashes({start, end, 0, 0}, hash, true)) {
      FGroupClashes[hash] = group;
      clashes += group;
    }
    start = end;
  }
  return clashes;
}

long long TClashCounter::ClashesOf(const std::vector<uint32_t>& hashes) {
  long long clashes = 0;
  for (const uint32_t hash : hashes) {
    const long long group = GroupClashes(GroupOf(hash), hash, false);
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
  FAdded = {};
  FGoneCount = 0;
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
