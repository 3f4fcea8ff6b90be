#pragma once
// Building the tree of one view from the file list.

#include "source/filelist.h"
#include "tree/treenode.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kelmora {

class TNameIndex;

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

// Does what FillViewTree does one record at a time, so that the tree can be
// filled while the list is (see FillFileList): removes every node when made,
// then adds the nodes of each record given, as FillViewTree would for the
// next entry of the list.
class TViewFiller {
 public:
  TViewFiller(TTree& tree, bool byFunctions, TProcessEvents processEvents = {});
  ~TViewFiller();
  TViewFiller(const TViewFiller&) = delete;
  TViewFiller& operator=(const TViewFiller&) = delete;

  // `hashes`, where given, hold the SortKeyHashCI of each of the record's
  // names; otherwise those the names keep are taken, or made.
  void Add(const TFileRecord& record, const uint32_t* hashes = nullptr);

 private:
  TTree& FTree;
  const bool FByFunctions;
  const TProcessEvents FProcessEvents;
  std::unique_ptr<TNameIndex> FIndex;  // by functions only
  int FSinceEvents = 0;
  // Whether the records so far came in the order of their file names under
  // the tree's sort, as a list sorted by path nearly always does: a file's
  // name then joins each name's children in its sorted place, last.
  bool FFilesInOrder = true;
  std::string FLastFileName;  // of the record before
};

}  // namespace kelmora
