#include "tree/treenode.h"

#include "workers/parallel.h"
#include "platform/textcompare.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace kelmora {

TTree::TTree() = default;
TTree::~TTree() = default;

void TTree::Changing() {
  if (FUpdateDepth > 0 && !FBatchChanged) {
    FBatchChanged = true;
    if (FObserver)
      FObserver->BatchBegun();
  }
}

TTreeNode* TTree::Insert(TTreeNode* parent, int row, std::string text, TFileRecord record) {
  Changing();
  TTreeNode* owner = Owner(parent);
  if (Telling())
    FObserver->BeforeInsert(parent, row);
  auto node = std::make_unique<TTreeNode>(std::move(text), std::move(record), parent);
  TTreeNode* added = node.get();
  owner->FChildren.insert(owner->FChildren.begin() + row, std::move(node));
  for (int i = row; i < owner->Count(); ++i)
    owner->FChildren[size_t(i)]->FRow = i;
  if (!parent)
    FRootHasChildren.insert(FRootHasChildren.begin() + row, char(0));
  else
    RootChildrenChanged(parent);
  ++FNodeCount;
  if (Telling())
    FObserver->AfterInsert();
  return added;
}

TTreeNode* TTree::AddRoot(std::string text, TFileRecord record) {
  const bool sorted = FSorted;
  TTreeNode* added = Insert(nullptr, RootCount(), std::move(text), std::move(record));
  FSorted = sorted && RootCount() == 1;
  return added;
}

TTreeNode* TTree::AddChild(TTreeNode* parent, std::string text, TFileRecord record) {
  const bool sorted = FSorted;
  TTreeNode* added = Insert(parent, parent->Count(), std::move(text), std::move(record));
  FSorted = sorted && parent->Count() == 1;
  return added;
}

TTreeNode* TTree::AddSorted(TTreeNode* parent, std::string text, TFileRecord record) {
  if (!FSorted)
    return parent ? AddChild(parent, std::move(text), std::move(record))
                  : AddRoot(std::move(text), std::move(record));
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
  return Insert(parent, low, std::move(text), std::move(record));
}

namespace {
int CountWithChildren(const TTreeNode& node) {
  int count = 1;
  for (int i = 0; i < node.Count(); ++i)
    count += CountWithChildren(*node.Child(i));
  return count;
}
}  // namespace

void TTree::SetRecord(TTreeNode* node, TFileRecord record) {
  Changing();
  node->Record = std::move(record);
  if (Telling())
    FObserver->Changed(node);
}

void TTree::RootChildrenChanged(const TTreeNode* node) {
  if (!node->Parent())
    FRootHasChildren[size_t(node->Row())] = node->HasChildren();
}

void TTree::RecountRootChildren() {
  FRootHasChildren.resize(FRoot.FChildren.size());
  for (size_t i = 0; i < FRoot.FChildren.size(); ++i)
    FRootHasChildren[i] = FRoot.FChildren[i]->HasChildren();
}

void TTree::Delete(TTreeNode* node) {
  Changing();
  TTreeNode* owner = Owner(node->Parent());
  const int row = node->Row();
  if (Telling())
    FObserver->BeforeRemove(node->Parent(), row);
  FNodeCount -= CountWithChildren(*node);
  TTreeNode* const parent = node->Parent();
  owner->FChildren.erase(owner->FChildren.begin() + row);
  for (int i = row; i < owner->Count(); ++i)
    owner->FChildren[size_t(i)]->FRow = i;
  if (!parent)
    FRootHasChildren.erase(FRootHasChildren.begin() + row);
  else
    RootChildrenChanged(parent);
  if (Telling())
    FObserver->AfterRemove();
}

void TTree::Clear() {
  Changing();
  if (Telling())
    FObserver->BeforeReset();
  FRoot.FChildren.clear();
  FRootHasChildren.clear();
  FNodeCount = 0;
  FSorted = true;
  if (Telling())
    FObserver->AfterReset();
}

namespace {

// A level is split into parts of at least this many nodes, whose keys are
// made, and which are sorted, each on a core of its own.
constexpr size_t kLeastPart = 2048;

// The order of the rows by their keys, ties in row order: what std::stable_sort
// gives. The parts are sorted on every core and then merged.
std::vector<uint32_t> SortedRows(const std::vector<std::string_view>& keys) {
  const size_t count = keys.size();
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  const auto less = [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; };
  const size_t parts = ForEachPart(count, kLeastPart, [&](size_t, size_t begin, size_t end) {
    std::stable_sort(order.begin() + std::ptrdiff_t(begin), order.begin() + std::ptrdiff_t(end), less);
  });
  const auto at = [&](size_t part) { return order.begin() + std::ptrdiff_t(PartBegin(count, parts, part)); };
  for (size_t width = 1; width < parts; width *= 2)
    for (size_t i = 0; i + width < parts; i += 2 * width)
      std::inplace_merge(at(i), at(i + width), at(std::min(i + 2 * width, parts)), less);
  return order;
}

}  // namespace

void TTree::SortAll() {
  if (FSorted)
    return;
  Changing();
  FSorted = true;
  if (Telling())
    FObserver->BeforeReorder();
  // File names recur (a file stands under each name it defines): on a level
  // sorted in one part, their keys are made once. The texts stay where they
  // are while their nodes are moved.
  std::unordered_map<std::string_view, TSortKey> fileKeys;
  // Each part's keys, packed as a file's names are; kept from level to level.
  TNameList partKeys[kMostParts];
  std::vector<std::string_view> keys;
  const auto sortChildren = [&](std::vector<std::unique_ptr<TTreeNode>>& children) {
    const size_t count = children.size();
    const size_t parts = ForEachPart(count, kLeastPart, [&](size_t part, size_t begin, size_t end) {
      const bool alone = begin == 0 && end == count;  // on this thread, the only part
      TNameList& mine = partKeys[part];
      mine.clear();
      thread_local std::string key;
      for (size_t i = begin; i < end; ++i) {
        const TTreeNode& child = *children[i];
        if (alone && child.IsFileName) {
          auto [it, added] = fileKeys.try_emplace(child.Text);
          if (added)
            it->second = SortKeyCS(child.Text);
          mine.push_back(it->second);
          continue;
        }
        key.clear();
        AppendSortKeyCS(key, child.Text);
        mine.push_back(key);
      }
    });
    keys.resize(count);
    for (size_t part = 0; part < parts; ++part) {
      const size_t begin = PartBegin(count, parts, part);
      for (size_t i = 0; i < partKeys[part].size(); ++i)
        keys[begin + i] = partKeys[part][i];
    }
    std::vector<std::unique_ptr<TTreeNode>> sorted;
    sorted.reserve(count);
    for (const uint32_t i : SortedRows(keys))
      sorted.push_back(std::move(children[i]));
    children = std::move(sorted);
  };
  std::function<void(TTreeNode&)> sortLevel = [&](TTreeNode& owner) {
    auto& children = owner.FChildren;
    if (children.size() > 1)
      sortChildren(children);
    for (size_t i = 0; i < children.size(); ++i) {
      children[i]->FRow = int(i);
      sortLevel(*children[i]);
    }
  };
  sortLevel(FRoot);
  RecountRootChildren();
  if (Telling())
    FObserver->AfterReorder();
}

std::unique_ptr<TTree> TTree::Copy() const {
  auto copy = std::make_unique<TTree>();
  std::function<void(const TTreeNode&, TTreeNode&)> copyChildren = [&](const TTreeNode& from,
                                                                       TTreeNode& to) {
    to.FChildren.reserve(from.FChildren.size());
    for (const auto& child : from.FChildren) {
      auto node = std::make_unique<TTreeNode>(child->Text, child->Record,
                                              &to == &copy->FRoot ? nullptr : &to);
      node->FRow = child->FRow;
      node->IsFileName = child->IsFileName;
      copyChildren(*child, *node);
      to.FChildren.push_back(std::move(node));
    }
  };
  copyChildren(FRoot, copy->FRoot);
  copy->FRootHasChildren = FRootHasChildren;
  copy->FNodeCount = FNodeCount;
  copy->FSorted = FSorted;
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
  std::swap(FRootHasChildren, other.FRootHasChildren);
  std::swap(FNodeCount, other.FNodeCount);
  std::swap(FSorted, other.FSorted);
  if (Telling())
    FObserver->AfterReset();
  if (other.Telling())
    other.FObserver->AfterReset();
}

void TTree::BeginUpdate() { ++FUpdateDepth; }

void TTree::EndUpdate() {
  if (FUpdateDepth == 0 || --FUpdateDepth > 0 || !FBatchChanged)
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
