#pragma once
// Finding the node of a view's tree that stands for a definition: for
// go-to-definition, and for the selection that follows the caret when the
// selected node goes. Names are compared as the tree groups them
// (CompareTextCI). Main thread.

#include "source/filerecord.h"
#include "tree/treenode.h"

#include <string_view>

namespace kelmora {

// The first root, in tree order, whose text equals `name`; none when no root
// does. A sorted tree is searched by halves.
TTreeNode* FirstRootNamed(const TTree& tree, std::string_view name);

// The node of the definition of `name` in `record`'s file. By functions: the
// name's root when it stands for that file alone, else the root's child of
// that file. By files: the first child named `name` under the file's root.
// None when the tree shows no such definition.
TTreeNode* DefinitionNodeIn(const TTree& tree, bool byFunctions, std::string_view name,
                            const TFileRecord& record);

// The node go-to-definition selects for `name`. By functions: the name's
// root. By files: the definition in `preferred`'s file when it has one,
// else the first definition in tree order.
TTreeNode* DefinitionNode(const TTree& tree, bool byFunctions, std::string_view name,
                          const TFileRecord& preferred);

}  // namespace kelmora
