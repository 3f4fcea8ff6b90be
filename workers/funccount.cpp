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

namespace {

std::shared_ptr<const TNameHashes::THashes> HashKeys(const TNameList& names) {
  auto hashes = std::make_shared<TNameHashes::THashes>();
  hashes->reserve(names.size());
  for (const std::string& name : names)
    hashes->push_back(std::hash<TSortKey>{}(SortKeyCI(name)));
  return hashes;
}

}  // namespace

std::vector<std::shared_ptr<const TNameHashes::THashes>> TNameHashes::For(const TNamesSnapshot& names) {
  std::vector<std::shared_ptr<const THashes>> result(names.size());
  {
    std::lock_guard lock(FLock);
    for (size_t i = 0; i < names.size(); ++i)
      if (const auto it = FKnown.find(names[i].get()); it != FKnown.end())
        result[i] = it->second.Hashes;
  }
  // The keys are made without the lock: another job may make the same meanwhile.
  for (size_t i = 0; i < names.size(); ++i)
    if (!result[i])
      result[i] = HashKeys(*names[i]);
  std::unordered_map<const TNameList*, TKnown> known;
  known.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i)
    known.emplace(names[i].get(), TKnown{names[i], result[i]});
  std::lock_guard lock(FLock);
  FKnown = std::move(known);
  return result;
}

long long CountClashingNames(const TNamesSnapshot& names, TNameHashes* cache) {
  std::vector<std::shared_ptr<const TNameHashes::THashes>> hashes;
  if (cache) {
    hashes = cache->For(names);
  } else {
    for (const auto& list : names)
      hashes.push_back(HashKeys(*list));
  }
  // For each name, by the hash of its key: a spelling of it, and the first
  // file that defines it, or -1 once a second one does. Names whose keys'
  // hashes are equal are compared themselves.
  struct TSeen {
    const std::string* Name;
    long long File;
  };
  size_t total = 0;
  for (const auto& list : names)
    total += list->size();
  std::unordered_multimap<size_t, TSeen> seen;
  seen.reserve(total);
  long long clashes = 0;
  for (size_t file = 0; file < names.size(); ++file) {
    const TNameList& list = *names[file];
    for (size_t n = 0; n < list.size(); ++n) {
      const std::string& name = list[n];
      const size_t hash = (*hashes[file])[n];
      auto [it, last] = seen.equal_range(hash);
      while (it != last && *it->second.Name != name && CompareTextCI(*it->second.Name, name) != 0)
        ++it;
      if (it == last) {
        seen.emplace(hash, TSeen{&name, (long long)file});
      } else if (it->second.File >= 0 && it->second.File != (long long)file) {
        it->second.File = -1;
        ++clashes;
      }
    }
  }
  return clashes;
}

QString FormatCounts(const TFuncCounts& counts) {
  return QStringLiteral("Функций:  %1 . Из них команд:  %2").arg(counts.Total).arg(counts.Commands);
}

}  // namespace kelmora
