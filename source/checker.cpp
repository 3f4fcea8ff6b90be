#include "source/checker.h"

#include "platform/files.h"
#include "platform/textcompare.h"
#include "source/lispreader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <unordered_map>
#include <utility>

namespace kelmora {
namespace {

// The symbols that give a form its meaning.
enum class TWord : uint8_t { None, Quote, Function, Defun, Lambda, Setq, Foreach, Cond, Slash };

struct TWordText {
  TWord Word;
  std::string_view Text;
};
constexpr TWordText kWords[] = {
    {TWord::Quote, "quote"},    {TWord::Function, "function"}, {TWord::Defun, "defun"},
    {TWord::Defun, "defun-q"},  {TWord::Lambda, "lambda"},     {TWord::Setq, "setq"},
    {TWord::Foreach, "foreach"}, {TWord::Foreach, "vlax-for"}, {TWord::Cond, "cond"},
    {TWord::Slash, "/"},
};

bool StartsWithCI(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() && SameTextCI(name.substr(0, prefix.size()), prefix);
}

// Names that are never reported as unused: commands, and the start-up function.
bool MayGoUnused(std::string_view name) { return StartsWithCI(name, "c:") || SameTextCI(name, "s::startup"); }

// A flat index from 64-bit hashes to numbers: open addressing, so that a
// lookup touches one or two cache lines. Several numbers may share a hash;
// the caller tells which one it wants.
class THashIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  THashIndex() : FSlots(1024) {}

  // The first number under `hash` for which `same(number)` holds; kNone when none does.
  template <class TSame>
  uint32_t Find(uint64_t hash, TSame&& same) const {
    const size_t mask = FSlots.size() - 1;
    for (size_t slot = size_t(hash) & mask;; slot = (slot + 1) & mask) {
      const TSlot& entry = FSlots[slot];
      if (entry.Value == 0)
        return kNone;
      if (entry.Hash == hash && same(entry.Value - 1))
        return entry.Value - 1;
    }
  }

  // Room for `count` numbers in all without a rehash.
  void Reserve(size_t count) {
    size_t size = FSlots.size();
    while (count * 2 > size)
      size *= 2;
    if (size != FSlots.size())
      Rehash(size);
  }

  void Insert(uint64_t hash, uint32_t value) {
    if ((FCount + 1) * 2 > FSlots.size())
      Rehash(FSlots.size() * 2);
    Place({hash, value + 1});
    ++FCount;
  }

 private:
  struct TSlot {
    uint64_t Hash = 0;
    uint32_t Value = 0;  // the number + 1; 0 for an empty slot
  };
  void Rehash(size_t size) {
    std::vector<TSlot> old(size);
    old.swap(FSlots);
    for (const TSlot& entry : old)
      if (entry.Value)
        Place(entry);
  }
  void Place(const TSlot& entry) {
    const size_t mask = FSlots.size() - 1;
    size_t slot = size_t(entry.Hash) & mask;
    while (FSlots[slot].Value)
      slot = (slot + 1) & mask;
    FSlots[slot] = entry;
  }
  std::vector<TSlot> FSlots;
  size_t FCount = 0;
};

// A cheap hash of a symbol's bytes; `high` gathers the bytes' high bits.
// Every step is a bijection of the 64 bits, so two symbols of the same length
// of at most 8 bytes have the same hash only when they are the same bytes.
// `end` is where the readable memory after the bytes ends.
inline uint64_t HashBytes(std::string_view bytes, uint64_t& high, const char* end) {
  constexpr uint64_t kPrime = 0xff51afd7ed558ccdull;
  uint64_t hash = bytes.size() * 0x9E3779B97F4A7C15ull;
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    high |= word;
    hash = (hash ^ word) * kPrime;
    hash ^= hash >> 32;
  }
  if (i < bytes.size()) {
    const size_t left = bytes.size() - i;
    uint64_t word = 0;
    if (bytes.data() + i + 8 <= end) {
      std::memcpy(&word, bytes.data() + i, 8);  // little-endian: the first bytes are the low ones
      word &= (uint64_t(1) << (8 * left)) - 1;
    } else {
      for (size_t k = 0; k < left; ++k)
        word |= uint64_t(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
    }
    high |= word;
    hash = (hash ^ word) * kPrime;
  }
  hash ^= hash >> 29;
  return hash * kPrime;
}

bool SameBytes(const char* a, const char* b, size_t size) {
  if (size > 16)
    return std::memcmp(a, b, size) == 0;
  for (size_t i = 0; i < size; ++i)
    if (a[i] != b[i])
      return false;
  return true;
}

// The names one reading thread has met. Each spelling (the bytes, and the
// encoding when it matters) is decoded and keyed by the case-blind rule once;
// spellings equal under the rule share one name, which carries what the
// files read so far did with it.
class TNameTable {
 public:
  struct TName {
    TWord Word = TWord::None;
    bool Known = false;
    // What some file read did with it: named it in a defun, mentioned it,
    // set it, called it while nothing bound or defined it.
    bool Defined = false, Mentioned = false, Set = false, Called = false;
    uint32_t LocalIn = 0, Local = 0;  // its place among the names of the file (serial) LocalIn
  };
  struct TText {
    std::string Text;  // the program's UTF-8 form
    size_t Hash = 0;   // SortKeyHashCI
  };

  explicit TNameTable(const TKnownNames& known) : FKnown(known) {
    for (size_t i = 0; i < std::size(kWords); ++i)
      FWordHashes[i] = SortKeyHashCI(kWords[i].Text);
  }

  // The name of a spelling whose HashBytes is `hash`, from a file in the code
  // page `decode` (UTF-8 when Utf8).
  uint32_t NameOf(std::string_view bytes, uint64_t hash, TEncoding decode) {
    hash ^= uint64_t(decode) * 0x9E3779B97F4A7C15ull;
    const auto same = [&](uint32_t i) {
      const TSpelling& spelling = FSpellings[i];
      return spelling.Size == bytes.size() && spelling.Decoded == decode &&
             SameBytes(FBytes.data() + spelling.Offset, bytes.data(), bytes.size());
    };
    const uint32_t found = FSpellingIndex.Find(hash, same);
    if (found != THashIndex::kNone)
      return FSpellings[found].Name;
    const uint32_t name = NameOfText(NameFromFile(bytes, decode));
    FSpellingIndex.Insert(hash, uint32_t(FSpellings.size()));
    FSpellings.push_back({uint32_t(FBytes.size()), uint32_t(bytes.size()), name, decode});
    FBytes.append(bytes);
    return name;
  }

  TName& Name(uint32_t i) { return FNames[i]; }
  const std::vector<TName>& Names() const { return FNames; }
  const TText& Text(uint32_t i) const { return FTexts[i]; }

  uint32_t NextFile() { return ++FFileSerial; }
  uint32_t NextDefun() { return ++FDefunSerial; }

 private:
  struct TSpelling {
    uint32_t Offset, Size;  // its bytes in FBytes
    uint32_t Name;
    TEncoding Decoded;
  };

  uint32_t NameOfText(std::string text) {
    const size_t hash = SortKeyHashCI(text);
    const uint32_t found =
        FNameIndex.Find(hash, [&](uint32_t i) { return SameTextCI(FTexts[i].Text, text); });
    if (found != THashIndex::kNone)
      return found;
    TName name;
    for (size_t i = 0; i < std::size(kWords) && name.Word == TWord::None; ++i)
      if (FWordHashes[i] == hash && SameTextCI(text, kWords[i].Text))
        name.Word = kWords[i].Word;
    name.Known = FKnown.Knows(text, hash);
    FNameIndex.Insert(hash, uint32_t(FNames.size()));
    FNames.push_back(name);
    FTexts.push_back({std::move(text), hash});
    return uint32_t(FNames.size() - 1);
  }

  const TKnownNames& FKnown;
  size_t FWordHashes[std::size(kWords)];
  THashIndex FSpellingIndex, FNameIndex;
  std::vector<TSpelling> FSpellings;
  std::string FBytes;
  std::vector<TName> FNames;
  std::vector<TText> FTexts;
  uint32_t FFileSerial = 0, FDefunSerial = 0;
};

// The spellings and names of the file being read: small enough to stay in
// the cache while every symbol of the file is looked up in it. Each spelling
// new to the file is looked up in the thread's table once.
class TFileNames {
 public:
  // A name as the file uses it.
  struct TLocal {
    uint32_t Name;          // in the thread's table
    int32_t Bound = 0;      // parameters of the open scopes that bind it
    uint32_t Mentions = 0;  // so far in the file
    uint32_t UndeclaredIn = 0;  // the latest outermost defun that set it undeclared
    TWord Word;
    bool Known;
    bool Set = false, Called = false;
  };
  struct TSpelling {
    const char* Bytes;  // in the file's text
    uint32_t Size;
    uint32_t Local;
    uint32_t Text = 0;  // its index in the texts of the file's findings, 0 before it has one
    uint64_t Hash;
    bool Starred;  // begins and ends with "*": a global by convention
  };

  explicit TFileNames(TNameTable& table) : FTable(table), FSlots(kSlots) {}

  // `text` is the file's text, which the spellings point into.
  void Start(std::string_view text, TEncoding encoding, uint32_t file) {
    FEnd = text.data() + text.size();
    FEncoding = encoding;
    FFile = file;
    FSpellings.clear();
    FLocals.clear();
    // A large file grew the table: the next, small one would spread over all of it.
    if (FSlots.size() > kSlots)
      FSlots.assign(kSlots, TSlot{});
  }

  struct TFound {
    uint32_t Spelling, Local;
  };
  [[gnu::always_inline]] TFound Find(std::string_view bytes) {
    uint64_t high = 0;
    const uint64_t hash = HashBytes(bytes, high, FEnd);
    const size_t mask = FSlots.size() - 1;
    for (size_t slot = size_t(hash) & mask;; slot = (slot + 1) & mask) {
      const TSlot& entry = FSlots[slot];
      if (entry.File != FFile)
        return Add(slot, bytes, hash, high);
      if (entry.Hash == hash && entry.Size == bytes.size() &&
          (bytes.size() <= 8 || SameBytes(FSpellings[entry.Spelling].Bytes, bytes.data(), bytes.size())))
        return {entry.Spelling, entry.Local};
    }
  }

  // Gives back the room a large file took; the next file starts small.
  void Release() {
    FSlots = std::vector<TSlot>(kSlots);
    FSpellings = std::vector<TSpelling>();
    FLocals = std::vector<TLocal>();
  }

  TSpelling& Spelling(uint32_t i) { return FSpellings[i]; }
  TLocal& Local(uint32_t i) { return FLocals[i]; }
  const std::vector<TLocal>& Locals() const { return FLocals; }

 private:
  static constexpr size_t kSlots = 1024;
  struct TSlot {
    uint64_t Hash = 0;
    uint32_t File = 0;  // the slot is empty unless this is the file's serial
    uint32_t Size = 0;
    uint32_t Spelling = 0;
    uint32_t Local = 0;
  };

  [[gnu::noinline]] TFound Add(size_t slot, std::string_view bytes, uint64_t hash, uint64_t high) {
    const TEncoding decode =
        !IsUtf8(FEncoding) && (high & 0x8080808080808080ull) != 0 ? FEncoding : TEncoding::Utf8;
    const uint32_t name = FTable.NameOf(bytes, hash, decode);
    TNameTable::TName& shared = FTable.Name(name);
    if (shared.LocalIn != FFile) {
      shared.LocalIn = FFile;
      shared.Local = uint32_t(FLocals.size());
      FLocals.push_back({name, 0, 0, 0, shared.Word, shared.Known});
    }
    const TFound found{uint32_t(FSpellings.size()), shared.Local};
    FSlots[slot] = {hash, FFile, uint32_t(bytes.size()), found.Spelling, found.Local};
    FSpellings.push_back({bytes.data(), uint32_t(bytes.size()), shared.Local, 0, hash,
                          bytes.front() == '*' && bytes.back() == '*'});
    if (FSpellings.size() * 2 > FSlots.size())
      Grow();
    return found;
  }

  void Grow() {
    FSlots.assign(FSlots.size() * 2, TSlot{});
    const size_t mask = FSlots.size() - 1;
    for (uint32_t i = 0; i < FSpellings.size(); ++i) {
      size_t slot = size_t(FSpellings[i].Hash) & mask;
      while (FSlots[slot].File == FFile)
        slot = (slot + 1) & mask;
      FSlots[slot] = {FSpellings[i].Hash, FFile, FSpellings[i].Size, i, FSpellings[i].Local};
    }
  }

  TNameTable& FTable;
  const char* FEnd = nullptr;
  TEncoding FEncoding = TEncoding::Ansi;
  uint32_t FFile = 0;
  std::vector<TSlot> FSlots;
  std::vector<TSpelling> FSpellings;
  std::vector<TLocal> FLocals;
};

using TEntry = TFileFindings::TEntry;

// A stack of small records whose push and pop stay inline: a file's lists
// open and close millions of times.
template <class T>
class TStack {
 public:
  bool empty() const { return FSize == 0; }
  size_t size() const { return FSize; }
  T& back() { return FItems[FSize - 1]; }
  T& front() { return FItems[0]; }
  void pop_back() { --FSize; }
  void push_back(const T& item) {
    if (FSize == FItems.size()) [[unlikely]]
      Grow();
    FItems[FSize++] = item;
  }

 private:
  [[gnu::noinline]] void Grow() { FItems.resize(std::max<size_t>(64, FItems.size() * 2)); }
  std::vector<T> FItems;
  size_t FSize = 0;
};

// Where the kind's text sorts among the kinds' texts.
int KindRank(TFindingKind kind) {
  static const std::array<int, 8> ranks = [] {
    std::array<int, 8> r{};
    for (int a = 0; a < 8; ++a)
      for (int b = 0; b < 8; ++b)
        r[size_t(a)] += FindingKindText(TFindingKind(b)) < FindingKindText(TFindingKind(a));
    return r;
  }();
  return ranks[size_t(kind)];
}

// The order of FindingBefore, for the entries of a file with those texts.
struct TEntryBefore {
  const std::vector<std::string>& Texts;
  bool operator()(const TEntry& a, const TEntry& b) const {
    if (a.Line != b.Line)
      return a.Line < b.Line;
    if (a.Kind != b.Kind)
      return KindRank(a.Kind) < KindRank(b.Kind);
    if (a.Name != b.Name && Texts[a.Name] != Texts[b.Name])
      return Texts[a.Name] < Texts[b.Name];
    return Texts[a.Function] < Texts[b.Function];
  }
};

// What one file gave that the rest of the library decides: the names it
// defines, and the first call of each name it calls while no scope binds it
// and no known name is it. Names are those of the file's table; texts those
// of the file's findings.
struct TFileSummary {
  struct TDefine {
    uint32_t Name;
    int Line;
    uint32_t Text;
  };
  struct TCall {
    uint32_t Name;
    int Line;
    uint32_t Text, Function;
  };
  TFileFindings Findings;  // those the file alone decides, in order
  // Asked for (Pack): the entries and texts of Findings packed (PackFindings)
  // once read, a few bytes a finding; Findings keeps none of them.
  bool Pack = false;
  std::string Packed;
  // Asked for (Quiet): no findings of locals, and no calls for the library to decide.
  bool Quiet = false;
  std::vector<TDefine> Defines;
  std::vector<TCall> Calls;
  size_t Table = 0;
  // Asked for (KeepNames): the names the file mentions and those it sets, each once.
  bool KeepNames = false;
  std::vector<uint32_t> Mentioned, Set;
  // Asked for (KeepDefinitions): each defun of a symbol, in the order of
  // their "(defun"s, with the names its body mentions and the calls in its
  // body that no scope binds and no known name is, each name once (its
  // first call). Their ranges in BodyMentions and BodyCalls.
  struct TDefinition {
    uint32_t Name;
    int Line;
    uint32_t Text;
    uint32_t Mentions = 0, MentionsEnd = 0, Calls = 0, CallsEnd = 0;
  };
  bool KeepDefinitions = false;
  // A skim: the definitions' names and lines and the names set, no bodies;
  // other symbols are not looked up, and the findings mean nothing.
  bool Skim = false;
  std::vector<TDefinition> Definitions;
  std::vector<uint32_t> BodyMentions;
  std::vector<TCall> BodyCalls;
};

// Reads the forms of one file from the reader's tokens; with kDefinitions,
// what a summary that keeps its definitions asks for too (KeepDefinitions,
// Skim), which a plain check never pays for.
template <bool kDefinitions>
class TFileChecker {
 public:
  TFileChecker(TNameTable& table, TFileNames& names, TFileSummary& summary)
      : FTable(table), FNames(names), FSummary(summary), FSkimming(summary.Skim), FQuiet(summary.Quiet) {}

  void Open(int line) {
    // Most lists stand among a call's arguments.
    if (!FQuoted && !FFrames.empty() && FFrames.back().Form <= TForm::Data) {
      TFrame& frame = FFrames.back();
      ++frame.Index;
      const TForm form = frame.Form == TForm::Code ? TForm::Head : TForm::DataHead;
      FFrames.push_back({form, line});
      return;
    }
    TRole role;
    if (FQuoted) {
      FQuoted = false;
      role = TRole::Data;
    } else {
      role = NextRole();
      Settle(role);
    }
    switch (role) {
      case TRole::Data:
      case TRole::DataHead:
      case TRole::ArgItem:
        FFrames.push_back({TForm::DataHead, line});
        break;
      case TRole::Args:
        FFrames.push_back({TForm::Args, line});
        break;
      case TRole::Clause:
        FFrames.push_back({TForm::Code, line});
        break;
      default:
        FFrames.push_back({TForm::Head, line});
    }
  }

  void Close(int line) {
    FQuoted = false;
    if (FFrames.empty()) {
      Report(line, TFindingKind::ExtraParen, 0, 0);
      return;
    }
    const TFrame frame = FFrames.back();
    FFrames.pop_back();
    if (frame.Form >= TForm::Defun)
      End(frame);
  }

  void Quote(int) {
    if (FQuoted)
      return;  // ''x: the datum is data already
    Settle(NextRole());
    FQuoted = true;
  }

  void Atom(int) {
    if (FQuoted) {
      FQuoted = false;
      return;
    }
    Settle(NextRole());
  }

  void Symbol(std::string_view bytes, int) {
    // Most symbols are a call's arguments, or data.
    if (!FQuoted && !FFrames.empty() && FFrames.back().Form <= TForm::Data) {
      ++FFrames.back().Index;
      if (!Skimming())
        Mention(FNames.Find(bytes).Local);
      return;
    }
    if (FQuoted) {
      FQuoted = false;
      if (!Skimming())
        Mention(FNames.Find(bytes).Local);
      return;
    }
    const TRole role = NextRole();
    // A skim looks up only the symbols that say what a form is, or that a
    // defun defines or a setq sets.
    if (Skimming() && role != TRole::Head && role != TRole::DataHead && role != TRole::Name && role != TRole::Target)
      return;
    const TFileNames::TFound found = FNames.Find(bytes);
    const uint32_t written = found.Spelling, id = found.Local;
    if (role != TRole::Name)
      Mention(id);
    TFileNames::TLocal& name = FNames.Local(id);
    switch (role) {
      case TRole::Head: {
        TFrame& frame = FFrames.back();
        switch (name.Word) {
          case TWord::Quote:
          case TWord::Function:
            frame.Form = TForm::Data;
            break;
          case TWord::Defun:
            frame.Form = TForm::Defun;
            frame.Params = uint32_t(FParams.size());
            if (FDefuns++ == 0) {
              frame.Outermost = true;
              FDefunSerial = FTable.NextDefun();
              FOutermostName = 0;
            }
            break;
          case TWord::Lambda:
            frame.Form = TForm::Lambda;
            frame.Params = uint32_t(FParams.size());
            break;
          case TWord::Setq:
            frame.Form = TForm::Setq;
            break;
          case TWord::Foreach:
            frame.Form = TForm::Foreach;
            frame.Params = uint32_t(FParams.size());
            break;
          case TWord::Cond:
            frame.Form = TForm::Cond;
            break;
          default:
            frame.Form = TForm::Code;
            if constexpr (kDefinitions)
              if (FOpenBodies && !name.Known && name.Bound == 0)
                FCallLog.push_back({id, frame.Line, written});
            if (!name.Known && name.Bound == 0 && !name.Called && !Skimming() && !FQuiet) {
              name.Called = true;
              FSummary.Calls.push_back({name.Name, frame.Line, Text(written), FOutermostName});
            }
        }
        break;
      }
      case TRole::DataHead: {
        TFrame& frame = FFrames.back();
        if (name.Word == TWord::Lambda) {
          frame.Form = TForm::Lambda;
          frame.Params = uint32_t(FParams.size());
        } else {
          frame.Form = TForm::Data;
        }
        break;
      }
      case TRole::Name: {
        const TFrame& frame = FFrames.back();
        FTable.Name(name.Name).Defined = true;
        FSummary.Defines.push_back({name.Name, frame.Line, Text(written)});
        if constexpr (kDefinitions) {
          FDefinitions.push_back({uint32_t(FFrames.size() - 1), uint32_t(FSummary.Definitions.size())});
          FSummary.Definitions.push_back({name.Name, frame.Line, Text(written)});
        }
        if (frame.Outermost)
          FOutermostName = Text(written);
        break;
      }
      case TRole::ArgItem: {
        TFrame& args = FFrames.back();
        if (name.Word == TWord::Slash && !args.AfterSlash)
          args.AfterSlash = true;
        else
          FParams.push_back({id, args.AfterSlash, 0, written});
        break;
      }
      case TRole::Var:
        FParams.push_back({id, false, 0, written});
        break;
      case TRole::Target:
        name.Set = true;
        if (FDefuns > 0 && name.Bound == 0 && !Skimming() && !FQuiet && !FNames.Spelling(written).Starred &&
            name.UndeclaredIn != FDefunSerial) {
          name.UndeclaredIn = FDefunSerial;
          Report(FFrames.back().Line, TFindingKind::Undeclared, Text(written), FOutermostName);
        }
        break;
      default:
        break;
    }
  }

  void UnclosedString(int line) { Report(line, TFindingKind::UnclosedString, 0, 0); }
  void UnclosedComment(int line) { Report(line, TFindingKind::UnclosedComment, 0, 0); }

  // At the end of the text: the lists still open are closed there.
  void Finish() {
    FQuoted = false;
    if (!FFrames.empty())
      Report(FFrames.front().Line, TFindingKind::UnclosedParen, 0, 0);
    while (!FFrames.empty()) {
      const TFrame frame = FFrames.back();
      FFrames.pop_back();
      End(frame);
    }
    // What the file did with each name, for the rest of the library.
    for (const TFileNames::TLocal& local : FNames.Locals()) {
      TNameTable::TName& name = FTable.Name(local.Name);
      name.Mentioned |= local.Mentions > 0;
      name.Set |= local.Set;
      name.Called |= local.Called;
      if (FSummary.KeepNames) {
        if (local.Mentions > 0)
          FSummary.Mentioned.push_back(local.Name);
        if (local.Set)
          FSummary.Set.push_back(local.Name);
      }
    }
  }

 private:
  // How a list's elements are read.
  // (The order matters: Code and Data come first, the binding forms from Defun on.)
  enum class TForm : uint8_t {
    Code,      // every further element is code
    Data,      // every further element is data
    Head,      // code, its first element not read yet
    DataHead,  // data, its first element not read yet
    Setq, Cond,
    Args,      // the parameters of a defun or lambda
    Defun, Lambda, Foreach,
  };
  // What the next element of the innermost list is.
  enum class TRole : uint8_t { Code, Data, Head, DataHead, Name, Args, ArgItem, Target, Var, Clause };

  struct TFrame {
    TForm Form;
    int Line;  // of its "("
    uint32_t Index = 0;   // elements read so far
    uint32_t Params = 0;  // where its parameters begin in FParams
    bool Body = false;    // its body has begun: the parameters are bound
    bool AfterSlash = false;
    bool Outermost = false;  // a defun within no other
  };
  struct TParam {
    uint32_t Name;
    bool Local;
    uint32_t Mentions;  // the name's count when the body began
    uint32_t Written;   // its spelling
  };

  TRole NextRole() {
    if (FFrames.empty())
      return TRole::Code;
    TFrame& frame = FFrames.back();
    const uint32_t k = frame.Index++;
    switch (frame.Form) {
      case TForm::Head:
        return TRole::Head;
      case TForm::DataHead:
        return TRole::DataHead;
      case TForm::Code:
        return TRole::Code;
      case TForm::Data:
        return TRole::Data;
      case TForm::Defun:
        if (k == 1)
          return TRole::Name;
        if (k == 2)
          return TRole::Args;
        StartBody(frame);
        return TRole::Code;
      case TForm::Lambda:
        if (k == 1)
          return TRole::Args;
        StartBody(frame);
        return TRole::Code;
      case TForm::Setq:
        return k % 2 ? TRole::Target : TRole::Code;
      case TForm::Foreach:
        if (k == 1)
          return TRole::Var;
        if (k >= 3)
          StartBody(frame);
        return TRole::Code;
      case TForm::Cond:
        return TRole::Clause;
      case TForm::Args:
        return TRole::ArgItem;
    }
    return TRole::Code;
  }

  // A first element that is no symbol: the list is no special form.
  void Settle(TRole role) {
    if (role == TRole::Head)
      FFrames.back().Form = TForm::Code;
    else if (role == TRole::DataHead)
      FFrames.back().Form = TForm::Data;
  }

  void StartBody(TFrame& frame) {
    if (frame.Body)
      return;
    frame.Body = true;
    // The body of the definition this frame is begins: what it mentions and calls is logged.
    if constexpr (kDefinitions)
      if (!FDefinitions.empty() && FDefinitions.back().Frame == FFrames.size() - 1 && !FSkimming) {
        TOpenDefinition& open = FDefinitions.back();
        open.Body = true;
        open.Mentions = uint32_t(FMentionLog.size());
        open.Calls = uint32_t(FCallLog.size());
        ++FOpenBodies;
      }
    for (size_t i = frame.Params; i < FParams.size(); ++i) {
      TFileNames::TLocal& name = FNames.Local(FParams[i].Name);
      ++name.Bound;
      FParams[i].Mentions = name.Mentions;
    }
  }

  void End(const TFrame& frame) {
    if (frame.Form == TForm::Defun || frame.Form == TForm::Lambda || frame.Form == TForm::Foreach) {
      for (size_t i = frame.Params; i < FParams.size(); ++i) {
        const TParam& param = FParams[i];
        TFileNames::TLocal& name = FNames.Local(param.Name);
        if (frame.Body)
          --name.Bound;
        if (param.Local && frame.Form != TForm::Foreach && !FQuiet &&
            (!frame.Body || name.Mentions == param.Mentions))
          Report(frame.Line, TFindingKind::UnusedLocal, Text(param.Written), FOutermostName);
      }
      FParams.resize(frame.Params);
    }
    if (frame.Form == TForm::Defun) {
      --FDefuns;
      if (frame.Outermost)
        FOutermostName = 0;
      // The frame stood at FFrames.size() before it was taken off.
      if constexpr (kDefinitions)
        if (!FDefinitions.empty() && FDefinitions.back().Frame == FFrames.size())
          EndDefinition();
    }
  }

  // Gives the definition that ends its body's names and calls, each once.
  void EndDefinition() {
    const TOpenDefinition open = FDefinitions.back();
    FDefinitions.pop_back();
    TFileSummary::TDefinition& definition = FSummary.Definitions[open.Index];
    definition.Mentions = definition.MentionsEnd = uint32_t(FSummary.BodyMentions.size());
    definition.Calls = definition.CallsEnd = uint32_t(FSummary.BodyCalls.size());
    if (!open.Body)
      return;
    FSeen.resize(FNames.Locals().size());
    ++FSeenMark;
    for (size_t i = open.Mentions; i < FMentionLog.size(); ++i) {
      const uint32_t id = FMentionLog[i];
      if (FSeen[id] != FSeenMark) {
        FSeen[id] = FSeenMark;
        FSummary.BodyMentions.push_back(FNames.Local(id).Name);
      }
    }
    ++FSeenMark;
    for (size_t i = open.Calls; i < FCallLog.size(); ++i) {
      const TLoggedCall& call = FCallLog[i];
      if (FSeen[call.Local] != FSeenMark) {
        FSeen[call.Local] = FSeenMark;
        FSummary.BodyCalls.push_back({FNames.Local(call.Local).Name, call.Line, Text(call.Written), 0});
      }
    }
    definition.MentionsEnd = uint32_t(FSummary.BodyMentions.size());
    definition.CallsEnd = uint32_t(FSummary.BodyCalls.size());
    if (--FOpenBodies == 0) {
      FMentionLog.clear();
      FCallLog.clear();
    }
  }

  void Mention(uint32_t id) {
    ++FNames.Local(id).Mentions;
    if constexpr (kDefinitions)
      if (FOpenBodies)
        FMentionLog.push_back(id);
  }

  void Report(int line, TFindingKind kind, uint32_t name, uint32_t function) {
    FSummary.Findings.Entries.push_back({line, kind, name, function});
  }

  // The index of a spelling in the texts of the file's findings.
  uint32_t Text(uint32_t written) {
    TFileNames::TSpelling& spelling = FNames.Spelling(written);
    if (spelling.Text == 0) {
      spelling.Text = uint32_t(FSummary.Findings.Texts.size());
      FSummary.Findings.Texts.emplace_back(spelling.Bytes, spelling.Size);
    }
    return spelling.Text;
  }

  TNameTable& FTable;
  TFileNames& FNames;
  TFileSummary& FSummary;
  const bool FSkimming;  // FSummary.Skim
  const bool FQuiet;     // FSummary.Quiet
  bool Skimming() const { return kDefinitions && FSkimming; }
  TStack<TFrame> FFrames;
  std::vector<TParam> FParams;
  bool FQuoted = false;  // a "'" waits for its datum
  int FDefuns = 0;       // defun forms open
  uint32_t FDefunSerial = 0;
  uint32_t FOutermostName = 0;  // its text, 0 for none

  // The definitions open (KeepDefinitions), the innermost last, and what the
  // bodies open mention and call, in text order: a body's part of the logs
  // begins where it did.
  struct TOpenDefinition {
    uint32_t Frame;  // its place in FFrames
    uint32_t Index;  // in FSummary.Definitions
    bool Body = false;
    uint32_t Mentions = 0, Calls = 0;
  };
  struct TLoggedCall {
    uint32_t Local;
    int Line;
    uint32_t Written;
  };
  std::vector<TOpenDefinition> FDefinitions;
  int FOpenBodies = 0;
  std::vector<uint32_t> FMentionLog;
  std::vector<TLoggedCall> FCallLog;
  std::vector<uint32_t> FSeen;  // by the file's name: the mark of the last pass that met it
  uint32_t FSeenMark = 0;
};

// A reading thread's tables.
struct TReading {
  explicit TReading(const TKnownNames& known) : Table(known), Names(Table) {}
  TNameTable Table;
  TFileNames Names;
};

// The findings' entries and texts as a few bytes each: the number of texts,
// each text's length and bytes, then each entry as its line's distance from
// the one before and its kind, its name and its function (numbers of seven
// bits a byte, the high bit saying that more follow).
void AppendNumber(std::string& out, uint64_t number) {
  while (number >= 0x80) {
    out.push_back(char(number | 0x80));
    number >>= 7;
  }
  out.push_back(char(number));
}

uint64_t TakeNumber(const char*& p) {
  uint64_t number = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*p++);
    number |= uint64_t(byte & 0x7F) << shift;
    if (byte < 0x80)
      return number;
  }
}

void PackFindings(TFileFindings& findings, std::string& packed) {
  packed.clear();
  AppendNumber(packed, findings.Texts.size());
  for (const std::string& text : findings.Texts) {
    AppendNumber(packed, text.size());
    packed += text;
  }
  AppendNumber(packed, findings.Entries.size());
  int line = 0;
  for (const TEntry& entry : findings.Entries) {
    AppendNumber(packed, uint64_t(entry.Line - line) << 3 | uint64_t(entry.Kind));
    AppendNumber(packed, entry.Name);
    AppendNumber(packed, entry.Function);
    line = entry.Line;
  }
  packed.shrink_to_fit();
  findings.Entries = std::vector<TEntry>();
  findings.Texts = std::vector<std::string>();
}

// A summary that packed nothing (a file not read, or left by a cancel) unpacks to nothing.
void UnpackFindings(const std::string& packed, TFileFindings& findings) {
  if (packed.empty())
    return;
  const char* p = packed.data();
  findings.Texts.resize(size_t(TakeNumber(p)));
  for (std::string& text : findings.Texts) {
    const size_t size = size_t(TakeNumber(p));
    text.assign(p, size);
    p += size;
  }
  findings.Entries.resize(size_t(TakeNumber(p)));
  int line = 0;
  for (TEntry& entry : findings.Entries) {
    const uint64_t step = TakeNumber(p);
    line += int(step >> 3);
    entry.Line = line;
    entry.Kind = TFindingKind(step & 7);
    entry.Name = uint32_t(TakeNumber(p));
    entry.Function = uint32_t(TakeNumber(p));
  }
}

// The bytes the reader reads: a text in a page of two-byte characters as
// characters (the second byte of a pair may look like a "\\" or a "|"), kept
// in `utf8`, and no UTF-8 byte order mark. `encoding` becomes theirs.
std::string_view ReadableText(std::string_view bytes, TEncoding& encoding, std::string& utf8) {
  if (IsDoubleByte(encoding) && !IsAscii(bytes)) {
    utf8 = TextToUtf8(bytes, encoding);
    bytes = utf8;
    encoding = TEncoding::Utf8;
  }
  if (encoding == TEncoding::Utf8Bom && bytes.starts_with("\xEF\xBB\xBF"))
    bytes.remove_prefix(3);
  return bytes;
}

// A piece of a file's text: whole forms, from the line the piece begins on.
struct TPiece {
  std::string_view Text;
  int FirstLine = 1;
};

// Reads pieces of one file's readable bytes, in text order, as the file
// would read with all but them blank; they stand in `all`. After each piece,
// `ends` (when given) gets how many definitions the summary has.
void ReadPieces(std::string_view all, std::span<const TPiece> pieces, TEncoding encoding, TReading& reading,
                TFileSummary& summary, std::vector<uint32_t>* ends = nullptr) {
  summary.Findings.Encoding = encoding;
  reading.Names.Start(all, encoding, reading.Table.NextFile());
  const auto read = [&](auto& checker) {
    for (const TPiece& piece : pieces) {
      ReadLisp(piece.Text, checker, piece.FirstLine);
      if (ends)
        ends->push_back(uint32_t(summary.Definitions.size()));
    }
    checker.Finish();
  };
  if (summary.KeepDefinitions) {
    TFileChecker<true> checker(reading.Table, reading.Names, summary);
    read(checker);
  } else {
    TFileChecker<false> checker(reading.Table, reading.Names, summary);
    read(checker);
  }
  std::vector<TEntry>& entries = summary.Findings.Entries;
  if (!summary.Skim)
    std::sort(entries.begin(), entries.end(), TEntryBefore{summary.Findings.Texts});
  if (summary.Pack)
    PackFindings(summary.Findings, summary.Packed);
}

// Reads readable bytes.
void ReadText(std::string_view bytes, TEncoding encoding, TReading& reading, TFileSummary& summary) {
  const TPiece whole{bytes, 1};
  ReadPieces(bytes, {&whole, 1}, encoding, reading, summary);
}

// What the index of a file looks at in 64 bytes, a bit per byte (bit k: the byte at k).
struct TIndexBlock {
  uint64_t Quote, Semicolon, Open, Close, Apostrophe;
  uint64_t Backslash, Break;  // \\, and CR or LF: only in a block with a '"' or a ';'
  uint64_t High;   // 0x7F and above
  uint64_t Defun;  // "defun" in any case begins here
};

// Whether the 4 bytes at `p` are "efun" in any case.
inline bool EfunAt(const char* p) {
  uint32_t four, efun;
  std::memcpy(&four, p, 4);
  std::memcpy(&efun, "efun", 4);
  return (four | 0x20202020u) == efun;
}

// The 64 bytes at `p`; the 4 bytes after them must be readable.
inline TIndexBlock ClassifyForIndex(const char* p) {
  TIndexBlock block{};
  uint64_t d = 0;  // "d" in any case: where "defun" may begin
#ifdef KELMORA_READER_SSE2
  const __m128i lower = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F);
  const auto eq = [](__m128i x, char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
  const auto bits = [](__m128i x) { return uint64_t(uint16_t(_mm_movemask_epi8(x))); };
  __m128i x[4];
  for (int j = 0; j < 4; ++j) {
    const int at = 16 * j;
    x[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    d |= bits(eq(_mm_or_si128(x[j], lower), 'd')) << at;
    block.Quote |= bits(eq(x[j], '"')) << at;
    block.Semicolon |= bits(eq(x[j], ';')) << at;
    block.Open |= bits(eq(x[j], '(')) << at;
    block.Close |= bits(eq(x[j], ')')) << at;
    block.Apostrophe |= bits(eq(x[j], '\'')) << at;
    block.High |= bits(_mm_cmpeq_epi8(_mm_max_epu8(x[j], del), x[j])) << at;
  }
  if (block.Quote | block.Semicolon) {
    for (int j = 0; j < 4; ++j) {
      const int at = 16 * j;
      block.Backslash |= bits(eq(x[j], '\\')) << at;
      block.Break |= bits(_mm_or_si128(eq(x[j], '\n'), eq(x[j], '\r'))) << at;
    }
  }
#else
  for (int k = 0; k < 64; ++k) {
    const uint64_t bit = uint64_t(1) << k;
    const unsigned char c = static_cast<unsigned char>(p[k]);
    d |= (c | 0x20) == 'd' ? bit : 0;
    block.Quote |= c == '"' ? bit : 0;
    block.Semicolon |= c == ';' ? bit : 0;
    block.Open |= c == '(' ? bit : 0;
    block.Close |= c == ')' ? bit : 0;
    block.Apostrophe |= c == '\'' ? bit : 0;
    block.Backslash |= c == '\\' ? bit : 0;
    block.Break |= c == '\n' || c == '\r' ? bit : 0;
    block.High |= c >= 0x7F ? bit : 0;
  }
#endif
  // Few bytes are a "d": the rest of the word is looked at only after those.
  for (; d; d &= d - 1) {
    const int k = std::countr_zero(d);
    block.Defun |= EfunAt(p + k + 1) ? uint64_t(1) << k : 0;
  }
  return block;
}

// A byte that ends an atom.
bool Delimits(char c) {
  return static_cast<unsigned char>(c) <= 0x20 || c == '(' || c == ')' || c == '\'' || c == '"' || c == ';';
}

// Whether an atom is one of the words that give a form its meaning (ASCII letters in any case).
bool IsFormWord(std::string_view atom) {
  for (const TWordText& word : kWords) {
    if (atom.size() != word.Text.size())
      continue;
    size_t k = 0;
    while (k < atom.size() && (atom[k] >= 'A' && atom[k] <= 'Z' ? char(atom[k] + 32) : atom[k]) == word.Text[k])
      ++k;
    if (k == atom.size())
      return true;
  }
  return false;
}

// What the index of a library keeps of a definition: a thread's
// definitions stand in one array, their names' bytes in one string, so that
// a library of 200,000 definitions costs a few allocations, not a few for each.
struct TIndexedDefinition {
  size_t Hash;        // SortKeyHashCI of its name
  size_t Begin, End;  // the bytes of its unit (see IndexText) in the text indexed
  size_t Offset;      // its name's bytes in TIndexSink::Names
  size_t Size;
  int Line;             // of its "("
  uint32_t File = 0;    // its file among the sink's Files
  uint32_t Next = THashIndex::kNone;  // the next of the sink's definitions with its hash
};
// The files one thread indexed, and their definitions, found by their hashes.
template <class TFile>
struct TIndexSink {
  std::vector<TIndexedDefinition> Definitions;
  std::string Names;
  THashIndex Hashes;  // by hash: the first of the definitions with it, the others after it (Next)
  std::vector<TFile*> Files;  // none for a file that has changed since
  std::string_view Name(const TIndexedDefinition& d) const { return std::string_view(Names).substr(d.Offset, d.Size); }

  // Lets the definition at `i` be found by its hash. A name may be defined
  // in thousands of files: the index holds each hash once.
  void Add(uint32_t i) {
    TIndexedDefinition& d = Definitions[i];
    const uint32_t first = First(d.Hash);
    if (first == THashIndex::kNone) {
      Hashes.Insert(d.Hash, i);
    } else {
      d.Next = Definitions[first].Next;
      Definitions[first].Next = i;
    }
  }
  // Calls `each(i)` for every definition whose name has `hash`.
  template <class TEach>
  void Each(uint64_t hash, TEach&& each) const {
    for (uint32_t i = First(hash); i != THashIndex::kNone; i = Definitions[i].Next)
      each(i);
  }

 private:
  // The first definition with `hash`; kNone when there is none.
  uint32_t First(uint64_t hash) const { return Hashes.Find(hash, [](uint32_t) { return true; }); }
};

// Indexes a text that reads simply: its code (all but strings and comments)
// has no byte from 0x7F on, and the word defun (or defun-q) stands only as
// the first element of a list, with nothing but blanks before it and before
// the NAME after it, at most kShallow deep, in lists that are none quoted
// and all plain calls (their first element a symbol that is no word of a
// form), but for one defun around it: one that stands so itself, the list
// around the inner one among its BODY. The outermost such defun (a unit)
// reads as it would alone: no scope, quote or defun is open around it; its
// definitions are its own and those of the defuns within it. A text with a
// defun anywhere else, or a comment where one would matter, does not read
// simply. Adds the definitions' names, lines and the bytes of their units to
// `sink`, in text order; gives false, and leaves the sink as it was, for a
// text that does not read so.
template <class TSink>
bool IndexText(std::string_view text, TSink& sink) {
  using namespace lispreader_detail;
  constexpr int kShallow = 2;
  const char* const s = text.data();
  const size_t n = text.size();
  int depth = 0;
  // The lists open down to kShallow deep: where they begin, and whether a "'" quotes them.
  struct TOpen {
    size_t At;
    bool Quoted;
  };
  TOpen open[kShallow];
  size_t quoted = SIZE_MAX;  // the "(" a "'" quotes
  int defines = 0;           // the depth of the unit open, 0 for none
  size_t unit = 0;           // its first definition
  size_t args = 0;           // where its ARGS end; while argsOpen, the "(" they begin with
  bool argsOpen = false;     // its ARGS are a list not yet closed
  size_t counted = 0;        // lines are counted up to here
  int line = 1;
  const size_t firstDefinition = sink.Definitions.size(), firstName = sink.Names.size();
  const auto blanks = [&](size_t at) {
    while (at < n && static_cast<unsigned char>(s[at]) <= 0x20)
      ++at;
    return at;
  };
  const auto atomEnd = [&](size_t at) {
    while (at < n && !Delimits(s[at]))
      ++at;
    return at;
  };
  // Reads the bits `code` of the block at `i`: code, no string or comment.
  const auto read = [&](const TIndexBlock& block, size_t i, uint64_t code) {
    if (block.High & code)
      return false;
    const uint64_t opens = block.Open & code, closes = block.Close & code;
    const uint64_t defuns = block.Defun & code;
    // The lists still to open and close in the bits not read yet.
    int opening = BitCount(opens), closing = BitCount(closes);
    if (depth > closing + kShallow && !defuns) {
      // Deep lists only, which matter to nothing: only the depth changes.
      depth += opening - closing;
    } else {
      for (uint64_t events = opens | closes | defuns | (block.Apostrophe & code); events; events &= events - 1) {
        const size_t at = i + size_t(std::countr_zero(events));
        const char c = s[at];
        if (c == '(') {
          if (depth < kShallow)
            open[depth] = {at, at == quoted};
          ++depth;
          --opening;
          // From here on the lists are deep again: only the depth changes.
          if (depth > closing + kShallow && !(defuns & (events & (events - 1)))) {
            depth += opening - closing;
            break;
          }
        } else if (c == ')') {
          --closing;
          if (depth > 0 && --depth < defines) {
            for (size_t d = unit; d < sink.Definitions.size(); ++d)
              sink.Definitions[d].End = at + 1;
            defines = 0;
          } else if (argsOpen && depth == defines && depth < kShallow && open[depth].At == args) {
            args = at;
            argsOpen = false;
          }
        } else if (c == '\'') {
          if (depth < kShallow) {
            const size_t next = blanks(at + 1);
            if (next < n && (s[next] == ';' || s[next] == '\''))
              return false;
            if (next < n && s[next] == '(')
              quoted = next;
          }
        } else {
          // "defun": the word only when the atom is no longer.
          if (at > 0 && !Delimits(s[at - 1]))
            continue;
          size_t end = at + 5;
          if (end + 1 < n && s[end] == '-' && (s[end + 1] | 0x20) == 'q')
            end += 2;
          if (end < n && !Delimits(s[end]))
            continue;
          if (depth == 0 || depth > kShallow)
            return false;
          const TOpen& form = open[depth - 1];
          bool head = true;
          for (size_t b = form.At + 1; b < at; ++b) {
            if (s[b] == ';')
              return false;
            head = head && static_cast<unsigned char>(s[b]) <= 0x20;
          }
          if (!head)
            continue;  // an element of a list, no form of its own
          if (form.Quoted)
            return false;
          // Within a unit, the list around this defun must stand among the unit's BODY.
          if (defines && (depth == defines || argsOpen || open[defines].At <= args))
            return false;
          for (int k = defines; k + 1 < depth; ++k) {
            const size_t first = blanks(open[k].At + 1);
            if (open[k].Quoted || first >= n || Delimits(s[first]) ||
                IsFormWord(std::string_view(s + first, atomEnd(first) - first)))
              return false;
          }
          const size_t name = blanks(end);
          if (name < n && s[name] == ';')
            return false;
          if (name == n || Delimits(s[name])) {
            if (defines)
              return false;
            continue;  // no symbol names it: it defines nothing, and is no unit
          }
          const std::string_view bytes(s + name, atomEnd(name) - name);
          if (IsLispNumber(bytes)) {
            if (defines)
              return false;
            continue;
          }
          if (!defines) {
            const size_t after = blanks(name + bytes.size());
            if (after < n && s[after] == ';')
              return false;
            defines = depth;
            unit = sink.Definitions.size();
            argsOpen = after < n && s[after] == '(';
            args = argsOpen ? after : after < n && !Delimits(s[after]) ? atomEnd(after) : after;
          }
          line += int(CountLispLineEnds(s, counted, form.At, n));
          counted = form.At;
          // An ASCII name is its own UTF-8 form: it goes to the library as it stands.
          sink.Definitions.push_back(
              {SortKeyHashCI(bytes), open[defines - 1].At, 0, sink.Names.size(), bytes.size(), line});
          sink.Names.append(bytes);
        }
      }
    }
    return true;
  };
  char padded[64 + 8];
  for (size_t i = 0; i < n;) {
    const char* p = s + i;
    const size_t left = n - i;
    if (left < 64 + 4) {
      std::memset(padded, 0, sizeof padded);
      std::memcpy(padded, p, left);
      p = padded;
    }
    const TIndexBlock block = ClassifyForIndex(p);
    const uint64_t inText = left >= 64 ? ~uint64_t(0) : (uint64_t(1) << left) - 1;
    size_t next = i + std::min<size_t>(left, 64);
    // Strings and line comments that end within the block are passed over in it.
    for (uint64_t live = inText; live;) {
      const uint64_t starts = (block.Quote | block.Semicolon) & live;
      if (!read(block, i, starts ? live & ((starts & (~starts + 1)) - 1) : live)) {
        sink.Definitions.resize(firstDefinition);
        sink.Names.resize(firstName);
        return false;
      }
      if (!starts)
        break;
      const unsigned k = unsigned(std::countr_zero(starts));
      const size_t at = i + k;
      const uint64_t after = k == 63 ? 0 : inText & (~uint64_t(0) << (k + 1));
      if (s[at] == '"') {
        const uint64_t quotes = block.Quote & after;
        if (quotes && !(block.Backslash & after & ((quotes & (~quotes + 1)) - 1))) {
          const unsigned close = unsigned(std::countr_zero(quotes));
          live = close == 63 ? 0 : inText & (~uint64_t(0) << (close + 1));
          continue;
        }
        const size_t close = StringClose(s, at + 1, n);
        next = close == n ? n : close + 1;
        break;
      }
      if (at + 1 < n && s[at + 1] == '|') {
        const size_t close = BlockCommentEnd(s, at + 2, n);
        next = close == n ? n : close + 2;
        break;
      }
      const uint64_t breaks = block.Break & after;
      if (breaks) {
        live = inText & ~((breaks & (~breaks + 1)) - 1);
        continue;
      }
      next = LineEnd(s, at, n);
      break;
    }
    i = next;
  }
  if (defines)
    for (size_t d = unit; d < sink.Definitions.size(); ++d)
      sink.Definitions[d].End = n;
  return true;
}

// Reads a file's bytes into its summary, as the summary asks.
void CheckText(std::string_view bytes, TEncoding encoding, TReading& reading, TFileSummary& summary) {
  std::string utf8;
  bytes = ReadableText(bytes, encoding, utf8);
  ReadText(bytes, encoding, reading, summary);
}

// The names of all the tables as one: each name once under the case-blind
// rule, with what the whole library did with it.
class TLibraryNames {
 public:
  struct TUse {
    bool Mentioned = false, Set = false, Defined = false;
  };

  // The library's number of the name, added when new.
  uint32_t Add(const TNameTable::TText& name) {
    const uint32_t found =
        FIndex.Find(name.Hash, [&](uint32_t i) { return SameTextCI(*FTexts[i], name.Text); });
    if (found != THashIndex::kNone)
      return found;
    FIndex.Insert(name.Hash, uint32_t(FTexts.size()));
    FTexts.push_back(&name.Text);
    FUses.emplace_back();
    return uint32_t(FTexts.size() - 1);
  }
  TUse& Use(uint32_t i) { return FUses[i]; }
  const std::string& Text(uint32_t i) const { return *FTexts[i]; }

 private:
  std::vector<const std::string*> FTexts;  // in the tables
  std::vector<TUse> FUses;
  THashIndex FIndex;
};

// Puts the entries from `local` on, which the library decided, among the
// file's own (those before it) in the order of FindingBefore.
void MergeLibraryEntries(TFileFindings& findings, size_t local) {
  if (findings.Entries.size() <= local)
    return;
  const TEntryBefore before{findings.Texts};
  const auto middle = findings.Entries.begin() + long(local);
  std::sort(middle, findings.Entries.end(), before);
  std::inplace_merge(findings.Entries.begin(), middle, findings.Entries.end(), before);
}

// Decides the findings that need the whole library, from every file's
// summary, and hands each file's findings to `each` in the order of the
// files, moved out of its summary (unpacked when it was packed).
template <class TEach>
void Resolve(std::vector<TFileSummary>& files, const std::vector<std::unique_ptr<TReading>>& readings,
             TEach&& each) {
  constexpr uint32_t kNone = UINT32_MAX;
  TLibraryNames names;
  std::vector<std::vector<uint32_t>> global(readings.size());
  for (size_t t = 0; t < readings.size(); ++t) {
    const TNameTable& table = readings[t]->Table;
    global[t].assign(table.Names().size(), kNone);
    for (size_t i = 0; i < table.Names().size(); ++i) {
      const TNameTable::TName& name = table.Names()[i];
      // Only a name defined or called somewhere decides anything.
      if (!name.Defined && !name.Called)
        continue;
      const uint32_t g = global[t][i] = names.Add(table.Text(uint32_t(i)));
      names.Use(g).Defined |= name.Defined;
    }
  }
  for (size_t t = 0; t < readings.size(); ++t) {
    const TNameTable& table = readings[t]->Table;
    for (size_t i = 0; i < table.Names().size(); ++i) {
      const TNameTable::TName& name = table.Names()[i];
      if (!name.Mentioned && !name.Set)
        continue;
      uint32_t g = global[t][i];
      if (g == kNone)
        g = global[t][i] = names.Add(table.Text(uint32_t(i)));
      TLibraryNames::TUse& use = names.Use(g);
      use.Mentioned |= name.Mentioned;
      use.Set |= name.Set;
    }
  }
  for (size_t f = 0; f < files.size(); ++f) {
    TFileSummary& file = files[f];
    TFileFindings findings = std::move(file.Findings);
    UnpackFindings(file.Packed, findings);
    file.Packed = std::string();
    findings.File = int(f);
    const size_t local = findings.Entries.size();
    for (const TFileSummary::TCall& call : file.Calls) {
      const TLibraryNames::TUse& use = names.Use(global[file.Table][call.Name]);
      if (!use.Defined && !use.Set)
        findings.Entries.push_back({call.Line, TFindingKind::UnknownFunction, call.Text, call.Function});
    }
    for (const TFileSummary::TDefine& define : file.Defines) {
      const uint32_t g = global[file.Table][define.Name];
      if (!names.Use(g).Mentioned && !MayGoUnused(names.Text(g)))
        findings.Entries.push_back({define.Line, TFindingKind::UnusedFunction, define.Text, define.Text});
    }
    MergeLibraryEntries(findings, local);
    file = TFileSummary();
    each(std::move(findings));
  }
}

std::vector<TFileFindings> Resolve(std::vector<TFileSummary>& files,
                                   const std::vector<std::unique_ptr<TReading>>& readings) {
  std::vector<TFileFindings> out;
  out.reserve(files.size());
  Resolve(files, readings, [&](TFileFindings&& findings) { out.push_back(std::move(findings)); });
  return out;
}

}  // namespace

std::string_view FindingKindText(TFindingKind kind) {
  switch (kind) {
    case TFindingKind::UnclosedParen:
      return "unclosed-paren";
    case TFindingKind::ExtraParen:
      return "extra-paren";
    case TFindingKind::UnclosedString:
      return "unclosed-string";
    case TFindingKind::UnclosedComment:
      return "unclosed-comment";
    case TFindingKind::Undeclared:
      return "undeclared";
    case TFindingKind::UnusedLocal:
      return "unused-local";
    case TFindingKind::UnknownFunction:
      return "unknown-function";
    case TFindingKind::UnusedFunction:
      return "unused-function";
  }
  return {};
}

bool FindingBefore(const TFinding& a, const TFinding& b) {
  if (a.Line != b.Line)
    return a.Line < b.Line;
  if (a.Kind != b.Kind)
    return FindingKindText(a.Kind) < FindingKindText(b.Kind);
  if (a.Name != b.Name)
    return a.Name < b.Name;
  return a.Function < b.Function;
}

namespace {

// Reads the files at `paths` on a few threads, each with a reading's tables:
// those of `readings`, and new ones when there are too few. Calls
// `read(i, t, bytes)` with the bytes of file i and the number of the table,
// or `failed(i, t, errno)` when the file cannot be read. Files not yet begun
// when `cancel` is set are left alone.
// The most threads that read a library at once.
constexpr size_t kMostReaders = 8;

// How many threads read a library at most on this machine.
size_t ReadingThreads() { return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMostReaders); }

// Calls `work(i, t)` for i from 0 to `count` on at most kMostReaders threads,
// each with at least `least` items to do, t (below kMostReaders) being the
// thread's reading among `readings` (made when there are too few).
template <class TWork>
void RunEach(size_t count, const TKnownNames& known, std::vector<std::unique_ptr<TReading>>& readings,
             const std::atomic<bool>* cancel, TWork&& work, size_t least = 8) {
  const size_t workers = 1 + std::min(ReadingThreads() - 1, count / least);
  while (readings.size() < workers)
    readings.push_back(std::make_unique<TReading>(known));
  std::atomic<size_t> next{0};
  auto run = [&](size_t t) {
    for (;;) {
      const size_t i = next.fetch_add(1);
      if (i >= count || (cancel && cancel->load()))
        return;
      work(i, t);
    }
  };
  std::vector<std::thread> threads;
  for (size_t t = 1; t < workers; ++t)
    threads.emplace_back(run, t);
  run(0);
  for (std::thread& thread : threads)
    thread.join();
}

template <class TRead, class TFailed>
void ReadEach(const std::vector<std::string>& paths, const TKnownNames& known,
              std::vector<std::unique_ptr<TReading>>& readings, const std::atomic<bool>* cancel, TRead&& read,
              TFailed&& failed) {
  std::vector<TFileBuffer> buffers(ReadingThreads());  // reused from file to file
  RunEach(paths.size(), known, readings, cancel, [&](size_t i, size_t t) {
    TFileBuffer& text = buffers[t];
    if (ReadWholeFileInto(paths[i], text))
      read(i, t, text.View());
    else
      failed(i, t, errno);
  });
}

// Reads the files at `paths` into their summaries (see ReadEach).
void ReadLibrary(const std::vector<std::string>& paths, const TKnownNames& known,
                 std::vector<std::unique_ptr<TReading>>& readings, std::vector<TFileSummary>& summaries,
                 const std::atomic<bool>* cancel) {
  ReadEach(
      paths, known, readings, cancel,
      [&](size_t i, size_t t, std::string_view bytes) {
        summaries[i].Table = t;
        CheckText(bytes, FileEncoding(paths[i], bytes), *readings[t], summaries[i]);
      },
      [&](size_t i, size_t t, int error) {
        summaries[i].Table = t;
        summaries[i].Findings.Read = false;
        summaries[i].Findings.Error = error;
      });
}

}  // namespace

std::vector<TFileFindings> CheckLibrary(const std::vector<std::string>& paths, const TKnownNames& known,
                                        const std::atomic<bool>* cancel) {
  std::vector<std::unique_ptr<TReading>> readings;
  std::vector<TFileSummary> summaries(paths.size());
  for (TFileSummary& summary : summaries)
    summary.Pack = true;
  ReadLibrary(paths, known, readings, summaries, cancel);
  return Resolve(summaries, readings);
}

bool CheckLibraryEach(const std::vector<std::string>& paths, const TKnownNames& known,
                      const std::function<bool(const std::vector<const TFileFindings*>&)>& unread,
                      const std::function<void(const TFileFindings&)>& each) {
  std::vector<std::unique_ptr<TReading>> readings;
  std::vector<TFileSummary> summaries(paths.size());
  for (TFileSummary& summary : summaries)
    summary.Pack = true;
  ReadLibrary(paths, known, readings, summaries, nullptr);
  std::vector<const TFileFindings*> failed;
  for (size_t f = 0; f < summaries.size(); ++f)
    if (!summaries[f].Findings.Read) {
      summaries[f].Findings.File = int(f);
      failed.push_back(&summaries[f].Findings);
    }
  if (!unread(failed))
    return false;
  Resolve(summaries, readings, [&](TFileFindings&& findings) { each(findings); });
  return true;
}

struct TLibraryCheck::TImpl {
  static constexpr uint32_t kNone = UINT32_MAX;

  explicit TImpl(TKnownNames known) : Known(std::move(known)) {
    Readings.push_back(std::make_unique<TReading>(Known));
  }

  // How many files define, mention and set a name of the library.
  struct TCount {
    int Defined = 0, Mentioned = 0, Set = 0;
  };
  // What decides a name's findings elsewhere: bit 0, calls of it are
  // unknown; bit 1, its defuns are unused.
  int Status(uint32_t g) const {
    const TCount& count = Counts[g];
    return (count.Defined == 0 && count.Set == 0 ? 1 : 0) | (count.Mentioned == 0 ? 2 : 0);
  }

  // A file as the library keeps it: the findings it decides alone, and what
  // it does with names, by their library numbers. Its own findings are kept
  // packed (a few bytes each) beside the whole list Findings gives: a library
  // may have a million.
  struct TState {
    std::string Path;
    TFileFindings Own;  // with no entries or texts: they are in Packed
    std::string Packed;
    std::vector<TFileSummary::TDefine> Defines;
    std::vector<TFileSummary::TCall> Calls;
    std::vector<uint32_t> Defined, Mentioned, Set;  // each once
    std::shared_ptr<const TFileFindings> Findings;
  };

  // The library's number of a name of table `t`.
  uint32_t Global(size_t t, uint32_t name) {
    const TNameTable& table = Readings[t]->Table;
    std::vector<uint32_t>& map = Map[t];
    if (map.size() < table.Names().size())
      map.resize(table.Names().size(), kNone);
    if (map[name] == kNone) {
      map[name] = AddName(table.Text(name));
      if (Counts.size() <= map[name])
        Counts.resize(map[name] + 1);
    }
    return map[name];
  }

  // The names are kept as texts of their own: a table's texts move as it grows.
  uint32_t AddName(const TNameTable::TText& name) {
    const uint32_t found =
        NameIndex.Find(name.Hash, [&](uint32_t i) { return SameTextCI(NameTexts[i], name.Text); });
    if (found != THashIndex::kNone)
      return found;
    NameIndex.Insert(name.Hash, uint32_t(NameTexts.size()));
    NameTexts.push_back(name.Text);
    return uint32_t(NameTexts.size() - 1);
  }

  void Adopt(TState& state, TFileSummary& summary) {
    const size_t t = summary.Table;
    state.Own = std::move(summary.Findings);
    state.Packed = std::move(summary.Packed);
    state.Defines = std::move(summary.Defines);
    state.Calls = std::move(summary.Calls);
    state.Defined.clear();
    for (TFileSummary::TDefine& define : state.Defines) {
      define.Name = Global(t, define.Name);
      state.Defined.push_back(define.Name);
    }
    std::sort(state.Defined.begin(), state.Defined.end());
    state.Defined.erase(std::unique(state.Defined.begin(), state.Defined.end()), state.Defined.end());
    for (TFileSummary::TCall& call : state.Calls)
      call.Name = Global(t, call.Name);
    state.Mentioned.clear();
    for (uint32_t name : summary.Mentioned)
      state.Mentioned.push_back(Global(t, name));
    state.Set.clear();
    for (uint32_t name : summary.Set)
      state.Set.push_back(Global(t, name));
  }

  void Count(const TState& state, int sign) {
    for (uint32_t g : state.Defined)
      Counts[g].Defined += sign;
    for (uint32_t g : state.Mentioned)
      Counts[g].Mentioned += sign;
    for (uint32_t g : state.Set)
      Counts[g].Set += sign;
  }

  void Resolve(TState& state) {
    auto findings = std::make_shared<TFileFindings>(state.Own);
    UnpackFindings(state.Packed, *findings);
    const size_t local = findings->Entries.size();
    const auto unknown = [&](const TFileSummary::TCall& call) { return (Status(call.Name) & 1) != 0; };
    const auto unused = [&](const TFileSummary::TDefine& define) {
      return (Status(define.Name) & 2) && !MayGoUnused(NameTexts[define.Name]);
    };
    findings->Entries.reserve(local + size_t(std::count_if(state.Calls.begin(), state.Calls.end(), unknown) +
                                             std::count_if(state.Defines.begin(), state.Defines.end(), unused)));
    for (const TFileSummary::TCall& call : state.Calls)
      if (unknown(call))
        findings->Entries.push_back({call.Line, TFindingKind::UnknownFunction, call.Text, call.Function});
    for (const TFileSummary::TDefine& define : state.Defines)
      if (unused(define))
        findings->Entries.push_back({define.Line, TFindingKind::UnusedFunction, define.Text, define.Text});
    MergeLibraryEntries(*findings, local);
    state.Findings = std::move(findings);
  }

  // Reads one file alone, with the first reading's tables.
  TFileSummary Read(const std::string& path) {
    TFileSummary summary;
    summary.KeepNames = true;
    summary.Pack = true;
    if (!ReadWholeFileInto(path, Buffer)) {
      summary.Findings.Read = false;
      summary.Findings.Error = errno;
      return summary;
    }
    CheckText(Buffer.View(), DetectEncoding(Buffer.View()), *Readings[0], summary);
    return summary;
  }

  // Takes `before` (the file's state, none for a new file) out of the
  // counts and `after` (none for a file gone) into them, then decides again
  // the findings of the files whose names changed status.
  void Replace(const TState* before, const TState* after, size_t skip) {
    std::vector<std::pair<uint32_t, int>> touched;
    for (const TState* state : {before, after})
      if (state)
        for (const std::vector<uint32_t>* names : {&state->Defined, &state->Mentioned, &state->Set})
          for (uint32_t g : *names)
            touched.push_back({g, Status(g)});
    if (before)
      Count(*before, -1);
    if (after)
      Count(*after, +1);
    std::vector<bool> flipped;
    for (const auto& [g, status] : touched)
      if (Status(g) != status) {
        flipped.resize(Counts.size());
        flipped[g] = true;
      }
    if (flipped.empty())
      return;
    for (size_t f = 0; f < Files.size(); ++f) {
      if (f == skip)
        continue;
      TState& state = Files[f];
      bool affected = false;
      for (const TFileSummary::TCall& call : state.Calls)
        affected = affected || flipped[call.Name];
      for (const TFileSummary::TDefine& define : state.Defines)
        affected = affected || flipped[define.Name];
      if (affected)
        Resolve(state);
    }
  }

  TKnownNames Known;
  std::vector<std::unique_ptr<TReading>> Readings;
  std::vector<std::vector<uint32_t>> Map{1};  // by table: its names' library numbers
  std::vector<std::string> NameTexts;  // by library number
  THashIndex NameIndex;
  std::vector<TCount> Counts;
  std::vector<TState> Files;
  std::unordered_map<std::string, size_t> Index;  // by path, into Files
  TFileBuffer Buffer;
};

TLibraryCheck::TLibraryCheck(TKnownNames known) : F(std::make_unique<TImpl>(std::move(known))) {}

TLibraryCheck::~TLibraryCheck() = default;

void TLibraryCheck::CheckAll(const std::vector<std::string>& paths, const std::atomic<bool>* cancel) {
  TKnownNames known = std::move(F->Known);
  F = std::make_unique<TImpl>(std::move(known));
  std::vector<TFileSummary> summaries(paths.size());
  for (TFileSummary& summary : summaries) {
    summary.KeepNames = true;
    summary.Pack = true;
  }
  ReadLibrary(paths, F->Known, F->Readings, summaries, cancel);
  F->Map.assign(F->Readings.size(), {});
  F->Files.resize(paths.size());
  for (size_t f = 0; f < paths.size(); ++f) {
    TImpl::TState& state = F->Files[f];
    state.Path = paths[f];
    F->Adopt(state, summaries[f]);
    F->Count(state, +1);
    F->Index[paths[f]] = f;
  }
  // Only the first reading's tables read files from now on (Update): the
  // others' names all have their library numbers.
  F->Readings.resize(1);
  F->Map.resize(1);
  F->Readings[0]->Names.Release();
  for (TImpl::TState& state : F->Files)
    F->Resolve(state);
}

void TLibraryCheck::Update(const std::string& path, size_t at) {
  TFileSummary summary = F->Read(path);
  TImpl::TState state;
  state.Path = path;
  F->Adopt(state, summary);
  const auto found = F->Index.find(path);
  size_t f;
  if (found == F->Index.end()) {
    f = std::min(at, F->Files.size());
    F->Replace(nullptr, &state, SIZE_MAX);
    F->Files.insert(F->Files.begin() + long(f), std::move(state));
    for (auto& [p, index] : F->Index)
      if (index >= f)
        ++index;
    F->Index[path] = f;
  } else {
    f = found->second;
    F->Replace(&F->Files[f], &state, f);
    F->Files[f] = std::move(state);
  }
  F->Resolve(F->Files[f]);
}

void TLibraryCheck::Remove(const std::string& path) {
  const auto found = F->Index.find(path);
  if (found == F->Index.end())
    return;
  const size_t f = found->second;
  const TImpl::TState gone = std::move(F->Files[f]);
  F->Files.erase(F->Files.begin() + long(f));
  F->Index.erase(found);
  for (auto& [p, index] : F->Index)
    if (index > f)
      --index;
  F->Replace(&gone, nullptr, SIZE_MAX);
}

size_t TLibraryCheck::Count() const { return F->Files.size(); }

const std::string& TLibraryCheck::Path(size_t file) const { return F->Files[file].Path; }

const std::shared_ptr<const TFileFindings>& TLibraryCheck::Findings(size_t file) const {
  return F->Files[file].Findings;
}

struct TLibraryDefinitions::TImpl {
  static constexpr uint32_t kNone = UINT32_MAX;

  explicit TImpl(TKnownNames known) : Known(std::move(known)) {
    Readings.push_back(std::make_unique<TReading>(Known));
  }

  // A definition as a file keeps it: its names by their library numbers,
  // its ranges in the file's Mentions and Calls.
  struct TDefinitionState {
    uint32_t Name = 0;  // kNone for an index's (Unflatten)
    int Line = 0;
    uint32_t Written = 0;
    uint32_t Mentions = 0, MentionsEnd = 0, Calls = 0, CallsEnd = 0;
    // An indexed file's definition: the bytes of its unit, and what its
    // body mentions and calls once read (in place of the ranges above): its
    // place among the file's OwnBodies.
    size_t Begin = 0, End = 0;
    bool Body = true;
    uint32_t Own = UINT32_MAX;
  };
  struct TOwnBody {
    std::vector<uint32_t> Mentions;
    std::vector<TCall> Calls;
  };
  struct TState {
    std::string Path;
    size_t Position = 0;  // among the files
    bool Read = true;
    int Error = 0;
    TEncoding Encoding = TEncoding::Ansi;
    bool Bodies = true;  // false while only skimmed
    bool Indexed = false;  // only indexed (IndexText): its bodies are read one by one
    size_t Bytes = 0;      // an index's: the size of the file it was made of
    size_t Skipped = 0;    // an index's: the bytes before the text indexed (a byte order mark)
    bool SetsRead = true;  // false for an index until SettleSets reads what it sets
    // An index whose definitions are still only those of Sinks[Sink], from
    // First to Last: they become the file's own when first asked for (Unflatten).
    bool Flat = false;
    uint32_t Sink = 0, SinkFile = 0;
    size_t First = 0, Last = 0;
    std::vector<std::string> Texts;
    std::vector<TDefinitionState> Definitions;
    std::vector<TOwnBody> OwnBodies;  // an index's bodies read so far (their buffers stay where they are)
    std::vector<uint32_t> Mentions;
    std::vector<TCall> Calls;
    std::vector<uint32_t> Defined, Set;  // each once
  };

  static void Ask(TFileSummary& summary, bool skim) {
    summary.Quiet = true;  // the definitions want no findings
    summary.KeepNames = true;
    summary.KeepDefinitions = true;
    summary.Skim = skim;
  }

  // The library's number of a name of table `t`.
  uint32_t Global(size_t t, uint32_t name) {
    const TNameTable& table = Readings[t]->Table;
    std::vector<uint32_t>& map = Map[t];
    if (map.size() < table.Names().size())
      map.resize(table.Names().size(), kNone);
    if (map[name] == kNone) {
      const TNameTable::TText& text = table.Text(name);
      map[name] = GlobalOfText(text.Hash, text.Text);
    }
    return map[name];
  }

  // The library's number of a name in its UTF-8 form, whose SortKeyHashCI is `hash`.
  // A name new to the library takes the index's definitions of it along.
  uint32_t GlobalOfText(size_t hash, std::string_view text) {
    uint32_t found = Numbered(hash, text);
    if (found == kNone) {
      found = uint32_t(NameTexts.size());
      NameIndex.Insert(hash, found);
      NameTexts.emplace_back(text);
      Definers.emplace_back();
      SetCounts.push_back(0);
      EachIndexed(hash, text, [&](TState* state, uint32_t index, std::string_view) {
        Definers[found].push_back({state, index});
      });
    }
    return found;
  }

  // The number of a name whose SortKeyHashCI is `hash`; kNone when it has none yet.
  uint32_t Numbered(size_t hash, std::string_view text) const {
    return NameIndex.Find(hash, [&](uint32_t i) { return SameTextCI(NameTexts[i], text); });
  }

  // Calls `each(state, index, written)` for every definition of `text` that
  // an index holds (`index` among its file's definitions, the name
  // `written` as the file writes it).
  template <class TEach>
  void EachIndexed(size_t hash, std::string_view text, TEach&& each) const {
    // A name defined in thousands of files is written in a few ways: each
    // is compared by the rule once.
    std::string_view same[8];
    size_t sameCount = 0;
    const auto equal = [&](std::string_view written) {
      if (std::find(same, same + sameCount, written) != same + sameCount)
        return true;
      if (!SameTextCI(written, text))
        return false;
      if (sameCount < std::size(same))
        same[sameCount++] = written;
      return true;
    };
    for (const TSink& sink : Sinks)
      sink.Each(hash, [&](uint32_t i) {
        const TIndexedDefinition& d = sink.Definitions[i];
        TState* state = sink.Files[d.File];
        if (state && equal(sink.Name(d)))
          each(state, uint32_t(i - state->First), sink.Name(d));
      });
  }

  void Adopt(TState& state, TFileSummary& summary) {
    const size_t t = summary.Table;
    state.Read = summary.Findings.Read;
    state.Error = summary.Findings.Error;
    state.Encoding = summary.Findings.Encoding;
    state.Indexed = state.Flat = false;
    state.SetsRead = true;
    state.Bodies = !summary.Skim;
    state.Texts = std::move(summary.Findings.Texts);
    state.Definitions.clear();
    state.OwnBodies.clear();
    state.Defined.clear();
    for (const TFileSummary::TDefinition& d : summary.Definitions) {
      const uint32_t g = Global(t, d.Name);
      TDefinitionState& kept = state.Definitions.emplace_back();
      kept.Name = g;
      kept.Line = d.Line;
      kept.Written = d.Text;
      kept.Mentions = d.Mentions;
      kept.MentionsEnd = d.MentionsEnd;
      kept.Calls = d.Calls;
      kept.CallsEnd = d.CallsEnd;
      state.Defined.push_back(g);
    }
    std::sort(state.Defined.begin(), state.Defined.end());
    state.Defined.erase(std::unique(state.Defined.begin(), state.Defined.end()), state.Defined.end());
    state.Mentions.clear();
    for (uint32_t name : summary.BodyMentions)
      state.Mentions.push_back(Global(t, name));
    state.Calls.clear();
    for (const TFileSummary::TCall& call : summary.BodyCalls)
      state.Calls.push_back({Global(t, call.Name), call.Line, call.Text});
    state.Set.clear();
    for (uint32_t name : summary.Set)
      state.Set.push_back(Global(t, name));
  }

  // Counts the file's definitions and setq forms in (+1) or out (-1).
  void Count(TState& state, int sign) {
    if (sign > 0) {
      for (uint32_t i = 0; i < state.Definitions.size(); ++i)
        Definers[state.Definitions[i].Name].push_back({&state, i});
    } else {
      for (uint32_t g : state.Defined)
        std::erase_if(Definers[g], [&](const TDefinitionRef& ref) { return ref.State == &state; });
    }
    for (uint32_t g : state.Set)
      SetCounts[g] += sign;
  }

  void Renumber() {
    for (size_t f = 0; f < Files.size(); ++f)
      Files[f]->Position = f;
  }

  // Reads the files of `states` again, bodies and all, on a few threads.
  void ReadBodies(const std::vector<TState*>& states) {
    std::vector<std::string> paths;
    for (const TState* state : states)
      paths.push_back(state->Path);
    std::vector<TFileSummary> summaries(paths.size());
    for (TFileSummary& summary : summaries)
      Ask(summary, false);
    ReadLibrary(paths, Known, Readings, summaries, nullptr);
    Map.resize(Readings.size());
    for (size_t i = 0; i < states.size(); ++i) {
      Count(*states[i], -1);
      Adopt(*states[i], summaries[i]);
      Count(*states[i], +1);
    }
  }

  TKnownNames Known;
  std::vector<std::unique_ptr<TReading>> Readings;
  std::vector<std::vector<uint32_t>> Map{1};  // by table: its names' library numbers
  std::vector<std::string> NameTexts;         // by library number
  THashIndex NameIndex;
  struct TDefinitionRef {
    TState* State;
    uint32_t Index;  // into its Definitions
  };
  std::vector<std::vector<TDefinitionRef>> Definers;  // by library number: its definitions
  std::vector<int> SetCounts;                  // by library number: how many files set it
  std::vector<std::unique_ptr<TState>> Files;
  std::unordered_map<std::string, TState*> Index;  // by path (see PathsKept)
  TFileBuffer Buffer;
  // An index's definitions as its reading threads found them, by thread.
  // Their names are given numbers, and the numbers their definitions, only
  // as the names are asked about (GlobalOfText): a library of 200,000
  // definitions is asked about few of them.
  using TSink = TIndexSink<TState>;
  std::vector<TSink> Sinks;
  bool PathsKept = true;  // Index holds every file (an index's is made when it first changes)

  // Reads the files at `paths` as the library (a new one).
  void Load(const std::vector<std::string>& paths, bool skim, const std::atomic<bool>* cancel) {
    std::vector<TFileSummary> summaries(paths.size());
    for (TFileSummary& summary : summaries)
      Ask(summary, skim);
    ReadLibrary(paths, Known, Readings, summaries, cancel);
    Map.resize(Readings.size());
    Files.reserve(paths.size());
    // At most one name for each definition, besides those mentioned and set.
    size_t definitions = 0;
    for (const TFileSummary& summary : summaries)
      definitions += summary.Definitions.size();
    NameIndex.Reserve(definitions);
    NameTexts.reserve(definitions);
    Definers.reserve(definitions);
    SetCounts.reserve(definitions);
    Index.reserve(paths.size());
    for (size_t f = 0; f < paths.size(); ++f) {
      auto state = std::make_unique<TState>();
      state->Path = paths[f];
      state->Position = f;
      Adopt(*state, summaries[f]);
      Count(*state, +1);
      Index[paths[f]] = state.get();
      Files.push_back(std::move(state));
      summaries[f] = TFileSummary();  // freed as it goes
    }
  }

  // Indexes the files at `paths` as the library (a new one): a file that
  // reads simply (IndexText) gives only where its definitions stand, into
  // its thread's sink; any other is skimmed.
  void LoadIndex(const std::vector<std::string>& paths) {
    std::vector<std::unique_ptr<TState>> files(paths.size());
    std::vector<std::unique_ptr<TFileSummary>> skims(paths.size());  // of files that do not read simply
    Sinks.resize(kMostReaders);
    // Room for a score of definitions a file on each reading thread: what
    // is never used is never touched, and growing the arrays would copy them.
    const size_t threads = ReadingThreads();
    for (size_t t = 0; t < threads; ++t) {
      Sinks[t].Definitions.reserve(paths.size() * 20 / threads);
      Sinks[t].Names.reserve(paths.size() * 20 * 16 / threads);
    }
    const auto made = [&](size_t i) -> TState& {
      files[i] = std::make_unique<TState>();
      files[i]->Path = paths[i];
      files[i]->Position = i;
      return *files[i];
    };
    ReadEach(
        paths, Known, Readings, nullptr,
        [&](size_t i, size_t t, std::string_view bytes) {
          TState& state = made(i);
          TEncoding encoding = FileEncoding(paths[i], bytes);
          std::string utf8;
          const std::string_view text = ReadableText(bytes, encoding, utf8);
          TSink& sink = Sinks[t];
          state.First = sink.Definitions.size();
          if (utf8.empty() && IndexText(text, sink)) {
            state.Encoding = encoding;
            state.Indexed = state.Flat = true;
            state.Bodies = state.SetsRead = false;
            state.Sink = uint32_t(t);
            state.SinkFile = uint32_t(sink.Files.size());
            state.Last = sink.Definitions.size();
            state.Bytes = bytes.size();
            state.Skipped = size_t(text.data() - bytes.data());
            sink.Files.push_back(&state);
            for (size_t d = state.First; d < state.Last; ++d) {
              sink.Definitions[d].File = state.SinkFile;
              sink.Add(uint32_t(d));
            }
            return;
          }
          auto& skim = skims[i] = std::make_unique<TFileSummary>();
          Ask(*skim, true);
          skim->Table = t;
          ReadText(text, encoding, *Readings[t], *skim);
        },
        [&](size_t i, size_t, int error) {
          TState& state = made(i);
          state.Read = false;
          state.Error = error;
        });
    Map.resize(Readings.size());
    Sinks.resize(Readings.size());  // those of the threads that read
    Files = std::move(files);
    PathsKept = false;
    for (size_t f = 0; f < skims.size(); ++f)
      if (skims[f]) {
        Adopt(*Files[f], *skims[f]);
        Count(*Files[f], +1);
        skims[f].reset();
      }
  }

  // Makes an index's definitions, as its thread's sink holds them, the
  // file's own. Their names keep no numbers (Name is kNone): the library
  // finds them through the sink (GlobalOfText) until the file changes; nor
  // texts (Written is 0) until DefinitionsOf gives them.
  void Unflatten(TState& state) {
    if (!state.Flat)
      return;
    state.Flat = false;
    const TSink& sink = Sinks[state.Sink];
    state.Texts.assign(1, std::string());
    state.Definitions.reserve(state.Last - state.First);
    for (size_t d = state.First; d < state.Last; ++d) {
      const TIndexedDefinition& definition = sink.Definitions[d];
      TDefinitionState& kept = state.Definitions.emplace_back();
      kept.Name = kNone;
      kept.Line = definition.Line;
      kept.Written = 0;
      kept.Begin = definition.Begin;
      kept.End = definition.End;
      kept.Body = false;
    }
  }

  // Before the library's files are looked up by path.
  void KeepPaths() {
    if (PathsKept)
      return;
    Index.reserve(Files.size());
    for (const auto& file : Files)
      Index[file->Path] = file.get();
    PathsKept = true;
  }

  // Before a file of the library changes or goes: an index's file then
  // counts its definitions as any other does, and its sink offers them no more.
  void Detach(TState& state) {
    if (!state.Indexed)
      return;
    // The names it defines that have numbers have its definitions among theirs.
    TSink& sink = Sinks[state.Sink];
    state.Defined.clear();
    for (size_t d = state.First; d < state.Last; ++d) {
      const uint32_t g = Numbered(sink.Definitions[d].Hash, sink.Name(sink.Definitions[d]));
      if (g != kNone)
        state.Defined.push_back(g);
    }
    std::sort(state.Defined.begin(), state.Defined.end());
    state.Defined.erase(std::unique(state.Defined.begin(), state.Defined.end()), state.Defined.end());
    sink.Files[state.SinkFile] = nullptr;
    state.Indexed = state.Flat = false;
  }

  // Reads the bodies of the indexed definitions `refs`: the units that hold
  // them (IndexText), each alone, on a few threads.
  void ReadIndexedBodies(const std::vector<TDefinitionRef>& refs) {
    struct TUnit {
      TState* State;
      size_t Begin, End;
      size_t First;  // its first definition among the file's: they stand in text order
      bool operator<(const TUnit& other) const {
        return State != other.State ? State < other.State : Begin < other.Begin;
      }
      bool operator==(const TUnit& other) const { return State == other.State && Begin == other.Begin; }
    };
    std::vector<TUnit> units;
    for (const TDefinitionRef& ref : refs) {
      const std::vector<TDefinitionState>& definitions = ref.State->Definitions;
      size_t first = ref.Index;
      while (first > 0 && definitions[first - 1].Begin == definitions[ref.Index].Begin)
        --first;
      units.push_back({ref.State, definitions[first].Begin, definitions[first].End, first});
    }
    std::sort(units.begin(), units.end());
    units.erase(std::unique(units.begin(), units.end()), units.end());
    std::vector<TState*> files;
    std::vector<std::pair<size_t, size_t>> ranges;  // by file: its units
    for (size_t u = 0; u < units.size(); ++u) {
      if (u > 0 && units[u].State == units[u - 1].State) {
        ranges.back().second = u + 1;
        continue;
      }
      files.push_back(units[u].State);
      ranges.push_back({u, u + 1});
    }
    // Only the bytes of the units are read again, a file's units at once:
    // the steps of following calls come back to the same files, large ones
    // among them. An index's code is ASCII, so its units' bytes are their text.
    std::vector<TFileSummary> bodies(files.size());
    std::vector<std::vector<uint32_t>> ends(files.size());  // by file: its summary's definitions after each unit
    struct TBuffers {
      std::string Bytes;
      std::vector<TPiece> Pieces;
    };
    std::vector<TBuffers> buffers(kMostReaders);  // by thread
    RunEach(files.size(), Known, Readings, nullptr, [&](size_t f, size_t t) {
      const TState& state = *files[f];
      TFileSummary& body = bodies[f];
      Ask(body, false);
      body.Table = t;
      TReadFile file(state.Path);
      // A file changed since it was indexed gives no bodies.
      if (!file.IsOpen() || !file.Stamp() || file.StampedSize() != int64_t(state.Bytes))
        return;
      std::string& bytes = buffers[t].Bytes;
      std::vector<TPiece>& pieces = buffers[t].Pieces;
      size_t size = 0;
      for (size_t u = ranges[f].first; u < ranges[f].second; ++u)
        size += units[u].End - units[u].Begin;
      bytes.resize(size);
      pieces.clear();
      size = 0;
      for (size_t u = ranges[f].first; u < ranges[f].second; ++u) {
        const TUnit& unit = units[u];
        const size_t length = unit.End - unit.Begin;
        // The units stand in the text indexed, which begins after a byte order mark.
        if (unit.Begin < unit.End && state.Skipped + unit.End <= state.Bytes &&
            file.ReadAt(state.Skipped + unit.Begin, bytes.data() + size, length) == ptrdiff_t(length))
          pieces.push_back({std::string_view(bytes).substr(size, length), state.Definitions[unit.First].Line});
        else
          pieces.push_back({{}, state.Definitions[unit.First].Line});  // no bodies from this one
        size += length;
      }
      ReadPieces(bytes, pieces, state.Encoding, *Readings[t], body, &ends[f]);
    }, 2);  // a step of following calls may reach a few large files
    Map.resize(Readings.size());
    for (size_t f = 0; f < files.size(); ++f) {
      TState& state = *files[f];
      const TFileSummary& body = bodies[f];
      const uint32_t texts = uint32_t(state.Texts.size());
      state.Texts.insert(state.Texts.end(), body.Findings.Texts.begin(), body.Findings.Texts.end());
      for (size_t u = ranges[f].first; u < ranges[f].second; ++u) {
        // The unit's definitions as the reading gave them.
        size_t part = u == ranges[f].first || ends[f].empty() ? 0 : ends[f][u - ranges[f].first - 1];
        const size_t partEnd = ends[f].empty() ? 0 : ends[f][u - ranges[f].first];
        for (size_t i = units[u].First; i < state.Definitions.size() && state.Definitions[i].Begin == units[u].Begin;
             ++i) {
          TDefinitionState& d = state.Definitions[i];
          d.Body = true;
          if (part >= partEnd)
            continue;
          const TFileSummary::TDefinition& read = body.Definitions[part++];
          d.Own = uint32_t(state.OwnBodies.size());
          TOwnBody& own = state.OwnBodies.emplace_back();
          for (uint32_t m = read.Mentions; m < read.MentionsEnd; ++m)
            own.Mentions.push_back(Global(body.Table, body.BodyMentions[m]));
          for (uint32_t c = read.Calls; c < read.CallsEnd; ++c) {
            const TFileSummary::TCall& call = body.BodyCalls[c];
            own.Calls.push_back({Global(body.Table, call.Name), call.Line, texts + call.Text});
          }
        }
      }
    }
  }
};

TLibraryDefinitions::TLibraryDefinitions(TKnownNames known) : F(std::make_unique<TImpl>(std::move(known))) {}

TLibraryDefinitions::~TLibraryDefinitions() = default;

void TLibraryDefinitions::ReadAll(const std::vector<std::string>& paths, bool skim,
                                  const std::atomic<bool>* cancel) {
  TKnownNames known = std::move(F->Known);
  F = std::make_unique<TImpl>(std::move(known));
  F->Load(paths, skim, cancel);
}

void TLibraryDefinitions::IndexAll(const std::vector<std::string>& paths) {
  TKnownNames known = std::move(F->Known);
  F = std::make_unique<TImpl>(std::move(known));
  F->LoadIndex(paths);
}

void TLibraryDefinitions::Update(const std::string& path, size_t at) {
  F->KeepPaths();
  TFileSummary summary;
  TImpl::Ask(summary, false);
  if (ReadWholeFileInto(path, F->Buffer)) {
    CheckText(F->Buffer.View(), FileEncoding(path, F->Buffer.View()), *F->Readings[0], summary);
  } else {
    summary.Findings.Read = false;
    summary.Findings.Error = errno;
  }
  const auto found = F->Index.find(path);
  if (found != F->Index.end()) {
    TImpl::TState& state = *found->second;
    F->Detach(state);
    F->Count(state, -1);
    F->Adopt(state, summary);
    F->Count(state, +1);
    return;
  }
  auto state = std::make_unique<TImpl::TState>();
  state->Path = path;
  F->Adopt(*state, summary);
  F->Count(*state, +1);
  F->Index[path] = state.get();
  F->Files.insert(F->Files.begin() + long(std::min(at, F->Files.size())), std::move(state));
  F->Renumber();
}

void TLibraryDefinitions::Remove(const std::string& path) {
  F->KeepPaths();
  const auto found = F->Index.find(path);
  if (found == F->Index.end())
    return;
  TImpl::TState* state = found->second;
  F->Detach(*state);
  F->Count(*state, -1);
  F->Index.erase(found);
  F->Files.erase(F->Files.begin() + long(state->Position));
  F->Renumber();
}

size_t TLibraryDefinitions::Count() const { return F->Files.size(); }
const std::string& TLibraryDefinitions::Path(size_t file) const { return F->Files[file]->Path; }
bool TLibraryDefinitions::Read(size_t file) const { return F->Files[file]->Read; }
int TLibraryDefinitions::Error(size_t file) const { return F->Files[file]->Error; }
TEncoding TLibraryDefinitions::Encoding(size_t file) const { return F->Files[file]->Encoding; }
const std::vector<std::string>& TLibraryDefinitions::Texts(size_t file) const {
  F->Unflatten(*F->Files[file]);  // an index's hold those of the definitions given so far
  return F->Files[file]->Texts;
}

uint32_t TLibraryDefinitions::Find(std::string_view name) const {
  const size_t hash = SortKeyHashCI(name);
  const uint32_t found = F->Numbered(hash, name);
  if (found != kNone)
    return found;
  // A name that only an index defines is numbered when first asked for, as its file writes it.
  std::string_view written;
  F->EachIndexed(hash, name, [&](TImpl::TState*, uint32_t, std::string_view spelling) {
    if (written.empty())
      written = spelling;
  });
  return written.empty() ? kNone : F->GlobalOfText(hash, written);
}

bool TLibraryDefinitions::Defined(uint32_t name) const {
  return !F->Definers[name].empty();
}

bool TLibraryDefinitions::Set(uint32_t name) const { return F->SetCounts[name] > 0; }

namespace {

// Whether `text` holds one of `lowered` (ASCII, in lower case), letters in any case.
bool HoldsAnyAsciiCI(std::string_view text, const std::vector<std::string>& lowered) {
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
  for (const std::string& word : lowered) {
    const char first = word[0];
    const char other = first >= 'a' && first <= 'z' ? char(first - 32) : first;
    for (const char c : {first, other}) {
      for (size_t at = 0; at + word.size() <= text.size();) {
        const auto* hit = static_cast<const char*>(std::memchr(text.data() + at, c, text.size() - word.size() + 1 - at));
        if (!hit)
          break;
        const size_t h = size_t(hit - text.data());
        size_t k = 1;
        while (k < word.size() && fold(text[h + k]) == word[k])
          ++k;
        if (k == word.size())
          return true;
        at = h + 1;
      }
      if (other == first)
        break;
    }
  }
  return false;
}

}  // namespace

void TLibraryDefinitions::SettleSets(const std::vector<uint32_t>& names) {
  std::vector<TImpl::TState*> unsettled;
  for (const auto& state : F->Files)
    if (!state->SetsRead)
      unsettled.push_back(state.get());
  if (unsettled.empty() || names.empty())
    return;
  // A file that sets a name writes it; one whose code is ASCII writes it in
  // ASCII letters of either case. A name with other characters is looked for
  // in every file.
  bool everywhere = false;
  std::vector<std::string> lowered;
  for (const uint32_t name : names) {
    const std::string& text = F->NameTexts[name];
    if (!IsAscii(text) || text.empty()) {
      everywhere = true;
      break;
    }
    lowered.push_back(text);
    for (char& c : lowered.back())
      if (c >= 'A' && c <= 'Z')
        c = char(c + 32);
  }
  std::vector<std::string> paths;
  for (const TImpl::TState* state : unsettled)
    paths.push_back(state->Path);
  std::vector<TFileSummary> summaries(paths.size());
  std::vector<char> read(paths.size());
  ReadEach(
      paths, F->Known, F->Readings, nullptr,
      [&](size_t i, size_t t, std::string_view bytes) {
        if (!everywhere && !HoldsAnyAsciiCI(bytes, lowered))
          return;
        TImpl::Ask(summaries[i], true);
        summaries[i].Table = t;
        CheckText(bytes, FileEncoding(paths[i], bytes), *F->Readings[t], summaries[i]);
        read[i] = 1;
      },
      [](size_t, size_t, int) {});
  F->Map.resize(F->Readings.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    if (!read[i])
      continue;
    TImpl::TState& state = *unsettled[i];
    for (const uint32_t name : summaries[i].Set) {
      const uint32_t g = F->Global(summaries[i].Table, name);
      state.Set.push_back(g);
      ++F->SetCounts[g];
    }
    state.SetsRead = true;
  }
}

std::vector<TLibraryDefinitions::TDefinition> TLibraryDefinitions::DefinitionsOf(
    const std::vector<uint32_t>& names) {
  const auto gather = [&] {
    std::vector<TImpl::TDefinitionRef> refs;
    for (const uint32_t name : names)
      refs.insert(refs.end(), F->Definers[name].begin(), F->Definers[name].end());
    return refs;
  };
  std::vector<TImpl::TDefinitionRef> refs = gather();
  for (const TImpl::TDefinitionRef& ref : refs)
    F->Unflatten(*ref.State);
  std::vector<TImpl::TState*> skimmed;
  std::vector<TImpl::TDefinitionRef> indexed;
  for (const TImpl::TDefinitionRef& ref : refs)
    if (ref.State->Indexed) {
      if (!ref.State->Definitions[ref.Index].Body)
        indexed.push_back(ref);
    } else if (!ref.State->Bodies) {
      skimmed.push_back(ref.State);
    }
  if (!indexed.empty())
    F->ReadIndexedBodies(indexed);
  if (!skimmed.empty()) {
    std::sort(skimmed.begin(), skimmed.end());
    skimmed.erase(std::unique(skimmed.begin(), skimmed.end()), skimmed.end());
    F->ReadBodies(skimmed);
    refs = gather();  // a file that changed meanwhile may define them no longer
  }
  std::sort(refs.begin(), refs.end(), [](const TImpl::TDefinitionRef& a, const TImpl::TDefinitionRef& b) {
    return a.State->Position != b.State->Position ? a.State->Position < b.State->Position : a.Index < b.Index;
  });
  std::vector<TDefinition> out;
  out.reserve(refs.size());
  for (const TImpl::TDefinitionRef& ref : refs) {
    TImpl::TState& state = *ref.State;
    TImpl::TDefinitionState& d = state.Definitions[ref.Index];
    if (state.Indexed && d.Written == 0) {
      // An index's name joins its file's texts when its definition is first given.
      const TImpl::TSink& sink = F->Sinks[state.Sink];
      d.Written = uint32_t(state.Texts.size());
      state.Texts.emplace_back(sink.Name(sink.Definitions[state.First + ref.Index]));
    }
    if (state.Indexed && d.Own != UINT32_MAX)
      out.push_back({state.Position, ref.Index, d.Line, d.Written, state.OwnBodies[d.Own].Mentions,
                     state.OwnBodies[d.Own].Calls});
    else if (state.Indexed)
      out.push_back({state.Position, ref.Index, d.Line, d.Written, {}, {}});
    else
      out.push_back({state.Position, ref.Index, d.Line, d.Written,
                     std::span<const uint32_t>(state.Mentions.data() + d.Mentions, d.MentionsEnd - d.Mentions),
                     std::span<const TCall>(state.Calls.data() + d.Calls, d.CallsEnd - d.Calls)});
  }
  return out;
}

std::vector<std::vector<TFinding>> CheckTexts(const std::vector<std::string>& texts, const TKnownNames& known) {
  std::vector<std::unique_ptr<TReading>> readings;
  readings.push_back(std::make_unique<TReading>(known));
  std::vector<TFileSummary> summaries(texts.size());
  for (size_t i = 0; i < texts.size(); ++i)
    CheckText(texts[i], DetectEncoding(texts[i]), *readings[0], summaries[i]);
  std::vector<std::vector<TFinding>> out;
  for (const TFileFindings& file : Resolve(summaries, readings)) {
    out.emplace_back();
    for (size_t i = 0; i < file.Entries.size(); ++i)
      out.back().push_back(file.Finding(i));
  }
  return out;
}

}  // namespace kelmora
