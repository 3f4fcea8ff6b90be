#include "tree/definitionnode.h"

#include "platform/textcompare.h"

namespace kelmora {
namespace {

bool Named(const TTreeNode* node, std::string_view name) { return CompareTextCI(node->Text, name) == 0; }

// The row of the first root named `name`, or the root count when none is.
int FirstRowNamed(const TTree& tree, std::string_view name) {
  if (tree.Sorted()) {
    // The case-sensitive order of a sorted tree refines the case-insensitive
    // one: the roots equal to the name under it stand together, and the
    // first of them is the first in tree order.
    int low = 0, high = tree.RootCount();
    while (low < high) {
      const int middle = low + (high - low) / 2;
      if (CompareTextCI(tree.Root(middle)->Text, name) < 0)
        low = middle + 1;
      else
        high = middle;
    }
    return low < tree.RootCount() && Named(tree.Root(low), name) ? low : tree.RootCount();
  }
  for (int i = 0; i < tree.RootCount(); ++i)
    if (Named(tree.Root(i), name))
      return i;
  return tree.RootCount();
}

}  // namespace

TTreeNode* FirstRootNamed(const TTree& tree, std::string_view name) {
  const int row = FirstRowNamed(tree, name);
  return row < tree.RootCount() ? tree.Root(row) : nullptr;
}

TTreeNode* DefinitionNodeIn(const TTree& tree, bool byFunctions, std::string_view name,
                            const TFileRecord& record) {
  if (byFunctions) {
    // The roots of the name, which in a sorted tree stand together from the first.
    for (int i = FirstRowNamed(tree, name); i < tree.RootCount(); ++i) {
      TTreeNode* root = tree.Root(i);
      if (!Named(root, name)) {
        if (tree.Sorted())
          break;
        continue;
      }
      if (root->Record == record)
        return root;
      for (int j = 0; j < root->Count(); ++j)
        if (root->Child(j)->Record == record)
          return root->Child(j);
    }
    return nullptr;
  }
  for (int i = 0; i < tree.RootCount(); ++i) {
    const TTreeNode* file = tree.Root(i);
    if (file->Record != record)
      continue;
    for (int j = 0; j < file->Count(); ++j)
      if (Named(file->Child(j), name))
        return file->Child(j);
  }
  return nullptr;
}

TTreeNode* DefinitionNode(const TTree& tree, bool byFunctions, std::string_view name,
                          const TFileRecord& preferred) {
  if (byFunctions)
    return FirstRootNamed(tree, name);
  TTreeNode* first = nullptr;
  for (int i = 0; i < tree.RootCount(); ++i) {
    const TTreeNode* file = tree.Root(i);
    for (int j = 0; j < file->Count(); ++j) {
      TTreeNode* node = file->Child(j);
      if (!Named(node, name))
        continue;
      if (preferred && node->Record == preferred)
        return node;
      if (!first)
        first = node;
      break;
    }
  }
  return first;
}

}  // namespace kelmora
