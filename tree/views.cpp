#include "tree/views.h"

#include "tree/liveupdate.h"

#include <utility>

namespace kelmora {

TViews::TViews() : FTree(nullptr), FTrees{std::make_unique<TTree>(), std::make_unique<TTree>()} {
  FTree = FTrees[0].get();
}

bool TViews::Switch(bool byFunctions, const std::function<bool()>& leave,
                    const std::function<void(TTree& shown)>& build) {
  if (byFunctions == FByFunctions)
    return false;
  if (FOtherView) {
    std::swap(FTree, FOtherView);
    FByFunctions = byFunctions;
    return true;
  }
  if (FTree->NodeCount() == 0) {
    FByFunctions = byFunctions;
    return true;
  }
  if (!leave())
    return false;
  TTree* const left = FTree;
  FTree = &NotShown();
  FTree->Clear();
  FByFunctions = byFunctions;
  try {
    build(*FTree);
  } catch (...) {
    FByFunctions = !byFunctions;
    FTree->Clear();
    FTree = left;
    throw;
  }
  FOtherView = left;
  return true;
}

std::unique_ptr<TTree> TViews::DropOtherView() {
  auto dropped = std::make_unique<TTree>();
  if (FOtherView)
    FOtherView->Swap(*dropped);
  FOtherView = nullptr;
  return dropped;
}

namespace {

// The saved tree is patched in a batch update: its widget, which is not
// shown, is told once that everything changed rather than of every node, and
// the roots that go leave in one pass. A switch shows it afresh anyway (see
// TForm1::FollowShownTree). Answers whether `patch` changed the tree.
bool PatchSaved(TTree* tree, const std::function<void(TTree&)>& patch) {
  if (!tree)
    return false;
  tree->BeginUpdate();
  bool changed = false;
  try {
    patch(*tree);
    changed = tree->BatchChanged();
  } catch (...) {
    tree->EndUpdate();
    throw;
  }
  tree->EndUpdate();
  return changed;
}

}  // namespace

bool TViews::PatchFile(const TFileRecord& record, const TNameList& before) {
  PatchFileNames(*FTree, FByFunctions, record, before);
  return PatchSaved(FOtherView, [&](TTree& saved) { PatchFileNames(saved, !FByFunctions, record, before); });
}

bool TViews::AddFile(const TFileRecord& record) {
  AddFileNodes(*FTree, FByFunctions, record);
  return PatchSaved(FOtherView, [&](TTree& saved) { AddFileNodes(saved, !FByFunctions, record); });
}

bool TViews::RemoveFile(const TFileRecord& record) {
  RemoveFileNodes(*FTree, FByFunctions, record);
  return PatchSaved(FOtherView, [&](TTree& saved) { RemoveFileNodes(saved, !FByFunctions, record); });
}

}  // namespace kelmora
