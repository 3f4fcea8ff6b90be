#include "source/filelist.h"

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/textcompare.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <thread>

namespace kelmora {

bool IsSourceFileName(std::string_view name) {
  constexpr std::string_view ext = ".lsp";
  if (name.size() < ext.size())
    return false;
  const auto tail = name.substr(name.size() - ext.size());
  return std::equal(tail.begin(), tail.end(), ext.begin(),
                    [](char a, char b) { return AsciiToLower(a) == b; });
}

namespace {

// Indexes of `texts`, ascending by text, locale-aware and ignoring case.
std::vector<size_t> OrderCI(const std::vector<std::string_view>& texts) {
  std::vector<std::pair<TSortKey, size_t>> keys;
  keys.reserve(texts.size());
  for (size_t i = 0; i < texts.size(); ++i)
    keys.emplace_back(SortKeyCI(texts[i]), i);
  std::sort(keys.begin(), keys.end(),
            [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
  std::vector<size_t> order;
  order.reserve(keys.size());
  for (const auto& key : keys)
    order.push_back(key.second);
  return order;
}

// The order of TFileList::Sort for paths in one folder: indexes of `paths`.
// `names` are the paths without the folder and its delimiter: where the
// folder decides nothing, the shorter names are keyed instead.
std::vector<size_t> PathOrder(const std::vector<std::string>& paths,
                              const std::vector<std::string>& names) {
  const std::vector<std::string>& keyed = FolderKeepsOrderCI() ? names : paths;
  return OrderCI(std::vector<std::string_view>(keyed.begin(), keyed.end()));
}

// The file could not be opened or read (as opposed to a scan that threw).
bool Unreadable(const TFileScan& scan) { return !scan.Ok && !scan.Failure; }

// Scans `paths` on the calling thread and a few helper threads. The helpers
// start files in path order until `makeOrder`, which the calling thread runs
// first, has given the order in which the files are wanted; from then on
// every thread starts files in that order. The calling thread calls
// `take(i, scan)` for each file in that order once it and every file before
// it are scanned (the scan may be moved out), and takes no more once a file
// has failed. Once a file has failed no file after it in path order is
// started. Every file before the first that failed, in path order, is
// scanned; the scans come back in path order once every helper has ended.
// With `skipUnreadable`, a file that could not be opened or read (Unreadable)
// is no failure: it is taken like the others.
std::vector<TFileScan> ScanInOrder(const std::vector<std::string>& paths, const TProcessEvents& processEvents,
                                   const TScanOne& scan, const std::function<std::vector<size_t>()>& makeOrder,
                                   std::vector<size_t>& order, const std::function<void(size_t, TFileScan&)>& take,
                                   bool skipUnreadable = false) {
  enum : uint8_t { kFree, kStarted, kDone };
  const size_t count = paths.size();
  std::vector<TFileScan> scans(count);
  const auto state = std::make_unique<std::atomic<uint8_t>[]>(count);
  std::atomic<size_t> nextByPath{0}, nextInOrder{0};
  std::atomic<bool> ordered{false};
  std::atomic<size_t> firstFailure{count};
  // The next file to start, or `count` when none is left.
  const auto claim = [&]() -> size_t {
    for (;;) {
      size_t i;
      if (ordered.load(std::memory_order_acquire)) {
        const size_t at = nextInOrder.fetch_add(1);
        if (at >= count)
          return count;
        i = order[at];
      } else if ((i = nextByPath.fetch_add(1)) >= count) {
        return count;  // every file is started
      }
      uint8_t free = kFree;
      if (i <= firstFailure.load() && state[i].compare_exchange_strong(free, kStarted))
        return i;
    }
  };
  const auto read = [&](size_t i, bool pumps) {
    try {
      scans[i] = scan(paths[i], pumps ? processEvents : TProcessEvents{});
    } catch (...) {
      scans[i] = TFileScan{};
      scans[i].Failure = std::current_exception();
    }
    if (!scans[i].Ok && !(skipUnreadable && Unreadable(scans[i]))) {
      size_t seen = firstFailure.load();
      while (i < seen && !firstFailure.compare_exchange_weak(seen, i)) {
      }
    }
    state[i].store(kDone, std::memory_order_release);
  };
  size_t taken = 0;  // of the files in order
  const auto takeReady = [&] {
    for (; taken < count && firstFailure.load() == count; ++taken) {
      const size_t i = order[taken];
      if (state[i].load(std::memory_order_acquire) != kDone ||
          (!scans[i].Ok && !(skipUnreadable && Unreadable(scans[i]))))
        return;
      take(i, scans[i]);
    }
  };

  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  const size_t helpers = std::min<size_t>({hardware - 1, 7, count / 8});
  std::vector<std::thread> threads;
  try {
    for (size_t t = 0; t < helpers; ++t)
      threads.emplace_back([&] {
        for (size_t i; (i = claim()) < count;)
          read(i, false);
      });
    order = makeOrder();
    ordered.store(true, std::memory_order_release);
    for (size_t i; takeReady(), (i = claim()) < count;) {
      read(i, true);
      if (processEvents)
        processEvents();
    }
  } catch (...) {
    nextByPath = nextInOrder = count;  // no further file is started
    for (std::thread& thread : threads)
      thread.join();
    throw;
  }
  // The helpers write into `scans` until they end.
  for (std::thread& thread : threads)
    thread.join();
  takeReady();
  return scans;
}

// Leaves each file that more than one path of `files` leads to (a link to a
// file, a hard link) under the path that comes first in the list's order
// (see PathOrder); `files` are relative to `folder`.
void ListEachFileOnce(const std::string& folder, std::vector<std::string>& files) {
  const bool byName = FolderKeepsOrderCI();
  const auto key = [&](size_t i) { return byName ? files[i] : folder + kPathDelim + files[i]; };
  std::map<TFileId, size_t> kept;
  std::vector<bool> dropped(files.size());
  bool any = false;
  for (size_t i = 0; i < files.size(); ++i) {
    // A file that cannot be looked at is listed all the same: reading it then says why.
    std::optional<TFileId> id = FileIdentity(folder + kPathDelim + files[i]);
    if (!id)
      continue;
    const auto [at, added] = kept.emplace(std::move(*id), i);
    if (added)
      continue;
    any = true;
    size_t& first = at->second;
    if (CompareTextCI(key(i), key(first)) < 0) {
      dropped[first] = true;
      first = i;
    } else {
      dropped[i] = true;
    }
  }
  if (!any)
    return;
  size_t to = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    if (dropped[i])
      continue;
    if (to != i)
      files[to] = std::move(files[i]);
    ++to;
  }
  files.resize(to);
}

}  // namespace

std::vector<TFileScan> ScanFiles(const std::vector<std::string>& paths,
                                 const TProcessEvents& processEvents, const TScanOne& scan) {
  std::vector<size_t> order;
  const auto pathOrder = [&] {
    std::vector<size_t> identity(paths.size());
    std::iota(identity.begin(), identity.end(), size_t(0));
    return identity;
  };
  return ScanInOrder(paths, processEvents, scan, pathOrder, order, [](size_t, TFileScan&) {});
}

EFolderError::EFolderError(std::string folder, int error)
    : std::runtime_error("Cannot list folder \"" + folder + "\". " + std::strerror(error)),
      FFolder(std::move(folder)),
      FError(error) {}

TFileFuncList* TFileList::AddFile(const std::string& path, const TProcessEvents& processEvents) {
  auto record = std::make_shared<TFileFuncList>(path);
  FEntries.push_back({path, record});
  ReadFileFunctions(*record, processEvents);
  return record.get();
}

void TFileList::AddRecord(TFileRecord record) {
  const std::string path = record->FileName;
  FEntries.push_back({path, std::move(record)});
}

TFileFuncList* TFileList::AddScannedFile(const std::string& path, TFileScan scan,
                                         std::string relativeName) {
  auto record = std::make_shared<TFileFuncList>(path);
  record->RelativeName = std::move(relativeName);
  FEntries.push_back({path, record});
  ApplyFileScan(*record, std::move(scan));
  return record.get();
}

void TFileList::Sort() {
  std::vector<std::string_view> paths;
  paths.reserve(FEntries.size());
  for (const TEntry& entry : FEntries)
    paths.push_back(entry.Path);
  std::vector<TEntry> sorted;
  sorted.reserve(FEntries.size());
  for (const size_t i : OrderCI(paths))
    sorted.push_back(std::move(FEntries[i]));
  FEntries = std::move(sorted);
}

namespace {

// The first entry whose path does not sort before `path`.
std::vector<TFileList::TEntry>::const_iterator LowerBound(const std::vector<TFileList::TEntry>& entries,
                                                         std::string_view path) {
  return std::partition_point(entries.begin(), entries.end(), [&](const TFileList::TEntry& entry) {
    return CompareTextCI(entry.Path, path) < 0;
  });
}

}  // namespace

int TFileList::IndexOf(const std::string& path) const {
  auto it = FComplete ? LowerBound(FEntries, path) : FEntries.begin();
  for (; it != FEntries.end(); ++it) {
    if (it->Path == path)
      return int(it - FEntries.begin());
    if (FComplete && CompareTextCI(it->Path, path) != 0)
      break;
  }
  return -1;
}

TFileRecord TFileList::NewRecord(const std::string& path) const {
  auto record = std::make_shared<TFileFuncList>(path);
  const std::string prefix = FFolder + kPathDelim;
  if (FWithSubfolders && path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0)
    record->RelativeName = path.substr(prefix.size());
  return record;
}

int TFileList::Insert(TFileRecord record) {
  const std::string path = record->FileName;
  auto at = LowerBound(FEntries, path);
  while (at != FEntries.end() && CompareTextCI(at->Path, path) == 0)
    ++at;
  const auto index = at - FEntries.begin();
  FEntries.insert(FEntries.begin() + index, TEntry{path, std::move(record)});
  return int(index);
}

bool TFileList::Remove(const TFileRecord& record) {
  const auto it = std::find_if(FEntries.begin(), FEntries.end(),
                               [&](const TEntry& entry) { return entry.Record == record; });
  if (it == FEntries.end())
    return false;
  FEntries.erase(it);
  return true;
}

std::vector<std::string> ListSourceFiles(const std::string& folder) {
  std::vector<std::string> names;
  if (const int error = ListFolderFiles(folder, names))
    throw EFolderError(folder, error);
  std::erase_if(names, [](const std::string& name) { return !IsSourceFileName(name); });
  return names;
}

namespace {

// The walk of ListSourceTree; with `firstOnly` it ends at the first source file found.
TSourceTree WalkSourceTree(const std::string& folder, const TProcessEvents& processEvents, bool firstOnly) {
  TSourceTree tree;
  std::set<TFolderId> visited;
  if (const auto id = FolderIdentity(folder))
    visited.insert(*id);
  struct TPending {
    std::string Path, Relative;
  };
  std::vector<TPending> real{{folder, {}}};  // walked depth first
  std::deque<TPending> links;                // followed once every real folder is done
  while (!real.empty() || !links.empty()) {
    if (real.empty()) {
      TPending link = std::move(links.front());
      links.pop_front();
      const auto id = FolderIdentity(link.Path);
      if (id && visited.insert(*id).second)
        real.push_back(std::move(link));
      continue;
    }
    const TPending at = std::move(real.back());
    real.pop_back();
    const bool top = at.Relative.empty();
    std::vector<std::string> names;
    std::vector<TSubfolder> subfolders;
    int error = ListFolderFiles(at.Path, names);
    if (!error)
      error = ListSubfolders(at.Path, subfolders);
    if (error && top)
      throw EFolderError(folder, error);
    if (error) {
      tree.Skipped.push_back({at.Path, error});
      continue;
    }
    if (!top)
      tree.Subfolders.push_back(at.Path);
    const std::string prefix = top ? std::string() : at.Relative + kPathDelim;
    for (const std::string& name : names)
      if (IsSourceFileName(name))
        tree.Files.push_back(prefix + name);
    if (firstOnly && !tree.Files.empty())
      return tree;
    // Pushed in reverse name order so that they are walked in name order.
    std::sort(subfolders.begin(), subfolders.end(),
              [](const TSubfolder& a, const TSubfolder& b) { return a.Name > b.Name; });
    for (const TSubfolder& sub : subfolders) {
      TPending next{at.Path + kPathDelim + sub.Name, prefix + sub.Name};
      if (sub.IsLink) {
        links.push_back(std::move(next));
        continue;
      }
      // A folder that cannot be looked at is listed all the same: the listing
      // then says why it is skipped.
      const auto id = FolderIdentity(next.Path);
      if (!id || visited.insert(*id).second)
        real.push_back(std::move(next));
    }
    if (processEvents)
      processEvents();
  }
  return tree;
}

}  // namespace

TSourceTree ListSourceTree(const std::string& folder, const TProcessEvents& processEvents) {
  TSourceTree tree = WalkSourceTree(folder, processEvents, false);
  ListEachFileOnce(folder, tree.Files);
  return tree;
}

TFoundPaths FindSourcePaths(const std::string& folder, bool subfolders, std::vector<TSkippedFolder>* skipped) {
  TSourceTree tree;
  if (subfolders)
    tree = ListSourceTree(folder);
  else
    tree.Files = ListSourceFiles(folder);
  if (skipped)
    skipped->insert(skipped->end(), tree.Skipped.begin(), tree.Skipped.end());
  TFoundPaths found;
  found.Paths.reserve(tree.Files.size());
  for (const std::string& name : tree.Files)
    found.Paths.push_back(folder + kPathDelim + name);
  found.Names = std::move(tree.Files);
  return found;
}

std::vector<size_t> SourcePathOrder(const TFoundPaths& found) { return PathOrder(found.Paths, found.Names); }

std::vector<std::string> ListSourcePaths(const std::string& folder, bool subfolders,
                                         std::vector<TSkippedFolder>* skipped) {
  TFoundPaths found = FindSourcePaths(folder, subfolders, skipped);
  std::vector<std::string> sorted;
  sorted.reserve(found.Paths.size());
  for (const size_t i : SourcePathOrder(found))
    sorted.push_back(std::move(found.Paths[i]));
  return sorted;
}

void FillFileList(TFileList& list, const std::string& folder, const TProcessEvents& processEvents,
                  bool subfolders, const TScanOne& scan, const TFileAdded& added) {
  TSourceTree tree;
  if (subfolders)
    tree = ListSourceTree(folder, processEvents);
  else
    tree.Files = ListSourceFiles(folder);
  std::vector<std::string> paths;
  paths.reserve(tree.Files.size());
  for (const std::string& name : tree.Files)
    paths.push_back(folder + kPathDelim + name);
  list.SetFolders(folder, std::move(tree.Subfolders), std::move(tree.Skipped), subfolders);
  // With subfolders a file that cannot be read is skipped, as a folder that
  // cannot be listed is: one such file does not end the scan of a library.
  std::vector<bool> skipped(paths.size());
  const auto add = [&](size_t i, TFileScan fileScan) -> bool {
    if (subfolders && Unreadable(fileScan)) {
      if (!skipped[i])
        list.AddSkippedFile({paths[i], fileScan.Error});
      skipped[i] = true;
      return false;
    }
    list.AddScannedFile(paths[i], std::move(fileScan), subfolders ? tree.Files[i] : std::string());
    return true;
  };
  // The files join the list in its order while later ones are still read:
  // the list's order is worked out while the first files are read, and the
  // files are read in that order after.
  std::vector<size_t> order;
  std::vector<TFileRecord> made(paths.size());
  const auto makeOrder = [&] { return PathOrder(paths, tree.Files); };
  std::vector<TFileScan> scans = ScanInOrder(
      paths, processEvents, scan, makeOrder, order,
      [&](size_t i, TFileScan& fileScan) {
        if (!add(i, std::move(fileScan)))
          return;
        made[i] = list.Entries().back().Record;
        if (added)
          added(made[i]);
      },
      subfolders);
  // Every file read or skipped: files may join and leave the list one at a
  // time from now on (a skipped file is not taken for a new one: see
  // TChangeThread, which looks at a file only when it can be opened).
  if (size_t(list.Count()) + list.SkippedFiles().size() == paths.size()) {
    list.SetComplete();
    return;
  }
  // A file that could not be read ends the scan where the order of the
  // listing meets it: the list then holds the files listed before it, and
  // the failing one, in that order. Those that joined the list already keep
  // their records; what `added` was told of is void.
  list.ClearEntries();
  for (size_t i = 0; i < paths.size(); ++i) {
    if (made[i])
      list.AddRecord(std::move(made[i]));
    else if (!skipped[i])
      add(i, std::move(scans[i]));  // throws at the failing file
  }
}

bool HasSourceFilesBelow(const std::string& folder) {
  try {
    return !WalkSourceTree(folder, {}, true).Files.empty();
  } catch (const EFolderError&) {
    return false;
  }
}

}  // namespace kelmora
