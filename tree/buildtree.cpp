#include "tree/buildtree.h"

#include "platform/textcompare.h"

#include <unordered_map>

namespace kelmora {
namespace {

constexpr int kDefinitionsBetweenEvents = 1024;

}  // namespace

// The name index of the by-functions view: the root made for each name, found
// by the case-insensitive rule through the names' collation keys.
class TNameIndex {
 public:
  // The root of `name`, or null; `Add` then enters the root made for it.
  TTreeNode* Find(const std::string& name) {
    FKey = SortKeyCI(name);
    const auto it = FRoots.find(FKey);
    return it == FRoots.end() ? nullptr : it->second;
  }
  void Add(TTreeNode* root) { FRoots.emplace(std::move(FKey), root); }

 private:
  std::unordered_map<TSortKey, TTreeNode*> FRoots;
  TSortKey FKey;  // of the name last looked up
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
