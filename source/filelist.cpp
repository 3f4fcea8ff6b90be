#include "source/filelist.h"

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/textcompare.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <set>
#include <thread>

namespace kelmora {
namespace {

bool HasSourceExtension(std::string_view name) {
  constexpr std::string_view ext = ".lsp";
  if (name.size() < ext.size())
    return false;
  const auto tail = name.substr(name.size() - ext.size());
  return std::equal(tail.begin(), tail.end(), ext.begin(),
                    [](char a, char b) { return AsciiToLower(a) == b; });
}

// The order of TFileList::Sort: indexes of `paths`, ascending by path,
// locale-aware and ignoring case.
std::vector<size_t> PathOrder(const std::vector<const std::string*>& paths) {
  std::vector<std::pair<TSortKey, size_t>> keys;
  keys.reserve(paths.size());
  for (size_t i = 0; i < paths.size(); ++i)
    keys.emplace_back(SortKeyCI(*paths[i]), i);
  std::sort(keys.begin(), keys.end(),
            [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
  std::vector<size_t> order;
  order.reserve(keys.size());
  for (const auto& key : keys)
    order.push_back(key.second);
  return order;
}

}  // namespace

std::vector<TFileScan> ScanFiles(const std::vector<std::string>& paths,
                                 const TProcessEvents& processEvents, const TScanOne& scan) {
  std::vector<TFileScan> scans(paths.size());
  std::atomic<size_t> next{0};
  std::atomic<size_t> firstFailure{paths.size()};
  auto work = [&](bool pumps) {
    for (;;) {
      const size_t i = next.fetch_add(1);
      if (i >= paths.size() || i > firstFailure.load())
        return;
      try {
        scans[i] = scan(paths[i], pumps ? processEvents : TProcessEvents{});
      } catch (...) {
        scans[i] = TFileScan{};
        scans[i].Failure = std::current_exception();
      }
      if (!scans[i].Ok) {
        size_t seen = firstFailure.load();
        while (i < seen && !firstFailure.compare_exchange_weak(seen, i)) {
        }
      }
      if (pumps && processEvents)
        processEvents();
    }
  };
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  const size_t helpers = std::min<size_t>({hardware - 1, 7, paths.size() / 8});
  std::vector<std::thread> threads;
  try {
    for (size_t t = 0; t < helpers; ++t)
      threads.emplace_back(work, false);
    work(true);
  } catch (...) {
    next = paths.size();  // no further file is started
    for (std::thread& thread : threads)
      thread.join();
    throw;
  }
  // The helpers write into `scans` until they end.
  for (std::thread& thread : threads)
    thread.join();
  return scans;
}

EFolderError::EFolderError(std::string folder, int error)
    : std::runtime_error("Cannot list folder \"" + folder + "\". " + std::strerror(error)),
      FFolder(std::move(folder)) {}

TFileFuncList* TFileList::AddFile(const std::string& path, const TProcessEvents& processEvents) {
  auto record = std::make_shared<TFileFuncList>(path);
  FEntries.push_back({path, record});
  ReadFileFunctions(*record, processEvents);
  return record.get();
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
  std::vector<const std::string*> paths;
  paths.reserve(FEntries.size());
  for (const TEntry& entry : FEntries)
    paths.push_back(&entry.Path);
  std::vector<TEntry> sorted;
  sorted.reserve(FEntries.size());
  for (const size_t i : PathOrder(paths))
    sorted.push_back(std::move(FEntries[i]));
  FEntries = std::move(sorted);
}

std::vector<std::string> ListSourceFiles(const std::string& folder) {
  std::vector<std::string> names;
  if (const int error = ListFolderFiles(folder, names))
    throw EFolderError(folder, error);
  std::erase_if(names, [](const std::string& name) { return !HasSourceExtension(name); });
  return names;
}

TSourceTree ListSourceTree(const std::string& folder, const TProcessEvents& processEvents) {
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
      if (HasSourceExtension(name))
        tree.Files.push_back(prefix + name);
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

std::vector<std::string> ListSourcePaths(const std::string& folder, bool subfolders,
                                         std::vector<TSkippedFolder>* skipped) {
  TSourceTree tree;
  if (subfolders)
    tree = ListSourceTree(folder);
  else
    tree.Files = ListSourceFiles(folder);
  if (skipped)
    skipped->insert(skipped->end(), tree.Skipped.begin(), tree.Skipped.end());
  std::vector<std::string> paths;
  paths.reserve(tree.Files.size());
  for (const std::string& name : tree.Files)
    paths.push_back(folder + kPathDelim + name);
  std::vector<const std::string*> unsorted;
  for (const std::string& path : paths)
    unsorted.push_back(&path);
  std::vector<std::string> sorted;
  sorted.reserve(paths.size());
  for (const size_t i : PathOrder(unsorted))
    sorted.push_back(paths[i]);
  return sorted;
}

void FillFileList(TFileList& list, const std::string& folder,
                  const TProcessEvents& processEvents, bool subfolders, const TScanOne& scan) {
  TSourceTree tree;
  if (subfolders)
    tree = ListSourceTree(folder, processEvents);
  else
    tree.Files = ListSourceFiles(folder);
  std::vector<std::string> paths;
  paths.reserve(tree.Files.size());
  for (const std::string& name : tree.Files)
    paths.push_back(folder + kPathDelim + name);
  list.SetFolders(folder, std::move(tree.Subfolders), std::move(tree.Skipped));
  // The list's order is worked out on a thread of its own while the files
  // are read: it depends on the paths alone.
  std::vector<size_t> order;
  std::jthread sorter([&] {
    std::vector<const std::string*> unsorted;
    unsorted.reserve(paths.size());
    for (const std::string& path : paths)
      unsorted.push_back(&path);
    order = PathOrder(unsorted);
  });
  std::vector<TFileScan> scans = ScanFiles(paths, processEvents, scan);
  sorter.join();
  const auto add = [&](size_t i) {
    list.AddScannedFile(paths[i], std::move(scans[i]), subfolders ? tree.Files[i] : std::string());
  };
  if (std::all_of(scans.begin(), scans.end(), [](const TFileScan& scan) { return scan.Ok; })) {
    for (const size_t i : order)
      add(i);
    return;
  }
  // A file that could not be read ends the scan where the reading order
  // meets it; the files after it were never read.
  for (size_t i = 0; i < paths.size(); ++i)
    add(i);
  list.Sort();
}

}  // namespace kelmora
