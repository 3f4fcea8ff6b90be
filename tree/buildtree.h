#pragma once
// Building the tree of one view from the file list.

#include "source/filelist.h"
#include "tree/treenode.h"

namespace kelmora {

// Removes every node, then adds the nodes of the view, in list order:
//  - by functions: one root per function name (names compared ignoring case;
//    the spelling met first is the root's text). A name defined once gives a
//    root carrying that record; a name defined more often gives a root without
//    a record and one child per definition, titled with the file name and
//    carrying the file's record.
//  - by files: one root per record, titled with the file name, with one child
//    per definition; every node carries the file's record.
// Does not sort. Calls processEvents now and then. Main thread.
void FillViewTree(TTree& tree, const TFileList& list, bool byFunctions,
                  const TProcessEvents& processEvents = {});

}  // namespace kelmora
