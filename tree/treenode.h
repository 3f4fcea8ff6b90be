#pragma once
// The function tree: nodes with a text, an optional file record and ordered
// children; the roots form an ordered list. Main thread only.

#include "source/filerecord.h"

#include <memory>
#include <string>
#include <vector>

namespace kelmora {

class TTreeNode {
 public:
  TTreeNode(std::string text, TFileRecord record, TTreeNode* parent)
      : Text(std::move(text)), Record(std::move(record)), FParent(parent) {}

  std::string Text;
  TFileRecord Record;  // may be empty
  // The text is a file name: bytes of the file system's encoding rather than
  // of the 8-bit code page of function names.
  bool IsFileName = false;

  TTreeNode* Parent() const { return FParent; }
  int Row() const { return FRow; }  // index among its siblings
  int Count() const { return int(FChildren.size()); }
  bool HasChildren() const { return !FChildren.empty(); }
  TTreeNode* Child(int i) const { return FChildren[size_t(i)].get(); }

 private:
  friend class TTree;
  // The row sits beside IsFileName, where the node has room for it: a
  // million nodes take 16 MB less.
  int FRow = 0;
  TTreeNode* FParent;
  std::vector<std::unique_ptr<TTreeNode>> FChildren;
};

// Structural changes go through the tree so that rows stay right and a view
// can be told before and after each change.
class TTree {
 public:
  // Told around every structural change (a view's model listens).
  struct TObserver {
    virtual ~TObserver() = default;
    virtual void BeforeInsert(TTreeNode* parent, int row) = 0;  // parent null: a root
    virtual void AfterInsert() = 0;
    virtual void BeforeRemove(TTreeNode* parent, int row) = 0;
    virtual void AfterRemove() = 0;
    virtual void BeforeReset() = 0;
    virtual void AfterReset() = 0;
    virtual void Changed(TTreeNode* node) = 0;  // its text or record
    // Siblings are about to be reordered, and have been; no node comes or goes.
    virtual void BeforeReorder() = 0;
    virtual void AfterReorder() = 0;
    // A batch update is about to make its first change, and the outermost
    // batch that changed something has ended. In between nothing is told: a
    // view shows nothing of the tree until the batch has ended. A batch that
    // changes nothing is never told, so a view keeps its selection and
    // expansion through it.
    virtual void BatchBegun() = 0;
    virtual void BatchEnded() = 0;
  };

  TTree();
  ~TTree();
  TTree(const TTree&) = delete;
  TTree& operator=(const TTree&) = delete;

  void SetObserver(TObserver* observer) { FObserver = observer; }

  int RootCount() const { return FRoot.Count(); }
  TTreeNode* Root(int i) const { return FRoot.Child(i); }
  // Whether the root at row `i` has children, without a look at the root
  // itself: a view asks this of every root each time it lays them out.
  bool RootHasChildren(int i) const { return FRootHasChildren[size_t(i)] != 0; }
  // Number of all nodes.
  int NodeCount() const { return FNodeCount; }

  TTreeNode* AddRoot(std::string text, TFileRecord record = nullptr);
  TTreeNode* AddChild(TTreeNode* parent, std::string text, TFileRecord record = nullptr);
  // Adds a node (a root when `parent` is null) where SortAll would put it
  // when the tree is sorted, so that it stays sorted; otherwise at the end.
  TTreeNode* AddSorted(TTreeNode* parent, std::string text, TFileRecord record = nullptr);
  // True when every level is in the order SortAll gives.
  bool Sorted() const { return FSorted; }
  // Sets or clears the record a node carries.
  void SetRecord(TTreeNode* node, TFileRecord record);
  // Deletes the node with its children.
  void Delete(TTreeNode* node);
  void Clear();

  // Sorts every level by text with the locale-aware, case-sensitive rule.
  // Does nothing when no node was added, and no text changed, since the last sort.
  void SortAll();
  // A node's text was changed from outside (an edit in the view).
  void TextChanged() { FSorted = false; }

  // A complete copy of all nodes with their texts and records.
  std::unique_ptr<TTree> Copy() const;
  // Exchanges all nodes with `other` (observers stay).
  void Swap(TTree& other);

  // Batch updates nest; no view is told of single changes until the outermost ends.
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return FUpdateDepth > 0; }
  // True inside a batch update once it has changed something.
  bool BatchChanged() const { return FBatchChanged; }

 private:
  TTreeNode* Insert(TTreeNode* parent, int row, std::string text, TFileRecord record);
  TTreeNode* Owner(TTreeNode* parent) { return parent ? parent : &FRoot; }
  bool Telling() const { return FObserver && FUpdateDepth == 0; }
  // Called before every change: tells the observer when a batch makes its first one.
  void Changing();

  // Sets the root's entry of FRootHasChildren after its children changed.
  void RootChildrenChanged(const TTreeNode* node);
  void RecountRootChildren();

  TTreeNode FRoot{{}, nullptr, nullptr};  // holds the roots; never shown
  std::vector<char> FRootHasChildren;     // by row of the roots
  int FNodeCount = 0;
  bool FSorted = true;
  int FUpdateDepth = 0;
  bool FBatchChanged = false;
  TObserver* FObserver = nullptr;
};

// The name under which the tree shows a node's record: its path relative to
// the scanned folder, which is the file name unless subfolders were scanned.
std::string RecordFileName(const TFileRecord& record);

}  // namespace kelmora
