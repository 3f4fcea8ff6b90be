#include "tree/buildtree.h"

#include "platform/textcompare.h"

#include <unordered_map>

namespace kelmora {
namespace {

constexpr int kDefinitionsBetweenEvents = 1024;

}  // namespace

// The name index of the by-functions view: the root made for each name, found
// by the case-insensitive rule. Roots are kept by the hash of their names'
// collation keys, not by the keys themselves, which would take as much memory
// again as the names; a root whose hash matches is confirmed by comparing the
// names (almost always spelt alike, which needs no collation).
class TNameIndex {
 public:
  // The root of `name`, or null; `Add` then enters the root made for it.
  TTreeNode* Find(const std::string& name) {
    FHash = std::hash<TSortKey>{}(SortKeyCI(name));
    for (auto [it, last] = FRoots.equal_range(FHash); it != last; ++it)
      if (it->second->Text == name || CompareTextCI(it->second->Text, name) == 0)
        return it->second;
    return nullptr;
  }
  void Add(TTreeNode* root) { FRoots.emplace(FHash, root); }

 private:
  std::unordered_multimap<size_t, TTreeNode*> FRoots;
  size_t FHash = 0;  // of the name last looked up
};

void FillViewTree(TTree& tree, const TFileList& list, bool byFunctions,
                  const TProcessEvents& processEvents) {
  TNameIndex index;  // by functions only
  tree.Clear();
  int sinceEvents = 0;
  for (const auto& entry : list.Entries()) {
    const TFileRecord& record = entry.Record;
    if (!record)
      continue;
    const std::string fileName = RecordFileName(record);
    TTreeNode* fileRoot = byFunctions ? nullptr : tree.AddRoot(fileName, record);
    if (fileRoot)
      fileRoot->IsFileName = true;
    for (const std::string& name : record->Names()) {
      if (processEvents && ++sinceEvents == kDefinitionsBetweenEvents) {
        sinceEvents = 0;
        processEvents();
      }
      if (!byFunctions) {
        tree.AddChild(fileRoot, name, record);
        continue;
      }
      TTreeNode* root = index.Find(name);
      if (!root) {
        index.Add(tree.AddRoot(name, record));
        continue;
      }
      if (root->Record) {
        // The second definition of the name: the first one becomes a child too.
        TFileRecord first = std::move(root->Record);
        tree.AddChild(root, RecordFileName(first), first)->IsFileName = true;
      }
      tree.AddChild(root, fileName, record)->IsFileName = true;
    }
  }
}

}  // namespace kelmora
