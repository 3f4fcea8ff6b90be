#include "tree/definitionnode.h"

#include "tree/buildtree.h"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

// A library where "draw" is defined in two files (once in different case),
// "Line" in one, and many other names sort around them.
struct Library {
  TFileList List;
  TFileRecord A, B, C;
  Library() {
    TNameList a = {"draw", "Line"}, b = {"DRAW"}, c = {"other"};
    for (int i = 0; i < 300; ++i) {
      a.push_back("a" + std::to_string(i));
      c.push_back("z" + std::to_string(i));
    }
    List.AddScannedFile("/d/a.lsp", {true, 0, a, std::nullopt});
    List.AddScannedFile("/d/b.lsp", {true, 0, b, std::nullopt});
    List.AddScannedFile("/d/c.lsp", {true, 0, c, std::nullopt});
    A = List.Entries()[0].Record;
    B = List.Entries()[1].Record;
    C = List.Entries()[2].Record;
  }
  void View(TTree& tree, bool byFunctions, bool sorted) const {
    FillViewTree(tree, List, byFunctions);
    if (sorted)
      tree.SortAll();
  }
};

// Where a node stands: its text and its file's record.
std::string Where(const TTreeNode* node, const Library& l) {
  if (!node)
    return "none";
  const std::string file = node->Record == l.A ? "a" : node->Record == l.B ? "b" : node->Record == l.C ? "c" : "-";
  return node->Text.str() + (node->Parent() ? " under " + node->Parent()->Text.str() : std::string(" root")) +
         " of " + file;
}

TEST(DefinitionNode, IsFoundInEitherViewSortedOrNot) {
  const Library l;
  for (const bool sorted : {true, false}) {
    SCOPED_TRACE(sorted ? "sorted" : "as built");
    TTree functions, files;
    l.View(functions, true, sorted);
    l.View(files, false, sorted);
    // By functions: the name's root, whatever its case; a definition in a
    // file is the root's child when several files define the name.
    EXPECT_EQ(Where(DefinitionNode(functions, true, "Draw", l.B), l), "draw root of -");
    EXPECT_EQ(Where(DefinitionNodeIn(functions, true, "draw", l.B), l), "b.lsp under draw of b");
    EXPECT_EQ(Where(DefinitionNodeIn(functions, true, "line", l.A), l), "Line root of a");
    EXPECT_EQ(Where(DefinitionNodeIn(functions, true, "line", l.B), l), "none");
    EXPECT_EQ(Where(DefinitionNode(functions, true, "z299", nullptr), l), "z299 root of c");
    EXPECT_EQ(Where(DefinitionNode(functions, true, "nowhere", nullptr), l), "none");
    // By files: the definition in the preferred file, else the first.
    EXPECT_EQ(Where(DefinitionNode(files, false, "draw", l.B), l), "DRAW under b.lsp of b");
    EXPECT_EQ(Where(DefinitionNode(files, false, "draw", l.C), l), "draw under a.lsp of a");
    EXPECT_EQ(Where(DefinitionNodeIn(files, false, "LINE", l.A), l), "Line under a.lsp of a");
    EXPECT_EQ(Where(DefinitionNodeIn(files, false, "other", l.A), l), "none");
  }
}

}  // namespace
}  // namespace kelmora
