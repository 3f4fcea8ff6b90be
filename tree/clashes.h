#pragma once
// Clashes: names defined in more than one file. In the by-functions view such
// a name is a root whose children carry more than one record. For a command
// ("C:" name) that is a fault in the library: the CAD program runs whichever
// file was loaded last. Main thread only (they read the tree).

#include "tree/treenode.h"

#include <vector>

namespace kelmora {

enum class TClash { None, Name, Command };

// What kind of clash `node` stands for: None for a node that is no root, for a
// name defined in one file only (even twice there), and in the by-files view.
TClash ClashOf(const TTreeNode& node);

// The files that define the clashing name, in the order of the root's
// children, each record once.
std::vector<TFileRecord> ClashFiles(const TTreeNode& root);

// The next root after `from` in tree order that clashes, wrapping round to
// the first; null when none does. A null `from` starts at the first root.
TTreeNode* NextClash(const TTree& tree, const TTreeNode* from);

}  // namespace kelmora
