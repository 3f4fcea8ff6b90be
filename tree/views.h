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
  TViews() : FTree(std::make_unique<TTree>()) {}

  // The tree that is shown; the same object for the views' whole life, so a
  // view widget's model can keep referring to it.
  std::unique_ptr<TTree> FTree;
  // The saved tree of the view that is not shown, or none.
  std::unique_ptr<TTree> FOtherView;
  // The view mode: by functions (true) or by files.
  bool FByFunctions = true;

  // Shows the view `byFunctions`: exchanges the shown tree with the saved one
  // when there is one; with an empty shown tree only changes the mode;
  // otherwise asks `leave` whether the shown tree may be left, keeps it as the
  // saved tree and lets `build` fill the shown tree for the new mode.
  // All or nothing: when `leave` answers false or fails, or `build` fails,
  // the mode, the shown tree and the saved one are as they were (a failure is
  // passed on). Answers whether the view changed.
  bool Switch(bool byFunctions, const std::function<bool()>& leave,
              const std::function<void(TTree& shown)>& build);
};

}  // namespace kelmora
