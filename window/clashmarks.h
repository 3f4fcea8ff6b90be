#pragma once
// The tree's model as the window shows it: a root in the by-functions view
// that stands for a name defined in more than one file is marked with an icon
// (a warning for a command, whose clash is a fault in the library, shown in
// bold too) and a tooltip naming the files. The marks are worked out whenever
// the view asks, so they follow every live change. Main thread only.

#include "tree/treemodel.h"

namespace kelmora {

class TMarkedTreeModel : public TTreeModel {
 public:
  using TTreeModel::TTreeModel;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

}  // namespace kelmora
