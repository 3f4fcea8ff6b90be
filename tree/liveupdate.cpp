#include "tree/liveupdate.h"

#include "platform/textcompare.h"
#include "tree/definitionnode.h"

#include <algorithm>
#include <unordered_set>

namespace kelmora {
namespace {

TTreeNode* FirstRootCarrying(const TTree& tree, const TFileRecord& record) {
  for (int i = 0; i < tree.RootCount(); ++i)
    if (tree.Root(i)->Record == record)
      return tree.Root(i);
  return nullptr;
}

// The roots that one patch deletes, deleted together once the names that
// remove definitions are done (see TTree::DeleteRoots).
struct TDeadRoots {
  std::vector<TTreeNode*> Roots;
  std::unordered_set<const TTreeNode*> Known;
};

// RemoveFunctionNode by functions; a root that goes is left to `dead`.
void RemoveDefinition(TTree& tree, std::string_view name, const TFileRecord& record, TDeadRoots& dead) {
  TTreeNode* root = FirstRootNamed(tree, name);
  if (!root || dead.Known.contains(root))
    return;
  if (root->HasChildren()) {
    for (int i = 0; i < root->Count(); ++i)
      if (root->Child(i)->Record == record) {
        tree.Delete(root->Child(i));
        break;
      }
    if (root->Count() == 1) {
      tree.SetRecord(root, root->Child(0)->Record);
      tree.Delete(root->Child(0));
    }
    return;
  }
  if (root->Record == record) {
    dead.Roots.push_back(root);
    dead.Known.insert(root);
  }
}

}  // namespace

TNameChanges CompareNames(const TNameList& before, const TNameList& after) {
  std::vector<std::pair<TSortKey, std::string_view>> gone;
  gone.reserve(before.size());
  for (std::string_view name : before)
    gone.emplace_back(SortKeyCI(name), name);
  std::stable_sort(gone.begin(), gone.end(),
                   [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
  TNameChanges changes;
  for (std::string_view name : after) {
    const TSortKey key = SortKeyCI(name);
    const auto it = std::lower_bound(gone.begin(), gone.end(), key, [](const auto& entry, const TSortKey& k) {
      return entry.first.compare(k) < 0;
    });
    if (it != gone.end() && it->first.compare(key) == 0)
      gone.erase(it);
    else
      changes.Added.push_back(name);
  }
  for (auto& entry : gone)
    changes.Gone.push_back(entry.second);
  return changes;
}

void PatchFileNames(TTree& tree, bool byFunctions, const TFileRecord& record,
                    const TNameList& before) {
  const TNameChanges changes = CompareNames(before, record->Names());
  if (byFunctions) {
    TDeadRoots dead;
    for (std::string_view name : changes.Gone)
      RemoveDefinition(tree, name, record, dead);
    tree.DeleteRoots(std::move(dead.Roots));
  } else {
    for (std::string_view name : changes.Gone)
      RemoveFunctionNode(tree, false, name, record);
  }
  for (std::string_view name : changes.Added)
    AddFunctionNode(tree, byFunctions, name, record);
  if (!changes.Added.empty())
    tree.SortAll();
}

void AddFunctionNode(TTree& tree, bool byFunctions, std::string_view name,
                     const TFileRecord& record) {
  const std::string fileName = RecordFileName(record);
  if (!byFunctions) {
    TTreeNode* root = FirstRootCarrying(tree, record);
    if (!root)
      return;
    for (int i = 0; i < root->Count(); ++i)
      if (CompareTextCI(root->Child(i)->Text, name) == 0)
        return;
    tree.AddSorted(root, name, record);
    return;
  }
  TTreeNode* root = FirstRootNamed(tree, name);
  if (!root) {
    tree.AddSorted(nullptr, name, record);
    return;
  }
  if (root->HasChildren()) {
    for (int i = 0; i < root->Count(); ++i)
      if (root->Child(i)->Record == record)
        return;
    tree.AddSorted(root, fileName, record)->IsFileName = true;
    return;
  }
  if (root->Record == record)
    return;
  TFileRecord other = root->Record;
  tree.AddSorted(root, RecordFileName(other), other)->IsFileName = true;
  tree.AddSorted(root, fileName, record)->IsFileName = true;
  tree.SetRecord(root, nullptr);
}

void RemoveFunctionNode(TTree& tree, bool byFunctions, std::string_view name,
                        const TFileRecord& record) {
  if (!byFunctions) {
    TTreeNode* root = FirstRootCarrying(tree, record);
    if (!root)
      return;
    for (int i = 0; i < root->Count(); ++i)
      if (CompareTextCI(root->Child(i)->Text, name) == 0) {
        tree.Delete(root->Child(i));
        return;
      }
    return;
  }
  TDeadRoots dead;
  RemoveDefinition(tree, name, record, dead);
  tree.DeleteRoots(std::move(dead.Roots));
}

void AddFileNodes(TTree& tree, bool byFunctions, const TFileRecord& record) {
  const std::string fileName = RecordFileName(record);
  if (!byFunctions) {
    TTreeNode* root = tree.AddSorted(nullptr, fileName, record);
    root->IsFileName = true;
    for (std::string_view name : record->Names())
      tree.AddSorted(root, name, record);
    tree.SortAll();
    return;
  }
  for (std::string_view name : record->Names()) {
    TTreeNode* root = FirstRootNamed(tree, name);
    if (!root) {
      tree.AddSorted(nullptr, name, record);
      continue;
    }
    if (!root->HasChildren()) {
      // The second definition of the name: the first one becomes a child too.
      const TFileRecord first = root->Record;
      tree.AddSorted(root, RecordFileName(first), first)->IsFileName = true;
      tree.SetRecord(root, nullptr);
    }
    tree.AddSorted(root, fileName, record)->IsFileName = true;
  }
  tree.SortAll();
}

void RemoveFileNodes(TTree& tree, bool byFunctions, const TFileRecord& record) {
  if (!byFunctions) {
    if (TTreeNode* root = FirstRootCarrying(tree, record))
      tree.Delete(root);
    return;
  }
  TDeadRoots dead;
  for (std::string_view name : record->Names())
    RemoveDefinition(tree, name, record, dead);
  tree.DeleteRoots(std::move(dead.Roots));
}

}  // namespace kelmora
