#pragma once
// Counting the definitions of the file list and the commands among them, and
// the status-line text that shows the counts.

#include "platform/textcompare.h"
#include "source/filelist.h"

#include <QString>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kelmora {

struct TFuncCounts {
  long long Total = 0;
  long long Commands = 0;
  friend bool operator==(const TFuncCounts&, const TFuncCounts&) = default;
};

// A command is a function whose name, ASCII letters upper-cased, begins with "C:".
inline bool IsCommandName(std::string_view name) {
  return name.size() >= 2 && AsciiToUpper(name[0]) == 'C' && name[1] == ':';
}

// The names of every record of a list, taken at one moment on the thread that
// owns the list; counting them may then happen on any thread.
using TNamesSnapshot = std::vector<std::shared_ptr<const TNameList>>;
TNamesSnapshot SnapshotNames(const TFileList& list);

// Every definition counts, duplicates included.
TFuncCounts CountFunctions(const TNamesSnapshot& names);

// Counts the names defined in more than one file from job to job. It keeps
// the definitions of the last count, ordered by the hash of each name's
// case-blind sort key, so that a count after one file changed keys that
// file's names alone, patches the order and counts again only the groups
// of that file's names. Safe on any thread; counts run one at a time.
class TClashCounter {
 public:
  using TLists = std::vector<std::shared_ptr<const TNameList>>;

  long long Count(const TNamesSnapshot& names);
  // The same after the files whose names were `gone` (as the last count had
  // them) changed to `came`, or left (then their new names are not given),
  // and new files came with theirs: the cost follows these files alone.
  long long Update(const TLists& gone, const TLists& came);
  // Lets go of what the last count kept (its name lists among it).
  void Clear();

 private:
  // A definition in 8 bytes: the low bits of its name's SortKeyHashCI, and
  // its number. The names of a kept list have the numbers from the list's
  // base on, in their order; a list new to a count gets the numbers after
  // all others.
  struct TDefinition {
    uint32_t Hash;
    uint32_t Number;
  };
  struct TKept {
    uint32_t Base;
    // Its file changed or left: its definitions stay in the order, where no
    // group counts them, until the order is made anew.
    bool Gone = false;
    std::shared_ptr<const TNameList> List;
  };
  // The definitions of one hash: [Start, End) of FDefinitions and
  // [AddedStart, AddedEnd) of FAdded.
  struct TGroup {
    size_t Start, End, AddedStart, AddedEnd;
  };
  long long Apply(const TLists& gone, const TLists& came);
  // The place in FLists of the list a definition's number belongs to.
  size_t ListOf(uint32_t number) const;
  std::string_view NameOf(uint32_t number) const;
  bool Gone(const TDefinition& d) const { return FLists[ListOf(d.Number)].Gone; }
  TGroup GroupOf(uint32_t hash) const;
  // The group's first definition whose list is not gone, by number, or none.
  const TDefinition* FirstKept(const TGroup& group) const;
  // The names defined in more than one file among a group's definitions.
  // `exact`: each name of the group is compared with the others even where
  // the group is known to hold one name only, which then becomes known anew.
  long long GroupClashes(const TGroup& group, uint32_t hash, bool exact);
  // The same over the groups of these hashes (sorted, each once), and over
  // every group; each keeps what it found in FGroupClashes.
  long long ClashesOf(const std::vector<uint32_t>& hashes);
  long long AllClashes();
  // Makes the order anew: FAdded merged in, the definitions and lists that
  // went left out.
  void Compact();

  std::mutex FLock;
  std::vector<TKept> FLists;              // the lists of the definitions, by base
  std::unordered_map<const TNameList*, uint32_t> FBaseOf;  // the base of each list not gone
  // The definitions by hash, then by number; those that came since the order
  // was last made anew stand apart in FAdded, which stays short, so that a
  // count after a change moves no more than a few thousand of them.
  std::vector<TDefinition> FDefinitions;
  std::vector<TDefinition> FAdded;
  size_t FGoneCount = 0;                  // definitions of the lists gone
  long long FClashes = 0;                 // what the last count found
  bool FCounted = false;                  // FClashes stands for the definitions
  // What each group found, by hash, for the groups that clash.
  std::unordered_map<uint32_t, long long> FGroupClashes;
  // The groups that may hold more than one name (their hashes are equal,
  // their names are not); every other group holds one name, in one file or
  // in more, which its first and last definitions tell.
  std::unordered_set<uint32_t> FMixed;
};

// The names and counts of a list kept from count to count: after a count of
// every file, a count after some files changed, came or went looks only at
// those files. Safe on any thread; counts run one at a time.
class TListCounter {
 public:
  // A file (the address of its record, which only tells files apart) and its
  // names; without names the file has left the list.
  struct TFile {
    const void* File = nullptr;
    std::shared_ptr<const TNameList> Names;
  };
  using TFiles = std::vector<TFile>;

  // Every file of a list with its names, taken at one moment on the thread
  // that owns the list.
  static TFiles Snapshot(const TFileList& list);

  struct TResult {
    TFuncCounts Counts;
    long long Clashes = 0;  // names defined in more than one file
  };
  // Counts the files afresh: those of `files`, all of them. With `clashes`,
  // also the names defined in more than one file, through it.
  TResult CountAll(const TFiles& files, TClashCounter* clashes = nullptr);
  // The same after the files of `changes` (each once) changed, came or went
  // since the last count.
  TResult CountChanges(const TFiles& changes, TClashCounter* clashes = nullptr);
  // Lets go of the names kept.
  void Clear();

 private:
  void Add(const TNameList& names, long long sign);

  std::mutex FLock;
  std::unordered_map<const void*, std::shared_ptr<const TNameList>> FKept;
  TFuncCounts FCounts;
  long long FClashes = 0;
};

// How many names (compared as the by-functions view groups them: locale-aware,
// ignoring case) are defined in more than one file of the snapshot. With
// `counter`, what an earlier count of it found is reused.
long long CountClashingNames(const TNamesSnapshot& names, TClashCounter* counter = nullptr);

// "Функций:  N . Из них команд:  M", in the interface's language (kelmora-scan
// installs no translation, so it always writes the Russian).
QString FormatCounts(const TFuncCounts& counts);

}  // namespace kelmora
