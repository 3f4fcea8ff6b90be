#pragma once
// The function tree: nodes with a text, an optional file record and ordered
// children; the roots form an ordered list. Main thread only.

#include "source/filerecord.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelmora {

// A node's text: bytes the tree keeps, read as a string view. The tree sets
// it (TTree::SetText); it stays where it is until the tree is cleared, or
// until a deletion lets the tree pack its texts again.
class TNodeText {
 public:
  TNodeText() = default;
  operator std::string_view() const { return View(); }
  std::string_view View() const {
    uint32_t size;
    std::memcpy(&size, FData, sizeof size);
    return {FData + sizeof size, size};
  }
  size_t size() const { return View().size(); }
  std::string str() const { return std::string(View()); }

  friend bool operator==(const TNodeText& a, const TNodeText& b) { return a.View() == b.View(); }
  friend bool operator==(const TNodeText& a, std::string_view b) { return a.View() == b; }
  friend bool operator==(const TNodeText& a, const std::string& b) { return a.View() == b; }
  friend bool operator==(const TNodeText& a, const char* b) { return a.View() == b; }
  friend std::ostream& operator<<(std::ostream& out, const TNodeText& text) { return out << text.View(); }

 private:
  friend class TTextStore;
  explicit TNodeText(const char* data) : FData(data) {}
  static const char kEmpty[sizeof(uint32_t)];
  const char* FData = kEmpty;  // the length, then the bytes
};

class TTreeNode {
 public:
  TNodeText Text;
  TFileRecord Record;  // may be empty
  // The text is a file name: bytes of the file system's encoding rather than
  // of the 8-bit code page of function names.
  bool IsFileName = false;

  TTreeNode* Parent() const { return FParent; }
  // Index among its siblings. Inside a batch update the rows of the roots
  // (and of the nodes of a level of many) after one that came or went are
  // brought up to date when the batch ends; in a tree that a view observes,
  // only when TTree::RowOf asks (a root that comes or goes does not renumber
  // the hundreds of thousands after it).
  int Row() const { return FRow; }
  int Count() const { return FChildren ? int(FChildren->size()) : 0; }
  bool HasChildren() const { return FChildren && !FChildren->empty(); }
  TTreeNode* Child(int i) const { return (*FChildren)[size_t(i)]; }

 private:
  friend class TTree;
  TTreeNode(TNodeText text, TFileRecord record, TTreeNode* parent)
      : Text(text), Record(std::move(record)), FParent(parent) {}
  // The flag and the row sit beside IsFileName, where the node has room for them.
  // The children stand in the order SortAll gives them (not kept for the
  // roots, which SortAll always sorts).
  bool FInOrder = true;
  int FRow = 0;
  TTreeNode* FParent;
  // Made with the first child: most nodes have none. The tree owns the children.
  std::unique_ptr<std::vector<TTreeNode*>> FChildren;
};

// Keeps the texts of a tree's nodes one after another in large blocks, each
// with its length before it: a million texts take their bytes and four more
// each, not a heap block each.
class TTextStore {
 public:
  TNodeText Keep(std::string_view text);
  // The same text for one more node: its bytes are not kept again, but they
  // count for that node as Keep's would, so that Dropped stays even.
  TNodeText Share(const TNodeText& text) {
    FBytes += Footprint(text.size());
    return text;
  }
  // Bytes of texts that no node shows any more, and of those that nodes show.
  void Dropped(const TNodeText& text) { FDeadBytes += Footprint(text.size()); }
  size_t DeadBytes() const { return FDeadBytes; }
  size_t LiveBytes() const { return FBytes - FDeadBytes; }
  void Clear();
  void Swap(TTextStore& other) noexcept;

 private:
  static size_t Footprint(size_t size) { return sizeof(uint32_t) + size; }
  std::vector<std::unique_ptr<char[]>> FBlocks;
  size_t FFree = 0;  // bytes left in the last block
  char* FNext = nullptr;
  size_t FBytes = 0;  // kept in all, dead ones included
  size_t FDeadBytes = 0;
};

// Keeps a tree's nodes in blocks, with a list of free places: a node takes
// its own size, without a heap block's overhead.
class TNodeStore {
 public:
  TNodeStore() = default;
  TNodeStore(const TNodeStore&) = delete;
  TNodeStore& operator=(const TNodeStore&) = delete;
  ~TNodeStore();

  void* Take();
  void Give(void* place);
  // Frees every block: every node in them must have been destroyed.
  void Clear();
  void Swap(TNodeStore& other) noexcept;

 private:
  struct TFree {
    TFree* Next;
  };
  static constexpr size_t kNodesPerBlock = 1024;
  std::vector<void*> FBlocks;
  TFree* FFree = nullptr;
  size_t FUsedInLast = kNodesPerBlock;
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

  void SetObserver(TObserver* observer) {
    FObserver = observer;
    if (!LazyRootRows() && FRootRowsFrom != SIZE_MAX)
      FixRootRows();
    if (!LazyRootRows())
      FixAllChildRows();
  }

  int RootCount() const { return FRoot.Count(); }
  // The node's index among its siblings, a root's brought up to date first
  // when it may be out of date (see TTreeNode::Row).
  int RowOf(const TTreeNode* node) const;
  TTreeNode* Root(int i) const { return FRoot.Child(i); }
  // Whether the root at row `i` has children, without a look at the root
  // itself: a view asks this of every root each time it lays them out.
  bool RootHasChildren(int i) const { return FRootHasChildren[size_t(i)] != 0; }
  // Number of all nodes.
  int NodeCount() const { return FNodeCount; }

  TTreeNode* AddRoot(std::string_view text, TFileRecord record = nullptr);
  TTreeNode* AddChild(TTreeNode* parent, std::string_view text, TFileRecord record = nullptr);
  // Appends a child that the caller knows SortAll would put after the
  // parent's others (a stable sort keeps it last): a level whose children
  // all came so is not sorted again.
  TTreeNode* AddChildInOrder(TTreeNode* parent, std::string_view text, TFileRecord record = nullptr);
  // Appends a child, as AddChildInOrder (`inOrder`) or AddChild would, whose
  // text is that of `textOf`, a node of this tree: the bytes are kept once
  // for both (a file's name under each of the many names it defines).
  TTreeNode* AddChildSharingText(TTreeNode* parent, const TTreeNode& textOf, TFileRecord record, bool inOrder);
  // Adds a node (a root when `parent` is null) where SortAll would put it
  // when the tree is sorted, so that it stays sorted; otherwise at the end.
  TTreeNode* AddSorted(TTreeNode* parent, std::string_view text, TFileRecord record = nullptr);
  // True when every level is in the order SortAll gives.
  bool Sorted() const { return FSorted; }
  // Sets or clears the record a node carries.
  void SetRecord(TTreeNode* node, TFileRecord record);
  // Gives a node another text (an edit in the view); the tree is then no
  // longer known to be sorted.
  void SetText(TTreeNode* node, std::string_view text);
  // Deletes the node with its children. May move the texts of other nodes:
  // a view of one does not outlive the call.
  void Delete(TTreeNode* node);
  // Deletes these roots (each once) with their children, as Delete would one
  // by one. Inside a batch update, where no view is told, in one pass over
  // the roots rather than one each.
  void DeleteRoots(std::vector<TTreeNode*> roots);
  void Clear();

  // Sorts every level by text with the locale-aware, case-sensitive rule.
  // Does nothing when no node was added, and no text changed, since the last sort.
  void SortAll();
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
  TTreeNode* Insert(TTreeNode* parent, int row, std::string_view text, TFileRecord record);
  // The same with a text already kept for the node (dropped again when the
  // insertion fails).
  TTreeNode* InsertKept(TTreeNode* parent, int row, TNodeText text, TFileRecord record);
  // Adds a child after the others; `inOrder`: where SortAll would put it.
  TTreeNode* Append(TTreeNode* parent, TNodeText text, TFileRecord record, bool inOrder);
  TTreeNode* NewNode(std::string_view text, TFileRecord record, TTreeNode* parent);
  // Destroys the node and its children and gives back their places.
  void DestroyNode(TTreeNode* node);
  void DestroyChildren(TTreeNode& owner);
  // Copies the texts that nodes show into a new store, once the dead ones
  // take more room than they do.
  void PackTexts();
  TTreeNode* Owner(TTreeNode* parent) { return parent ? parent : &FRoot; }
  bool Telling() const { return FObserver && FUpdateDepth == 0; }
  // Called before every change: tells the observer when a batch makes its first one.
  void Changing();

  // Whether the root rows of a view's tree are brought up to date only when asked.
  bool LazyRootRows() const { return FObserver || FUpdateDepth > 0; }
  // Whether the root's FRow is its row.
  bool RowKnown(const TTreeNode* node) const;
  // The root's row found from its FRow through the moves noted since the
  // rows were last right, or -1.
  int FollowRootMoves(const TTreeNode* node) const;
  // Notes that a root came to or left `row` while the rows after it stay as they were.
  void RootMoved(int row, bool inserted);
  // The rows of `owner`'s children from `from` on have changed: in a view's
  // tree, or inside a batch update, a level of many children has them
  // brought up to date only when asked; otherwise at once.
  void ChildRowsChanged(TTreeNode* owner, size_t from);
  // The row of a node below a root, without bringing its siblings' rows up
  // to date.
  int FindChildRow(const TTreeNode* node) const;
  // Brings the rows of the levels below the roots up to date.
  void FixChildRows(const TTreeNode* owner);
  void FixAllChildRows();
  // Sets the root's entry of FRootHasChildren after its children changed.
  void RootChildrenChanged(const TTreeNode* node);
  void RecountRootChildren();
  // Brings the rows of the roots from FRootRowsFrom on, and their entries of
  // FRootHasChildren, up to date.
  void FixRootRows();

  TNodeStore FNodes;
  TTextStore FTexts;
  TTreeNode FRoot{TNodeText(), nullptr, nullptr};  // holds the roots; never shown
  std::vector<char> FRootHasChildren;     // by row of the roots
  // Inside a batch update, the roots that come and go do not renumber the
  // roots after them one by one: from this row on, the roots' rows and their
  // entries of FRootHasChildren may be out of date (a root whose row is below
  // it has its row right). SIZE_MAX: none is.
  size_t FRootRowsFrom = SIZE_MAX;
  // Inside a batch update, a root whose row was out of date got or lost its
  // last child: the rows are brought up to date when the batch ends.
  bool FRootHasChildrenStale = false;
  // The roots that came and went, in turn, since the rows were last right: a
  // root's row is found from them without renumbering the roots. Too many, or
  // a deletion of many at once, and the rows are brought up to date instead.
  struct TRootMove {
    int Row;
    bool Inserted;
  };
  static constexpr size_t kMostRootMoves = 256;
  // Levels below the roots whose rows are brought up to date only when asked
  // (a name that thousands of files define has thousands of children): a
  // node whose row is below the one given has its row right; the others'
  // may be out of date.
  std::unordered_map<const TTreeNode*, size_t> FChildRowsFrom;
  static constexpr size_t kLeastLazyChildren = 64;
  std::vector<TRootMove> FRootMoves;
  bool FRootMovesLost = false;
  int FNodeCount = 0;
  bool FSorted = true;
  bool FDeep = false;  // a node below a root has had children
  int FUpdateDepth = 0;
  bool FBatchChanged = false;
  TObserver* FObserver = nullptr;
};

// The name under which the tree shows a node's record: its path relative to
// the scanned folder, which is the file name unless subfolders were scanned.
std::string RecordFileName(const TFileRecord& record);

}  // namespace kelmora
