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

void TViews::PatchFile(const TFileRecord& record, const TNameList& before) {
  PatchFileNames(*FTree, FByFunctions, record, before);
  if (FOtherView)
    PatchFileNames(*FOtherView, !FByFunctions, record, before);
}

void TViews::AddFile(const TFileRecord& record) {
  AddFileNodes(*FTree, FByFunctions, record);
  if (FOtherView)
    AddFileNodes(*FOtherView, !FByFunctions, record);
}

void TViews::RemoveFile(const TFileRecord& record) {
  RemoveFileNodes(*FTree, FByFunctions, record);
  if (FOtherView)
    RemoveFileNodes(*FOtherView, !FByFunctions, record);
}

}  // namespace kelmora
