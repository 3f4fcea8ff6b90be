#include "tree/treemodel.h"

#include "platform/paths.h"
#include "source/encoding.h"

#include <utility>

namespace kelmora {

QString NodeText(const TTreeNode& node) {
  return node.IsFileName ? PathToQString(node.Text.str()) : NameToQString(node.Text);
}

TTreeModel::TTreeModel(TTree& tree, QObject* parent) : QAbstractItemModel(parent), FTree(tree) {
  FHidden = FTree.BatchChanged();
  FTree.SetObserver(this);
}

TTreeModel::~TTreeModel() { FTree.SetObserver(nullptr); }

namespace {

// An index's id is its node's address, with the lowest bit (always clear in
// an address) set for a root: whether a root has children is then known
// without a look at the node.
constexpr quintptr kRootBit = 1;

bool IsRootIndex(const QModelIndex& index) { return (index.internalId() & kRootBit) != 0; }

// The node of an index of this model. A view asks for every root's index
// and flags whenever it lays out its rows again: this stays inline.
inline TTreeNode* NodeAt(const QModelIndex& index) {
  return index.isValid() ? reinterpret_cast<TTreeNode*>(index.internalId() & ~kRootBit) : nullptr;
}

}  // namespace

TTreeNode* TTreeModel::Node(const QModelIndex& index) const { return NodeAt(index); }

QModelIndex TTreeModel::IndexOf(const TTreeNode* node) const {
  if (!node || FHidden)
    return {};
  return createIndex(FTree.RowOf(node), 0,
                     reinterpret_cast<quintptr>(node) | (node->Parent() ? 0 : kRootBit));
}

QModelIndex TTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (FHidden || column != 0 || row < 0)
    return {};
  if (const TTreeNode* owner = NodeAt(parent))
    return row < owner->Count() ? createIndex(row, 0, reinterpret_cast<quintptr>(owner->Child(row)))
                                : QModelIndex();
  return row < FTree.RootCount() ? createIndex(row, 0, reinterpret_cast<quintptr>(FTree.Root(row)) | kRootBit)
                                 : QModelIndex();
}

QModelIndex TTreeModel::parent(const QModelIndex& index) const {
  const TTreeNode* node = Node(index);
  return node ? IndexOf(node->Parent()) : QModelIndex();
}

int TTreeModel::rowCount(const QModelIndex& parent) const {
  if (FHidden || parent.column() > 0)
    return 0;
  const TTreeNode* owner = NodeAt(parent);
  return owner ? owner->Count() : FTree.RootCount();
}

int TTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool TTreeModel::hasChildren(const QModelIndex& parent) const {
  if (IsRootIndex(parent) && parent.column() == 0 && !FHidden && parent.row() < FTree.RootCount())
    return FTree.RootHasChildren(parent.row());
  return rowCount(parent) > 0;
}

QVariant TTreeModel::data(const QModelIndex& index, int role) const {
  const TTreeNode* node = Node(index);
  if (!node)
    return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole)
    return NodeText(*node);
  if (role == kRecordRole)
    return QVariant::fromValue(node->Record);
  return {};
}

bool TTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  TTreeNode* node = Node(index);
  if (!node || role != Qt::EditRole)
    return false;
  // An edited text lives in the tree only; files and records stay as they are.
  FTree.SetText(node, node->IsFileName ? QStringToPath(value.toString()) : QStringToName(value.toString()));
  return true;
}

// A node without children says so: a view that lays out half a million roots
// then asks nothing more of them (whether they are expanded, what they hold).
// The flag goes as soon as a child comes.
Qt::ItemFlags TTreeModel::flags(const QModelIndex& index) const {
  const TTreeNode* node = NodeAt(index);
  if (!node)
    return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
  // What hasChildren says, without its call: a root's answer is kept by row.
  if (FHidden)
    return flags;
  const bool root = IsRootIndex(index) && index.column() == 0 && index.row() < FTree.RootCount();
  if (root ? !FTree.RootHasChildren(index.row()) : index.column() > 0 || node->Count() == 0)
    flags |= Qt::ItemNeverHasChildren;
  return flags;
}

// What a node shows may depend on its children (a clash mark): the parent is
// told as changed after a child comes or goes.
void TTreeModel::BeforeInsert(TTreeNode* parent, int row) {
  ++FRestructuring;
  FChangedParent = parent;
  beginInsertRows(IndexOf(parent), row, row);
}
void TTreeModel::AfterInsert() {
  endInsertRows();
  --FRestructuring;
  TellParentChanged();
}
void TTreeModel::BeforeRemove(TTreeNode* parent, int row) {
  ++FRestructuring;
  FChangedParent = parent;
  beginRemoveRows(IndexOf(parent), row, row);
}
void TTreeModel::AfterRemove() {
  endRemoveRows();
  --FRestructuring;
  TellParentChanged();
}
void TTreeModel::TellParentChanged() {
  if (TTreeNode* parent = std::exchange(FChangedParent, nullptr)) {
    const QModelIndex index = IndexOf(parent);
    emit dataChanged(index, index);
  }
}
void TTreeModel::BeforeReset() {
  ++FRestructuring;
  beginResetModel();
}
void TTreeModel::AfterReset() {
  endResetModel();
  --FRestructuring;
}

void TTreeModel::Changed(TTreeNode* node) {
  const QModelIndex index = IndexOf(node);
  emit dataChanged(index, index);
}

// A sort keeps every node, so views keep their selection and expansion: the
// persistent indexes follow their nodes to the new rows.
void TTreeModel::BeforeReorder() {
  ++FRestructuring;
  emit layoutAboutToBeChanged();
  FReordered = persistentIndexList();
}

void TTreeModel::AfterReorder() {
  QModelIndexList moved;
  moved.reserve(FReordered.size());
  for (const QModelIndex& index : FReordered)
    moved.append(IndexOf(Node(index)));
  changePersistentIndexList(FReordered, moved);
  FReordered.clear();
  emit layoutChanged();
  --FRestructuring;
}

void TTreeModel::BatchBegun() {
  BeforeReset();
  FHidden = true;
  AfterReset();
}

void TTreeModel::BatchEnded() {
  BeforeReset();
  FHidden = false;
  AfterReset();
}

}  // namespace kelmora
