#include "tree/treenode.h"

#include "workers/parallel.h"
#include "platform/textcompare.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string_view>
#include <new>
#include <unordered_map>
#include <utility>

namespace kelmora {

const char TNodeText::kEmpty[sizeof(uint32_t)] = {};

namespace {
// Texts are kept in blocks of this size; a longer one gets a block of its own.
constexpr size_t kTextBlock = 64 * 1024;
}  // namespace

TNodeText TTextStore::Keep(std::string_view text) {
  if (text.size() > UINT32_MAX)
    throw std::length_error("a node's text is too long");
  const uint32_t size = uint32_t(text.size());
  const size_t footprint = Footprint(text.size());
  if (footprint > FFree) {
    const size_t blockSize = std::max(footprint, kTextBlock);
    FBlocks.push_back(std::make_unique_for_overwrite<char[]>(blockSize));
    FNext = FBlocks.back().get();
    FFree = blockSize;
  }
  char* kept = FNext;
  std::memcpy(kept, &size, sizeof size);
  if (size > 0)
    std::memcpy(kept + sizeof size, text.data(), size);
  FNext += footprint;
  FFree -= footprint;
  FBytes += footprint;
  return TNodeText(kept);
}

void TTextStore::Clear() {
  FBlocks.clear();
  FFree = 0;
  FNext = nullptr;
  FBytes = FDeadBytes = 0;
}

void TTextStore::Swap(TTextStore& other) noexcept {
  std::swap(FBlocks, other.FBlocks);
  std::swap(FFree, other.FFree);
  std::swap(FNext, other.FNext);
  std::swap(FBytes, other.FBytes);
  std::swap(FDeadBytes, other.FDeadBytes);
}

TNodeStore::~TNodeStore() { Clear(); }

void* TNodeStore::Take() {
  if (FFree)
    return std::exchange(FFree, FFree->Next);
  if (FUsedInLast == kNodesPerBlock) {
    FBlocks.push_back(::operator new(kNodesPerBlock * sizeof(TTreeNode), std::align_val_t(alignof(TTreeNode))));
    FUsedInLast = 0;
  }
  return static_cast<char*>(FBlocks.back()) + FUsedInLast++ * sizeof(TTreeNode);
}

void TNodeStore::Give(void* place) { FFree = new (place) TFree{FFree}; }

void TNodeStore::Clear() {
  for (void* block : FBlocks)
    ::operator delete(block, std::align_val_t(alignof(TTreeNode)));
  FBlocks.clear();
  FFree = nullptr;
  FUsedInLast = kNodesPerBlock;
}

void TNodeStore::Swap(TNodeStore& other) noexcept {
  std::swap(FBlocks, other.FBlocks);
  std::swap(FFree, other.FFree);
  std::swap(FUsedInLast, other.FUsedInLast);
}

TTree::TTree() = default;
TTree::~TTree() { DestroyChildren(FRoot); }

TTreeNode* TTree::NewNode(std::string_view text, TFileRecord record, TTreeNode* parent) {
  void* place = FNodes.Take();
  try {
    return new (place) TTreeNode(FTexts.Keep(text), std::move(record), parent);
  } catch (...) {
    FNodes.Give(place);
    throw;
  }
}

void TTree::DestroyChildren(TTreeNode& owner) {
  if (owner.FChildren)
    for (TTreeNode* child : *owner.FChildren)
      DestroyNode(child);
  owner.FChildren.reset();
  if (!FChildRowsFrom.empty())
    FChildRowsFrom.erase(&owner);
}

void TTree::DestroyNode(TTreeNode* node) {
  DestroyChildren(*node);
  FTexts.Dropped(node->Text);
  node->~TTreeNode();
  FNodes.Give(node);
}

void TTree::Changing() {
  if (FUpdateDepth > 0 && !FBatchChanged) {
    FBatchChanged = true;
    if (FObserver)
      FObserver->BatchBegun();
  }
}

TTreeNode* TTree::Insert(TTreeNode* parent, int row, std::string_view text, TFileRecord record) {
  return InsertKept(parent, row, FTexts.Keep(text), std::move(record));
}

TTreeNode* TTree::InsertKept(TTreeNode* parent, int row, TNodeText text, TFileRecord record) {
  Changing();
  TTreeNode* owner = Owner(parent);
  TTreeNode* added;
  try {
    if (!owner->FChildren)
      owner->FChildren = std::make_unique<std::vector<TTreeNode*>>();
    auto& children = *owner->FChildren;
    if (children.size() == children.capacity())  // so that the insertion below cannot fail
      children.reserve(std::max<size_t>(4, children.size() * 2));
    added = new (FNodes.Take()) TTreeNode(text, std::move(record), parent);
  } catch (...) {
    FTexts.Dropped(text);
    throw;
  }
  auto& children = *owner->FChildren;
  if (Telling())
    FObserver->BeforeInsert(parent, row);
  children.insert(children.begin() + row, added);
  added->FRow = row;
  if (!parent && LazyRootRows()) {
    // The root that stood at `row` now stands after it with its old row.
    if (size_t(row) + 1 < children.size()) {
      FRootRowsFrom = std::min(FRootRowsFrom, size_t(row));
      RootMoved(row, true);
    }
  } else if (!parent) {
    for (size_t i = size_t(row) + 1; i < children.size(); ++i)
      children[i]->FRow = int(i);
  } else if (size_t(row) + 1 < children.size() || !FChildRowsFrom.empty()) {
    // The node that stood at `row` now stands after it with its old row. A
    // node appended last has its row, and no other row changed: unless some
    // level has rows out of date, there is nothing to do.
    ChildRowsChanged(owner, size_t(row));
  }
  if (!parent)
    FRootHasChildren.insert(FRootHasChildren.begin() + row, char(0));
  else
    RootChildrenChanged(parent);
  if (parent && parent->Parent())
    FDeep = true;
  ++FNodeCount;
  if (Telling())
    FObserver->AfterInsert();
  return added;
}

TTreeNode* TTree::AddRoot(std::string_view text, TFileRecord record) {
  const bool sorted = FSorted;
  TTreeNode* added = Insert(nullptr, RootCount(), text, std::move(record));
  FSorted = sorted && RootCount() == 1;
  return added;
}

TTreeNode* TTree::AddChild(TTreeNode* parent, std::string_view text, TFileRecord record) {
  return Append(parent, FTexts.Keep(text), std::move(record), false);
}

TTreeNode* TTree::AddChildInOrder(TTreeNode* parent, std::string_view text, TFileRecord record) {
  return Append(parent, FTexts.Keep(text), std::move(record), true);
}

TTreeNode* TTree::AddChildSharingText(TTreeNode* parent, const TTreeNode& textOf, TFileRecord record,
                                      bool inOrder) {
  return Append(parent, FTexts.Share(textOf.Text), std::move(record), inOrder);
}

TTreeNode* TTree::Append(TTreeNode* parent, TNodeText text, TFileRecord record, bool inOrder) {
  const bool sorted = FSorted;
  TTreeNode* added = InsertKept(parent, parent->Count(), text, std::move(record));
  parent->FInOrder = parent->Count() == 1 || (inOrder && parent->FInOrder);
  FSorted = sorted && parent->FInOrder;
  return added;
}

TTreeNode* TTree::AddSorted(TTreeNode* parent, std::string_view text, TFileRecord record) {
  if (!FSorted)
    return parent ? AddChild(parent, text, std::move(record)) : AddRoot(text, std::move(record));
  // After the last sibling that does not sort after it, as a stable sort of
  // the siblings with the new node last would place it.
  const TTreeNode* owner = Owner(parent);
  int low = 0, high = owner->Count();
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (CompareStrCS(owner->Child(middle)->Text, text) <= 0)
      low = middle + 1;
    else
      high = middle;
  }
  return Insert(parent, low, text, std::move(record));
}

namespace {
int CountWithChildren(const TTreeNode& node) {
  int count = 1;
  for (int i = 0; i < node.Count(); ++i)
    count += CountWithChildren(*node.Child(i));
  return count;
}
}  // namespace

void TTree::SetText(TTreeNode* node, std::string_view text) {
  Changing();
  const TNodeText old = node->Text;
  node->Text = FTexts.Keep(text);
  FTexts.Dropped(old);
  FSorted = false;
  Owner(node->Parent())->FInOrder = false;
  if (Telling())
    FObserver->Changed(node);
}

void TTree::SetRecord(TTreeNode* node, TFileRecord record) {
  Changing();
  node->Record = std::move(record);
  if (Telling())
    FObserver->Changed(node);
}

void TTree::RootChildrenChanged(const TTreeNode* node) {
  if (node->Parent())
    return;
  // Inside a batch, a root whose row may be out of date gets its entry when
  // the rows are brought up to date; outside one a view may ask at once.
  if (FUpdateDepth > 0 && !RowKnown(node)) {
    FRootHasChildrenStale = true;
    return;
  }
  FRootHasChildren[size_t(RowOf(node))] = node->HasChildren();
}

bool TTree::RowKnown(const TTreeNode* node) const {
  const size_t row = size_t(node->FRow);
  return row < FRootRowsFrom || (row < size_t(RootCount()) && Root(int(row)) == node);
}

int TTree::FollowRootMoves(const TTreeNode* node) const {
  if (FRootMovesLost)
    return -1;
  // The root's row was right before the first move, or it came with one.
  const auto follow = [&](size_t from, int row) {
    for (size_t i = from; i < FRootMoves.size(); ++i) {
      const TRootMove& move = FRootMoves[i];
      if (move.Inserted ? row >= move.Row : row > move.Row)
        row += move.Inserted ? 1 : -1;
    }
    return row >= 0 && row < RootCount() && Root(row) == node ? row : -1;
  };
  if (const int row = follow(0, node->FRow); row >= 0)
    return row;
  for (size_t i = 0; i < FRootMoves.size(); ++i)
    if (FRootMoves[i].Inserted && FRootMoves[i].Row == node->FRow)
      if (const int row = follow(i + 1, node->FRow); row >= 0)
        return row;
  return -1;
}

int TTree::RowOf(const TTreeNode* node) const {
  if (const TTreeNode* parent = node->Parent()) {
    if (!FChildRowsFrom.empty())
      if (const auto it = FChildRowsFrom.find(parent);
          it != FChildRowsFrom.end() && size_t(node->FRow) >= it->second)
        const_cast<TTree*>(this)->FixChildRows(parent);
    return node->FRow;
  }
  if (RowKnown(node))
    return node->FRow;
  if (const int row = FollowRootMoves(node); row >= 0)
    return row;
  const_cast<TTree*>(this)->FixRootRows();
  return node->FRow;
}

int TTree::FindChildRow(const TTreeNode* node) const {
  const auto& children = *node->Parent()->FChildren;
  const size_t row = size_t(node->FRow);
  if (row < children.size() && children[row] == node)
    return int(row);
  // Out of date: the level's pointers lie together, its nodes do not.
  return int(std::find(children.begin(), children.end(), node) - children.begin());
}

void TTree::ChildRowsChanged(TTreeNode* owner, size_t from) {
  auto& children = *owner->FChildren;
  const auto known = FChildRowsFrom.find(owner);
  if (LazyRootRows() && children.size() >= kLeastLazyChildren) {
    if (known == FChildRowsFrom.end())
      FChildRowsFrom.emplace(owner, from);
    else
      known->second = std::min(known->second, from);
    return;
  }
  if (known != FChildRowsFrom.end()) {
    from = std::min(from, known->second);
    FChildRowsFrom.erase(known);
  }
  for (size_t i = from; i < children.size(); ++i)
    children[i]->FRow = int(i);
}

void TTree::FixChildRows(const TTreeNode* owner) {
  const auto known = FChildRowsFrom.find(owner);
  if (known == FChildRowsFrom.end())
    return;
  auto& children = *owner->FChildren;
  for (size_t i = known->second; i < children.size(); ++i)
    children[i]->FRow = int(i);
  FChildRowsFrom.erase(known);
}

void TTree::FixAllChildRows() {
  while (!FChildRowsFrom.empty())
    FixChildRows(FChildRowsFrom.begin()->first);
}

void TTree::RootMoved(int row, bool inserted) {
  if (FRootMoves.size() >= kMostRootMoves)
    FRootMovesLost = true;
  if (FRootMovesLost)
    FRootMoves.clear();
  else
    FRootMoves.push_back({row, inserted});
}

void TTree::RecountRootChildren() {
  FRootHasChildren.resize(size_t(RootCount()));
  for (int i = 0; i < RootCount(); ++i)
    FRootHasChildren[size_t(i)] = Root(i)->HasChildren();
  FRootRowsFrom = SIZE_MAX;
  FRootHasChildrenStale = false;
  FRootMoves.clear();
  FRootMovesLost = false;
}

void TTree::FixRootRows() {
  for (size_t row = FRootRowsFrom; row < size_t(RootCount()); ++row) {
    TTreeNode* const root = Root(int(row));
    root->FRow = int(row);
    FRootHasChildren[row] = root->HasChildren();
  }
  FRootRowsFrom = SIZE_MAX;
  FRootHasChildrenStale = false;
  FRootMoves.clear();
  FRootMovesLost = false;
}

void TTree::Delete(TTreeNode* node) {
  Changing();
  TTreeNode* const parent = node->Parent();
  TTreeNode* owner = Owner(parent);
  const int row = parent ? FindChildRow(node) : RowOf(node);
  if (Telling())
    FObserver->BeforeRemove(parent, row);
  FNodeCount -= CountWithChildren(*node);
  auto& children = *owner->FChildren;
  children.erase(children.begin() + row);
  if (!parent && LazyRootRows()) {
    FRootRowsFrom = std::min(FRootRowsFrom, size_t(row));
    RootMoved(row, false);
  } else if (!parent) {
    for (size_t i = size_t(row); i < children.size(); ++i)
      children[i]->FRow = int(i);
  } else {
    ChildRowsChanged(owner, size_t(row));
  }
  DestroyNode(node);
  if (!parent)
    FRootHasChildren.erase(FRootHasChildren.begin() + row);
  else
    RootChildrenChanged(parent);
  PackTexts();
  if (Telling())
    FObserver->AfterRemove();
}

void TTree::DeleteRoots(std::vector<TTreeNode*> roots) {
  std::vector<std::pair<int, TTreeNode*>> rows;
  rows.reserve(roots.size());
  for (TTreeNode* root : roots)
    rows.emplace_back(RowOf(root), root);
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  roots.clear();
  for (const auto& entry : rows)
    roots.push_back(entry.second);
  if (roots.empty())
    return;
  if (Telling()) {
    // The rows before each one deleted stay right for the view meanwhile.
    for (TTreeNode* root : roots)
      Delete(root);
    return;
  }
  // Inside a batch update: the roots that stay move up in one pass, and their
  // rows are brought up to date when the batch ends.
  Changing();
  auto& children = *FRoot.FChildren;
  const size_t first = size_t(rows.back().first);
  size_t kept = first;
  for (size_t row = first; row < children.size(); ++row) {
    TTreeNode* const node = children[row];
    if (!roots.empty() && roots.back() == node) {
      roots.pop_back();
      FNodeCount -= CountWithChildren(*node);
      DestroyNode(node);
      continue;
    }
    FRootHasChildren[kept] = FRootHasChildren[row];
    children[kept++] = node;
  }
  children.resize(kept);
  FRootHasChildren.resize(kept);
  FRootRowsFrom = std::min(FRootRowsFrom, first);
  FRootMovesLost = true;
  if (!LazyRootRows())
    FixRootRows();
  PackTexts();
}

void TTree::PackTexts() {
  // Live updates delete and add a file's nodes again and again: without this
  // the texts of a long session would only grow.
  constexpr size_t kLeastWaste = 1 << 20;
  if (FTexts.DeadBytes() < kLeastWaste || FTexts.DeadBytes() < FTexts.LiveBytes())
    return;
  TTextStore packed;
  // File names that several nodes share stay shared.
  std::unordered_map<const char*, TNodeText> sharedNames;
  const std::function<void(TTreeNode&)> pack = [&](TTreeNode& owner) {
    for (int i = 0; i < owner.Count(); ++i) {
      TTreeNode& child = *owner.Child(i);
      if (child.IsFileName) {
        const auto [it, added] = sharedNames.try_emplace(child.Text.View().data());
        if (added)
          it->second = packed.Keep(child.Text);
        child.Text = added ? it->second : packed.Share(it->second);
      } else {
        child.Text = packed.Keep(child.Text);
      }
      pack(child);
    }
  };
  pack(FRoot);
  FTexts.Swap(packed);
}

void TTree::Clear() {
  Changing();
  if (Telling())
    FObserver->BeforeReset();
  DestroyChildren(FRoot);
  FNodes.Clear();
  FTexts.Clear();
  FRootHasChildren.clear();
  FRootRowsFrom = SIZE_MAX;
  FRootHasChildrenStale = false;
  FRootMoves.clear();
  FRootMovesLost = false;
  FChildRowsFrom.clear();
  FNodeCount = 0;
  FSorted = true;
  FDeep = false;
  if (Telling())
    FObserver->AfterReset();
}

namespace {

// The roots are split into parts of at least this many, whose keys are made
// and which are sorted each on a core of its own; then into runs of as many,
// the levels below which are sorted each on a core of its own.
constexpr size_t kLeastPart = 2048;

// A row of a level as its part and its place in that part, so that its key is
// found in the part's keys without a table of all of them.
constexpr unsigned kPartShift = 29;
constexpr uint32_t kPlaceMask = (uint32_t(1) << kPartShift) - 1;
static_assert(kMostParts <= (size_t(1) << (32 - kPartShift)));

// Puts `items` into the order `from` gives (from[i]: the row whose item goes
// to row i), following each cycle of the permutation rather than copying the
// items. Leaves `from` holding every row's own number.
void Permute(std::vector<TTreeNode*>& items, std::vector<uint32_t>& from) {
  for (uint32_t start = 0; start < from.size(); ++start) {
    if (from[start] == start)
      continue;
    TTreeNode* const first = items[start];
    uint32_t at = start;
    while (from[at] != start) {
      const uint32_t next = from[at];
      items[at] = items[next];
      from[at] = at;
      at = next;
    }
    items[at] = first;
    from[at] = at;
  }
}

}  // namespace

void TTree::SortAll() {
  if (FSorted)
    return;
  Changing();
  FSorted = true;
  if (Telling())
    FObserver->BeforeReorder();
  // The levels below the roots are small and many: each part of the roots
  // sorts the levels below them one after another, in memory of its own kept
  // from level to level.
  struct TScratch {
    // File names recur (a file stands under each name it defines): their
    // keys are made once. The texts stay where they are while nodes move.
    std::unordered_map<std::string_view, TSortKey> FileKeys;
    TNameList Keys;
    std::vector<uint32_t> Order;
    std::string Key;
  };
  const auto sortLevel = [](std::vector<TTreeNode*>& children, TScratch& s) {
    const size_t count = children.size();
    if (count < 2)
      return;
    s.Keys.clear();
    for (const TTreeNode* child : children) {
      if (child->IsFileName) {
        auto [it, added] = s.FileKeys.try_emplace(child->Text);
        if (added)
          it->second = SortKeyCS(child->Text);
        s.Keys.push_back(it->second);
      } else {
        s.Key.clear();
        AppendSortKeyCS(s.Key, child->Text);
        s.Keys.push_back(s.Key);
      }
    }
    s.Order.resize(count);
    std::iota(s.Order.begin(), s.Order.end(), 0u);
    const auto before = [&](uint32_t a, uint32_t b) { return s.Keys[a] < s.Keys[b]; };
    constexpr size_t kInsertionMost = 16;  // std::stable_sort would take a buffer first
    if (count <= kInsertionMost) {
      for (size_t i = 1; i < count; ++i) {
        const uint32_t row = s.Order[i];
        size_t at = i;
        for (; at > 0 && before(row, s.Order[at - 1]); --at)
          s.Order[at] = s.Order[at - 1];
        s.Order[at] = row;
      }
    } else {
      std::stable_sort(s.Order.begin(), s.Order.end(), before);
    }
    Permute(children, s.Order);
  };
  // A level whose children came in order is left as it is, and below the
  // roots' children there is nothing to look at unless a node there has had
  // children: what is below a root is often far from it in memory.
  std::function<void(TTreeNode&, TScratch&)> sortBelow = [&](TTreeNode& owner, TScratch& s) {
    if (!owner.FChildren)
      return;
    auto& children = *owner.FChildren;
    if (!owner.FInOrder) {
      sortLevel(children, s);
      for (size_t i = 0; i < children.size(); ++i)
        children[i]->FRow = int(i);
      owner.FInOrder = true;
    }
    if (FDeep)
      for (TTreeNode* child : children)
        sortBelow(*child, s);
  };

  TScratch scratch[kMostParts];

  // Each part's keys of the roots, packed as a file's names are, and the rows
  // in their order.
  TNameList partKeys[kMostParts];
  std::vector<uint32_t> order;
  const auto key = [&](uint32_t entry) { return partKeys[entry >> kPartShift][entry & kPlaceMask]; };
  const auto less = [&](uint32_t a, uint32_t b) { return key(a) < key(b); };
  // Sorts the roots as std::stable_sort would: each part is keyed and sorted
  // on a core of its own, and the sorted parts are merged. The levels below
  // each root are sorted in the same pass, while the root is at hand and the
  // roots are still in the order they were made (and lie in memory).
  const auto sortRoots = [&](std::vector<TTreeNode*>& children) {
    const size_t count = children.size();
    if (count > kPlaceMask)
      throw std::length_error("too many nodes on one level of the tree");
    order.resize(count);
    const size_t parts = ForEachPart(count, kLeastPart, [&](size_t part, size_t begin, size_t end) {
      TNameList& mine = partKeys[part];
      mine.clear();
      std::string key;  // the part's own; no thread_local (see SortKeyHashCI)
      for (size_t i = begin; i < end; ++i) {
        order[i] = uint32_t(part << kPartShift | (i - begin));
        key.clear();
        AppendSortKeyCS(key, children[i]->Text);
        mine.push_back(key);
        sortBelow(*children[i], scratch[part]);
      }
      std::stable_sort(order.begin() + std::ptrdiff_t(begin), order.begin() + std::ptrdiff_t(end), less);
    });
    const auto at = [&](size_t part) { return order.begin() + std::ptrdiff_t(PartBegin(count, parts, part)); };
    for (size_t width = 1; width < parts; width *= 2)
      for (size_t i = 0; i + width < parts; i += 2 * width)
        std::inplace_merge(at(i), at(i + width), at(std::min(i + 2 * width, parts)), less);
    for (uint32_t& entry : order)
      entry = uint32_t(PartBegin(count, parts, entry >> kPartShift)) + (entry & kPlaceMask);
    Permute(children, order);
  };

  if (FRoot.FChildren) {
    auto& roots = *FRoot.FChildren;
    if (roots.size() > 1) {
      sortRoots(roots);
    } else {
      for (TTreeNode* root : roots)
        sortBelow(*root, scratch[0]);
    }
    for (size_t i = 0; i < roots.size(); ++i)
      roots[i]->FRow = int(i);
  }
  RecountRootChildren();
  if (Telling())
    FObserver->AfterReorder();
}

std::unique_ptr<TTree> TTree::Copy() const {
  auto copy = std::make_unique<TTree>();
  std::function<void(const TTreeNode&, TTreeNode&)> copyChildren = [&](const TTreeNode& from,
                                                                       TTreeNode& to) {
    if (!from.HasChildren())
      return;
    to.FChildren = std::make_unique<std::vector<TTreeNode*>>();
    to.FChildren->reserve(from.FChildren->size());
    for (const TTreeNode* child : *from.FChildren) {
      TTreeNode* node = copy->NewNode(child->Text, child->Record, &to == &copy->FRoot ? nullptr : &to);
      node->FRow = int(to.FChildren->size());
      to.FChildren->push_back(node);
      node->FInOrder = child->FInOrder;
      node->IsFileName = child->IsFileName;
      copyChildren(*child, *node);
    }
  };
  copyChildren(FRoot, copy->FRoot);
  copy->RecountRootChildren();
  copy->FNodeCount = FNodeCount;
  copy->FSorted = FSorted;
  copy->FDeep = FDeep;
  return copy;
}

void TTree::Swap(TTree& other) {
  Changing();
  other.Changing();
  if (Telling())
    FObserver->BeforeReset();
  if (other.Telling())
    other.FObserver->BeforeReset();
  std::swap(FRoot.FChildren, other.FRoot.FChildren);
  FNodes.Swap(other.FNodes);
  FTexts.Swap(other.FTexts);
  std::swap(FRootHasChildren, other.FRootHasChildren);
  std::swap(FRootRowsFrom, other.FRootRowsFrom);
  std::swap(FRootHasChildrenStale, other.FRootHasChildrenStale);
  std::swap(FRootMoves, other.FRootMoves);
  std::swap(FRootMovesLost, other.FRootMovesLost);
  std::swap(FChildRowsFrom, other.FChildRowsFrom);
  std::swap(FNodeCount, other.FNodeCount);
  std::swap(FSorted, other.FSorted);
  std::swap(FDeep, other.FDeep);
  if (Telling())
    FObserver->AfterReset();
  if (other.Telling())
    other.FObserver->AfterReset();
}

void TTree::BeginUpdate() { ++FUpdateDepth; }

void TTree::EndUpdate() {
  if (FUpdateDepth == 0 || --FUpdateDepth > 0)
    return;
  if (FRootRowsFrom != SIZE_MAX && (!LazyRootRows() || FRootHasChildrenStale))
    FixRootRows();
  if (!LazyRootRows())
    FixAllChildRows();
  if (!FBatchChanged)
    return;
  FBatchChanged = false;
  if (FObserver)
    FObserver->BatchEnded();
}

std::string RecordFileName(const TFileRecord& record) {
  if (!record)
    return {};
  return record->RelativeName.empty() ? ExtractFileName(record->FileName) : record->RelativeName;
}

}  // namespace kelmora
