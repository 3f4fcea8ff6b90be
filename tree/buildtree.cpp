#include "tree/buildtree.h"

#include "platform/textcompare.h"

#include <map>

namespace kelmora {
namespace {

constexpr int kDefinitionsBetweenEvents = 1024;

struct TKeyLess {
  bool operator()(const TSortKey& a, const TSortKey& b) const { return a.compare(b) < 0; }
};

}  // namespace

void FillViewTree(TTree& tree, const TFileList& list, bool byFunctions,
                  const TProcessEvents& processEvents) {
  std::map<TSortKey, TTreeNode*, TKeyLess> index;  // by functions only
  tree.Clear();
  int sinceEvents = 0;
  for (const auto& entry : list.Entries()) {
    const TFileRecord& record = entry.Record;
    if (!record)
      continue;
    const std::string fileName = RecordFileName(record);
    TTreeNode* fileRoot = byFunctions ? nullptr : tree.AddRoot(fileName, record);
    for (const std::string& name : record->Names()) {
      if (processEvents && ++sinceEvents == kDefinitionsBetweenEvents) {
        sinceEvents = 0;
        processEvents();
      }
      if (!byFunctions) {
        tree.AddChild(fileRoot, name, record);
        continue;
      }
      auto [it, added] = index.try_emplace(SortKeyCI(name), nullptr);
      if (added) {
        it->second = tree.AddRoot(name, record);
        continue;
      }
      TTreeNode* root = it->second;
      if (root->Record) {
        // The second definition of the name: the first one becomes a child too.
        TFileRecord first = std::move(root->Record);
        tree.AddChild(root, RecordFileName(first), first);
      }
      tree.AddChild(root, fileName, record);
    }
  }
}

}  // namespace kelmora
