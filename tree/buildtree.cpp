#include "tree/buildtree.h"

#include "platform/textcompare.h"

#include <map>
#include <unordered_map>

namespace kelmora {
namespace {

constexpr int kDefinitionsBetweenEvents = 1024;

struct TKeyLess {
  bool operator()(const TSortKey& a, const TSortKey& b) const { return a.compare(b) < 0; }
};

}  // namespace

// The name index of the by-functions view: the root made for each name, found
// by the case-insensitive rule. With a plain collation equal keys are equal
// texts, so a hash table does; otherwise an ordered map of collation keys.
class TNameIndex {
 public:
  // The root slot for `name`; null when the name is new.
  TTreeNode*& Slot(const std::string& name) {
    TSortKey key = SortKeyCI(name);
    if (const std::string* plain = key.Plain())
      return FPlain[*plain];
    return FOrdered.try_emplace(std::move(key), nullptr).first->second;
  }

 private:
  std::unordered_map<std::string, TTreeNode*> FPlain;
  std::map<TSortKey, TTreeNode*, TKeyLess> FOrdered;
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
    for (const std::string& name : record->Names()) {
      if (processEvents && ++sinceEvents == kDefinitionsBetweenEvents) {
        sinceEvents = 0;
        processEvents();
      }
      if (!byFunctions) {
        tree.AddChild(fileRoot, name, record);
        continue;
      }
      TTreeNode*& slot = index.Slot(name);
      if (!slot) {
        slot = tree.AddRoot(name, record);
        continue;
      }
      TTreeNode* root = slot;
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
