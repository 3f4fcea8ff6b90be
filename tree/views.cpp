#include "tree/views.h"

namespace kelmora {

bool TViews::Switch(bool byFunctions, const std::function<bool()>& leave,
                    const std::function<void(TTree& shown)>& build) {
  if (byFunctions == FByFunctions)
    return false;
  if (FOtherView) {
    FTree->Swap(*FOtherView);
    FByFunctions = byFunctions;
    return true;
  }
  if (FTree->NodeCount() == 0) {
    FByFunctions = byFunctions;
    return true;
  }
  if (!leave())
    return false;
  auto saved = std::make_unique<TTree>();
  FTree->Swap(*saved);
  FByFunctions = byFunctions;
  try {
    build(*FTree);
  } catch (...) {
    FByFunctions = !byFunctions;
    FTree->Clear();
    FTree->Swap(*saved);
    throw;
  }
  FOtherView = std::move(saved);
  return true;
}

}  // namespace kelmora
