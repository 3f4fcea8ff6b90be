#include "tree/clashes.h"

#include "workers/funccount.h"

#include <algorithm>

namespace kelmora {

std::vector<TFileRecord> ClashFiles(const TTreeNode& root) {
  std::vector<TFileRecord> files;
  for (int i = 0; i < root.Count(); ++i) {
    const TTreeNode& child = *root.Child(i);
    if (child.IsFileName && child.Record &&
        std::find(files.begin(), files.end(), child.Record) == files.end())
      files.push_back(child.Record);
  }
  return files;
}

TClash ClashOf(const TTreeNode& node) {
  if (node.Parent() || node.Count() < 2 || ClashFiles(node).size() < 2)
    return TClash::None;
  return IsCommandName(node.Text) ? TClash::Command : TClash::Name;
}

TTreeNode* NextClash(const TTree& tree, const TTreeNode* from) {
  const int count = tree.RootCount();
  // `from` may be a child: the search goes on from its root.
  while (from && from->Parent())
    from = from->Parent();
  const int start = from ? tree.RowOf(from) + 1 : 0;
  for (int k = 0; k < count; ++k) {
    TTreeNode* root = tree.Root((start + k) % count);
    if (ClashOf(*root) != TClash::None)
      return root;
  }
  return nullptr;
}

}  // namespace kelmora
