#include "window/treeselection.h"

namespace kelmora {

TGuardedSelectionModel::TGuardedSelectionModel(TTreeModel* model, TChanging changing,
                                               QObject* parent)
    : QItemSelectionModel(model, parent), FModel(model), FChanging(std::move(changing)) {}

bool TGuardedSelectionModel::Allowed(const QModelIndex& to) {
  if (!to.isValid() || to == currentIndex() || FModel->Restructuring())
    return true;
  if (FAsking || (FRefused.isValid() && to == FRefused))
    return false;
  FAsking = true;
  bool allowed = true;
  try {
    allowed = FChanging(to);
  } catch (...) {
    allowed = false;
  }
  FAsking = false;
  if (!allowed) {
    // The same user action may try again at once (a click moves the current
    // node, then selects it); the answer holds until that action is over.
    FRefused = to;
    QMetaObject::invokeMethod(this, [this] { FRefused = QPersistentModelIndex(); },
                              Qt::QueuedConnection);
  }
  return allowed;
}

void TGuardedSelectionModel::setCurrentIndex(const QModelIndex& index,
                                             QItemSelectionModel::SelectionFlags command) {
  if (Allowed(index))
    QItemSelectionModel::setCurrentIndex(index, command);
}

void TGuardedSelectionModel::select(const QModelIndex& index,
                                    QItemSelectionModel::SelectionFlags command) {
  select(QItemSelection(index, index), command);
}

void TGuardedSelectionModel::select(const QItemSelection& selection,
                                    QItemSelectionModel::SelectionFlags command) {
  // Selecting another node than the current one is a move of the selection too.
  for (const QModelIndex& index : selection.indexes())
    if (index != currentIndex() && !Allowed(index))
      return;
  QItemSelectionModel::select(selection, command);
}

}  // namespace kelmora
