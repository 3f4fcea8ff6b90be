#include "tree/views.h"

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

}  // namespace kelmora
