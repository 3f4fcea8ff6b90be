#pragma once
// The tree view's selection model. Every move of the current node, from a
// click, the keyboard or code, first asks `changing`, which may refuse it.
// A move that only follows nodes coming or going is not asked about.

#include "tree/treemodel.h"

#include <QItemSelectionModel>
#include <functional>

namespace kelmora {

class TGuardedSelectionModel : public QItemSelectionModel {
 public:
  using TChanging = std::function<bool(const QModelIndex& to)>;
  TGuardedSelectionModel(TTreeModel* model, TChanging changing, QObject* parent);

  void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
  void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
  void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;

 private:
  bool Allowed(const QModelIndex& to);
  TTreeModel* FModel;
  TChanging FChanging;
  QPersistentModelIndex FRefused;  // refused just now: its selection is refused without asking
  bool FAsking = false;
};

}  // namespace kelmora
