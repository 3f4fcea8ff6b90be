#pragma once
// A tree as one line of text, for comparing shapes in tests:
// "root[file]{child[file],...}" per root, roots joined by " ", where [file] is
// the file name of the record a node carries (empty when it carries none).

#include "tree/treenode.h"

#include <string>

namespace kelmora::testing {

inline std::string ShowNode(const TTreeNode& node) {
  std::string out = node.Text.str() + "[" + RecordFileName(node.Record) + "]";
  if (node.HasChildren()) {
    out += "{";
    for (int i = 0; i < node.Count(); ++i) {
      out += i ? "," : "";
      out += ShowNode(*node.Child(i));
    }
    out += "}";
  }
  return out;
}

inline std::string ShowTreeText(const TTree& tree) {
  std::string out;
  for (int i = 0; i < tree.RootCount(); ++i) {
    out += i ? " " : "";
    out += ShowNode(*tree.Root(i));
  }
  return out;
}

}  // namespace kelmora::testing
