#include "tree/buildtree.h"

#include "platform/textcompare.h"

#include <map>
#include <optional>
#include <unordered_set>

namespace kelmora {
namespace {

constexpr int kDefinitionsBetweenEvents = 1024;

struct TKeyLess {
  bool operator()(const TSortKey& a, const TSortKey& b) const { return a.compare(b) < 0; }
};

}  // namespace

// The name index of the by-functions view: the root made for each name, found
// by the case-insensitive rule. With a plain collation a hash set of the roots
// themselves does (hashing their texts folded); otherwise an ordered map of
// collation keys.
class TNameIndex {
 public:
  // The root of `name`, or null; `Add` then enters the root made for it.
  TTreeNode* Find(const std::string& name) {
    if (CollationIsPlain()) {
      const auto it = FPlain.find(std::string_view(name));
      return it == FPlain.end() ? nullptr : *it;
    }
    FKey = SortKeyCI(name);
    const auto it = FOrdered.find(*FKey);
    return it == FOrdered.end() ? nullptr : it->second;
  }
  void Add(TTreeNode* root) {
    if (CollationIsPlain())
      FPlain.insert(root);
    else
      FOrdered.emplace(std::move(*FKey), root);
  }

 private:
  struct THash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return HashPlainCI(text); }
    size_t operator()(const TTreeNode* node) const { return HashPlainCI(node->Text); }
  };
  struct TEqual {
    using is_transparent = void;
    static std::string_view Text(std::string_view text) { return text; }
    static std::string_view Text(const TTreeNode* node) { return node->Text; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const { return EqualPlainCI(Text(a), Text(b)); }
  };
  std::unordered_set<TTreeNode*, THash, TEqual> FPlain;
  std::map<TSortKey, TTreeNode*, TKeyLess> FOrdered;
  std::optional<TSortKey> FKey;  // of the name last looked up
};

void FillViewTree(TTree& tree, const TFileList& list, bool byFunctions,
                  const TProcessEvents& processEvents) {
  TNameIndex index;  // by functions only
  tree.Clear();
  int sinceEvents = 0;
  for (const auto& entry : list.Entries()) {
    const TFileRecord& record = entry.Record;
    if (!record)
      continue;
    const std::string fileName = RecordFileName(record);
    TTreeNode* fileRoot = byFunctions ? nullptr : tree.AddRoot(fileName, record);
    if (fileRoot)
      fileRoot->IsFileName = true;
    for (const std::string& name : record->Names()) {
      if (processEvents && ++sinceEvents == kDefinitionsBetweenEvents) {
        sinceEvents = 0;
        processEvents();
      }
      if (!byFunctions) {
        tree.AddChild(fileRoot, name, record);
        continue;
      }
      TTreeNode* root = index.Find(name);
      if (!root) {
        index.Add(tree.AddRoot(name, record));
        continue;
      }
      if (root->Record) {
        // The second definition of the name: the first one becomes a child too.
        TFileRecord first = std::move(root->Record);
        tree.AddChild(root, RecordFileName(first), first)->IsFileName = true;
      }
      tree.AddChild(root, fileName, record)->IsFileName = true;
    }
  }
}

}  // namespace kelmora
