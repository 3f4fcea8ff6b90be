#pragma once
// Finding a definition by a few letters of its name: the names that hold the
// typed letters in order, best first. Names that hold them as one piece come
// first, then those whose words start with them (a word starts a name, or
// follows "-", "_" or ":", or is an upper-case letter after a lower-case
// one: "acau" finds "acad-audit"), then any others that hold them in order.
// Letters are compared without regard to case. Main thread only; a large
// search shares its work out among threads of its own.

#include "source/filerecord.h"

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

class TFileList;

class TFunctionIndex {
 public:
  // How a name holds the typed letters, best first.
  enum class TMatch { Piece, WordStarts, InOrder };

  struct TFound {
    TFileRecord Record;
    std::string Name;  // as the file spells it, in the program's UTF-8 form
    TMatch Match;
  };

  // Takes every definition of the list.
  void Build(const TFileList& list);
  size_t Size() const { return FEntries.size(); }

  // At most `limit` definitions whose names hold `typed` in order, best
  // first; within each kind a match nearer the start, then a shorter name,
  // then the name's order. Typing on from the last search only looks at
  // what that search found.
  std::vector<TFound> Find(const QString& typed, size_t limit);

 private:
  struct TEntry {
    TFileRecord Record;
    uint32_t Name;     // offset of the name in FNames
    uint32_t Folded;   // offset of the folded name in FFolded
    uint16_t NameLength;
    uint16_t FoldedLength;
  };
  std::string_view Folded(const TEntry& e) const { return {FFolded.data() + e.Folded, e.FoldedLength}; }
  std::string_view Name(const TEntry& e) const { return {FNames.data() + e.Name, e.NameLength}; }

  std::vector<TEntry> FEntries;
  std::string FNames;
  std::string FFolded;
  // Where each folded name's words start, one bit per byte (a byte's bit set
  // when a word starts there), kept beside the folded names.
  std::vector<uint64_t> FWordStarts;
  // The bytes each folded name holds (see ByteMask), by entry.
  std::vector<uint64_t> FMasks;
  // The last search: what it typed and which entries matched it.
  std::string FLastTyped;
  std::vector<uint32_t> FLastFound;
  bool FHasLast = false;
};

}  // namespace kelmora
