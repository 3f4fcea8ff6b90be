#include "tree/buildtree.h"

#include "workers/parallel.h"
#include "platform/textcompare.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kelmora {
namespace {

constexpr int kDefinitionsBetweenEvents = 1024;

}  // namespace

// The name index of the by-functions view: the root made for each name, found
// by the case-insensitive rule. Roots are kept by the hash of their names'
// collation keys, not by the keys themselves, which would take as much memory
// again as the names; a root whose hash matches is confirmed by comparing the
// names (almost always spelt alike, which needs no collation).
//
// An open-addressing table of 8-byte entries: the hash's low 32 bits and the
// root's row plus one (0: free). Rows do not change while the tree is filled.
// It holds a million roots in 16 MB, where a node-based hash map took 40 MB
// and an allocation per root.
class TNameIndex {
 public:
  explicit TNameIndex(const TTree& tree) : FTree(tree) {}

  // The root of `name`, whose SortKeyHashCI is `hash`, or null; `Add` then
  // enters the root made for it.
  TTreeNode* Find(std::string_view name, size_t hash) {
    FHash = uint32_t(hash);
    if (FSlots.empty())
      return nullptr;
    for (size_t i = FHash & FMask;; i = (i + 1) & FMask) {
      const uint64_t slot = FSlots[i];
      if (slot == 0)
        return nullptr;
      if (uint32_t(slot >> 32) != FHash)
        continue;
      TTreeNode* root = FTree.Root(int(uint32_t(slot)) - 1);
      if (SameTextCI(root->Text, name))
        return root;
    }
  }
  // Fetches ahead what Find will look at for these names (given by their
  // hashes): the slots, the roots they lead to and the roots' texts, each
  // step for all the names at once, so that the waits for memory overlap
  // rather than follow one another. Changes nothing.
  void Prefetch(const uint32_t* hashes, size_t count) {
    if (FSlots.empty())
      return;
    for (size_t n = 0; n < count; ++n)
      __builtin_prefetch(&FSlots[hashes[n] & FMask]);
    const TTreeNode* roots[kPrefetchMost];
    size_t found = 0;
    for (size_t n = 0; n < count; ++n) {
      const uint64_t slot = FSlots[hashes[n] & FMask];
      if (slot != 0 && uint32_t(slot >> 32) == hashes[n]) {
        roots[found] = FTree.Root(int(uint32_t(slot)) - 1);
        __builtin_prefetch(roots[found++]);
      }
    }
    for (size_t n = 0; n < found; ++n)
      __builtin_prefetch(roots[n]->Text.View().data());
  }
  static constexpr size_t kPrefetchMost = 32;

  void Add(const TTreeNode* root) {
    if (2 * (FCount + 1) > FSlots.size())
      Grow();
    Put((uint64_t(FHash) << 32) | uint32_t(FTree.RowOf(root) + 1));
    ++FCount;
  }

 private:
  void Put(uint64_t entry) {
    size_t i = uint32_t(entry >> 32) & FMask;
    while (FSlots[i] != 0)
      i = (i + 1) & FMask;
    FSlots[i] = entry;
  }
  void Grow() {
    std::vector<uint64_t> old(std::max<size_t>(1024, 2 * FSlots.size()), 0);
    old.swap(FSlots);
    FMask = FSlots.size() - 1;
    for (const uint64_t entry : old)
      if (entry != 0)
        Put(entry);
  }

  const TTree& FTree;
  std::vector<uint64_t> FSlots;  // a power of two in size, at most half full
  size_t FMask = 0;
  size_t FCount = 0;
  uint32_t FHash = 0;  // of the name last looked up
};

// The SortKeyHashCI of every name of the list, in list order, made on every
// core where the names do not come with them (where a hash is made from a
// whole sort key, on Windows, that is most of the work of the fill).
std::vector<uint32_t> NameHashes(const TFileList& list) {
  const auto& entries = list.Entries();
  std::vector<size_t> firsts;  // of each entry's names among all
  firsts.reserve(entries.size() + 1);
  size_t total = 0;
  for (const auto& entry : entries) {
    firsts.push_back(total);
    total += entry.Record ? entry.Record->Names().size() : 0;
  }
  firsts.push_back(total);
  std::vector<uint32_t> hashes(total);
  ForEachPart(total, 4096, [&](size_t, size_t begin, size_t end) {
    size_t e = size_t(std::upper_bound(firsts.begin(), firsts.end(), begin) - firsts.begin()) - 1;
    for (size_t i = begin; i < end; ++e) {
      if (!entries[e].Record)
        continue;
      const TNameList& names = entries[e].Record->Names();
      for (size_t n = i - firsts[e]; n < names.size() && i < end; ++n, ++i)
        hashes[i] = KeyHashCI(names, n);
    }
  });
  return hashes;
}

TViewFiller::TViewFiller(TTree& tree, bool byFunctions, TProcessEvents processEvents)
    : FTree(tree),
      FByFunctions(byFunctions),
      FProcessEvents(std::move(processEvents)),
      FIndex(byFunctions ? std::make_unique<TNameIndex>(tree) : nullptr) {
  tree.Clear();
}

TViewFiller::~TViewFiller() = default;

void TViewFiller::Add(const TFileRecord& record, const uint32_t* hashes) {
  if (!record)
    return;
  const std::string fileName = RecordFileName(record);
  if (FByFunctions && FFilesInOrder) {
    FFilesInOrder = FLastFileName.empty() || CompareStrCS(FLastFileName, fileName) <= 0;
    FLastFileName = fileName;
  }
  const auto addFile = [&](TTreeNode* root, std::string_view text, TFileRecord fileRecord) {
    TTreeNode* added = FFilesInOrder ? FTree.AddChildInOrder(root, text, std::move(fileRecord))
                                     : FTree.AddChild(root, text, std::move(fileRecord));
    added->IsFileName = true;
    return added;
  };
  // The file's name stands under each of its names that other files define
  // too: its bytes are kept once.
  const TTreeNode* fileNode = nullptr;
  TTreeNode* fileRoot = FByFunctions ? nullptr : FTree.AddRoot(fileName, record);
  if (fileRoot)
    fileRoot->IsFileName = true;
  const TNameList& names = record->Names();
  uint32_t ahead[TNameIndex::kPrefetchMost];
  for (size_t n = 0; n < names.size(); ++n) {
    if (FByFunctions && n % TNameIndex::kPrefetchMost == 0) {
      const size_t count = std::min(TNameIndex::kPrefetchMost, names.size() - n);
      for (size_t i = 0; i < count; ++i)
        ahead[i] = hashes ? hashes[n + i] : KeyHashCI(names, n + i);
      FIndex->Prefetch(ahead, count);
    }
    if (FProcessEvents && ++FSinceEvents == kDefinitionsBetweenEvents) {
      FSinceEvents = 0;
      FProcessEvents();
    }
    const std::string_view name = names[n];
    if (!FByFunctions) {
      FTree.AddChild(fileRoot, name, record);
      continue;
    }
    TTreeNode* root = FIndex->Find(name, ahead[n % TNameIndex::kPrefetchMost]);
    if (!root) {
      FIndex->Add(FTree.AddRoot(name, record));
      continue;
    }
    if (root->Record) {
      // The second definition of the name: the first one becomes a child too.
      TFileRecord first = std::move(root->Record);
      const std::string firstName = RecordFileName(first);
      addFile(root, firstName, std::move(first));
    }
    if (fileNode) {
      FTree.AddChildSharingText(root, *fileNode, record, FFilesInOrder)->IsFileName = true;
    } else {
      fileNode = addFile(root, fileName, record);
    }
  }
}

void FillViewTree(TTree& tree, const TFileList& list, bool byFunctions,
                  const TProcessEvents& processEvents) {
  TViewFiller filler(tree, byFunctions, processEvents);
  const std::vector<uint32_t> hashes = byFunctions ? NameHashes(list) : std::vector<uint32_t>();
  size_t first = 0;  // the index of the record's first name among all the list's
  for (const auto& entry : list.Entries()) {
    if (!entry.Record)
      continue;
    filler.Add(entry.Record, byFunctions ? hashes.data() + first : nullptr);
    first += entry.Record->Names().size();
  }
}

}  // namespace kelmora
