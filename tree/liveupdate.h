#pragma once
// Patching a view's tree when one file's names change, one name at a time,
// and when a file joins or leaves the list, so that the tree keeps the shapes
// of its view without a rebuild. Main thread.

#include "source/filerecord.h"
#include "tree/treenode.h"

namespace kelmora {

// The definitions that disappeared from and appeared in a file: `Gone` in
// case-insensitive order, `Added` in file order. A name whose spelling changed
// only in letter case counts as unchanged.
struct TNameChanges {
  TNameList Gone;
  TNameList Added;
};
TNameChanges CompareNames(const TNameList& before, const TNameList& after);

// After `record` was re-read: removes what disappeared (in case-insensitive
// order), adds what is new (in file order), and sorts the tree when anything
// was added. `before` are the record's names before the re-read.
void PatchFileNames(TTree& tree, bool byFunctions, const TFileRecord& record,
                    const TNameList& before);

// Makes the tree show that `record` defines `name`.
void AddFunctionNode(TTree& tree, bool byFunctions, std::string_view name,
                     const TFileRecord& record);

// Makes the tree stop showing one definition of `name` in `record`.
void RemoveFunctionNode(TTree& tree, bool byFunctions, std::string_view name,
                        const TFileRecord& record);

// A file that joined the list: adds its nodes as building the view would
// (every definition: a name the file defines twice gets two children by
// functions, and two by files), each where the tree's sort puts it. An
// existing root keeps its spelling.
void AddFileNodes(TTree& tree, bool byFunctions, const TFileRecord& record);

// A file that left the list: removes what the tree shows of it. By files its
// root goes; by functions one definition of each of the record's names.
void RemoveFileNodes(TTree& tree, bool byFunctions, const TFileRecord& record);

}  // namespace kelmora
