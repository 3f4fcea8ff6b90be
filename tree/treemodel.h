#pragma once
// The item model through which a tree view shows a TTree. Single changes of
// the tree reach the view as row insertions and removals. Once a batch update
// changes the tree the view is shown an empty tree, so it never holds on to
// nodes that are being replaced, and it gets the whole tree back when the
// batch ends; a batch that changes nothing leaves the view as it was.
// Main thread only.

#include "tree/treenode.h"

#include <QAbstractItemModel>
#include <QMetaType>

namespace kelmora {

// A node's text as the view shows it: a file name decoded as the file system
// names it, a function name from the 8-bit code page.
QString NodeText(const TTreeNode& node);

// The role under which a node's record is given.
constexpr int kRecordRole = Qt::UserRole + 1;

class TTreeModel : public QAbstractItemModel, private TTree::TObserver {
 public:
  explicit TTreeModel(TTree& tree, QObject* parent = nullptr);
  ~TTreeModel() override;

  TTreeNode* Node(const QModelIndex& index) const;
  // True while nodes come, go or move: a move of the selection then is the
  // view following the change, not a user's choice.
  bool Restructuring() const { return FRestructuring > 0; }
  QModelIndex IndexOf(const TTreeNode* node) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void BeforeInsert(TTreeNode* parent, int row) override;
  void AfterInsert() override;
  void BeforeRemove(TTreeNode* parent, int row) override;
  void AfterRemove() override;
  void BeforeReset() override;
  void AfterReset() override;
  void Changed(TTreeNode* node) override;
  void BeforeReorder() override;
  void AfterReorder() override;
  void BatchBegun() override;
  void BatchEnded() override;

  void TellParentChanged();

  TTree& FTree;
  TTreeNode* FChangedParent = nullptr;  // of the row being inserted or removed
  bool FHidden = false;
  int FRestructuring = 0;
  QModelIndexList FReordered;  // persistent indexes held across a reorder
};

}  // namespace kelmora

Q_DECLARE_METATYPE(kelmora::TFileRecord)
