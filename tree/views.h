#pragma once
// The window's two views of the file list: the tree that is shown, the saved
// tree of the other view and the view mode. They change together or not at
// all, so the mode always names the view whose rules the shown tree follows.
// Main thread only.

#include "tree/treenode.h"

#include <functional>
#include <memory>

namespace kelmora {

class TViews {
 public:
  TViews();

  // The two trees of the views: each is one object for the views' whole life,
  // so that a view widget's model keeps referring to its own. A switch
  // exchanges which of them is shown; no node moves.
  TTree& Tree(int i) const { return *FTrees[i]; }

  // The tree that is shown: one of the two.
  TTree* FTree;
  // The saved tree of the view that is not shown (the other one of the two),
  // or null.
  TTree* FOtherView = nullptr;
  // The view mode: by functions (true) or by files.
  bool FByFunctions = true;

  // Shows the view `byFunctions`: exchanges the shown tree with the saved one
  // when there is one; with an empty shown tree only changes the mode;
  // otherwise asks `leave` whether the shown tree may be left, keeps it as the
  // saved tree and lets `build` fill the other tree, which is then shown, for
  // the new mode. All or nothing: when `leave` answers false or fails, or
  // `build` fails, the mode, the shown tree and the saved one are as they were
  // (a failure is passed on). Answers whether the view changed.
  bool Switch(bool byFunctions, const std::function<bool()>& leave,
              const std::function<void(TTree& shown)>& build);

  // Lets go of the saved tree: its nodes move to the tree returned (empty
  // when there was none), which may be released on any thread.
  std::unique_ptr<TTree> DropOtherView();

  // A file of the list changed, or joined the list, or left it: the shown
  // tree and the saved one follow, each by the rules of its own view, so that
  // a later switch shows the files as they are. For a change, `before` are
  // the record's names before it was read again. Each answers whether the
  // saved tree changed.
  bool PatchFile(const TFileRecord& record, const TNameList& before);
  bool AddFile(const TFileRecord& record);
  bool RemoveFile(const TFileRecord& record);

 private:
  TTree& NotShown() const { return FTree == FTrees[0].get() ? *FTrees[1] : *FTrees[0]; }
  std::unique_ptr<TTree> FTrees[2];
};

}  // namespace kelmora
