#include "source/checker.h"

#include "platform/files.h"
#include "platform/textcompare.h"
#include "source/lispreader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <unordered_map>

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

// The names one reading thread has met. Each spelling (the bytes, and the
// encoding when it matters) is looked up by a cheap hash of its bytes and
// decoded and keyed by the case-blind rule once; spellings equal under the
// rule share one name, which carries what the files read so far did with it.
class TNameTable {
 public:
  struct TName {
    std::string Text;  // the program's UTF-8 form
    size_t Hash = 0;   // SortKeyHashCI
    TWord Word = TWord::None;
    bool Known = false;
    bool Defined = false;  // the name of a defun in some file read
    int32_t Bound = 0;     // parameters of the open scopes that bind it
    uint32_t Mentions = 0; // a running count over every file read
    // The latest file (serial) that mentioned the name, set it, called it
    // while it was unknown; the latest outermost defun that set it undeclared.
    uint32_t MentionedIn = 0, SetIn = 0, CalledIn = 0, UndeclaredIn = 0;
  };
  struct TSpelling {
    uint32_t Name;
    bool Starred;  // begins and ends with "*": a global by convention
  };

  explicit TNameTable(const TKnownNames& known) : FKnown(known) {
    for (size_t i = 0; i < std::size(kWords); ++i)
      FWordHashes[i] = SortKeyHashCI(kWords[i].Text);
    FSlots.assign(1024, 0);
  }

  const TSpelling& Find(std::string_view bytes, TEncoding encoding) {
    uint64_t high = 0;
    uint64_t hash = Mix(bytes.size() * 0x9E3779B97F4A7C15ull, bytes, high);
    const bool decode = encoding == TEncoding::Ansi && (high & 0x8080808080808080ull) != 0;
    hash ^= decode;
    const size_t mask = FSlots.size() - 1;
    for (size_t slot = size_t(hash) & mask;; slot = (slot + 1) & mask) {
      const uint32_t entry = FSlots[slot];
      if (entry == 0)
        return Add(slot, bytes, hash, decode);
      const TKey& key = FKeys[entry - 1];
      if (key.Hash == hash && key.Size == bytes.size() &&
          std::memcmp(FBytes.data() + key.Offset, bytes.data(), bytes.size()) == 0)
        return FSpellings[entry - 1];
    }
  }

  TName& Name(uint32_t i) { return FNames[i]; }
  const std::vector<TName>& Names() const { return FNames; }

  uint32_t NextFile() { return ++FFileSerial; }
  uint32_t NextDefun() { return ++FDefunSerial; }

 private:
  struct TKey {
    uint64_t Hash;
    uint32_t Offset, Size;
  };

  static uint64_t Mix(uint64_t hash, std::string_view bytes, uint64_t& high) {
    constexpr uint64_t kPrime = 0xff51afd7ed558ccdull;
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
      uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      high |= word;
      hash = (hash ^ word) * kPrime;
      hash ^= hash >> 32;
    }
    if (i < bytes.size()) {
      uint64_t word = 0;
      for (size_t k = 0; i + k < bytes.size(); ++k)
        word |= uint64_t(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
      high |= word;
      hash = (hash ^ word) * kPrime;
      hash ^= hash >> 32;
    }
    return hash * kPrime ^ (hash >> 29);
  }

  const TSpelling& Add(size_t slot, std::string_view bytes, uint64_t hash, bool decode) {
    FKeys.push_back({hash, uint32_t(FBytes.size()), uint32_t(bytes.size())});
    FBytes.append(bytes);
    FSpellings.push_back(
        {NameOf(decode ? NameFromFile(bytes, TEncoding::Ansi) : std::string(bytes)),
         bytes.front() == '*' && bytes.back() == '*'});
    FSlots[slot] = uint32_t(FSpellings.size());
    if (FSpellings.size() * 2 > FSlots.size())
      Grow();
    return FSpellings.back();
  }

  void Grow() {
    std::vector<uint32_t> grown(FSlots.size() * 2, 0);
    const size_t mask = grown.size() - 1;
    for (uint32_t i = 0; i < FKeys.size(); ++i) {
      size_t slot = size_t(FKeys[i].Hash) & mask;
      while (grown[slot])
        slot = (slot + 1) & mask;
      grown[slot] = i + 1;
    }
    FSlots.swap(grown);
  }

  uint32_t NameOf(std::string text) {
    const size_t hash = SortKeyHashCI(text);
    const auto [first, last] = FByHash.equal_range(hash);
    for (auto it = first; it != last; ++it)
      if (SameTextCI(FNames[it->second].Text, text))
        return it->second;
    TName name;
    name.Hash = hash;
    for (size_t i = 0; i < std::size(kWords) && name.Word == TWord::None; ++i)
      if (FWordHashes[i] == hash && SameTextCI(text, kWords[i].Text))
        name.Word = kWords[i].Word;
    name.Known = FKnown.Knows(text, hash);
    name.Text = std::move(text);
    FNames.push_back(std::move(name));
    FByHash.emplace(hash, uint32_t(FNames.size() - 1));
    return uint32_t(FNames.size() - 1);
  }

  const TKnownNames& FKnown;
  size_t FWordHashes[std::size(kWords)];
  std::vector<uint32_t> FSlots;  // spelling + 1, or 0 for an empty slot
  std::vector<TKey> FKeys;
  std::vector<TSpelling> FSpellings;
  std::string FBytes;
  std::vector<TName> FNames;
  std::unordered_multimap<size_t, uint32_t> FByHash;
  uint32_t FFileSerial = 0, FDefunSerial = 0;
};

// What one file gave that the rest of the library decides: the names it
// defines, and the first call of each name it calls while no scope binds it
// and no known name is it. Names are those of the file's table.
struct TFileSummary {
  struct TDefine {
    uint32_t Name;
    int Line;
    std::string Written;
  };
  struct TCall {
    uint32_t Name;
    int Line;
    std::string Written, Function;
  };
  std::vector<TFinding> Findings;  // those the file alone decides
  std::vector<TDefine> Defines;
  std::vector<TCall> Calls;
  bool Read = true;
  int Error = 0;
  TEncoding Encoding = TEncoding::Ansi;
  size_t Table = 0;
};

// Reads the forms of one file from the reader's tokens.
class TFileChecker {
 public:
  TFileChecker(TNameTable& table, TEncoding encoding, TFileSummary& summary)
      : FTable(table), FEncoding(encoding), FSummary(summary), FFile(table.NextFile()) {}

  void Open(int line) {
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
      Report(line, TFindingKind::ExtraParen, {}, {});
      return;
    }
    const TFrame frame = FFrames.back();
    FFrames.pop_back();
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
    const TNameTable::TSpelling spelling = FTable.Find(bytes, FEncoding);
    const uint32_t id = spelling.Name;
    if (FQuoted) {
      FQuoted = false;
      Mention(id);
      return;
    }
    const TRole role = NextRole();
    if (role != TRole::Name)
      Mention(id);
    TNameTable::TName& name = FTable.Name(id);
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
              FOutermostName = {};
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
            if (!name.Known && name.Bound == 0 && name.CalledIn != FFile) {
              name.CalledIn = FFile;
              FSummary.Calls.push_back({id, frame.Line, std::string(bytes), std::string(FOutermostName)});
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
        name.Defined = true;
        FSummary.Defines.push_back({id, frame.Line, std::string(bytes)});
        if (frame.Outermost)
          FOutermostName = bytes;
        break;
      }
      case TRole::ArgItem: {
        TFrame& args = FFrames.back();
        if (name.Word == TWord::Slash && !args.AfterSlash)
          args.AfterSlash = true;
        else
          FParams.push_back({id, args.AfterSlash, 0, bytes});
        break;
      }
      case TRole::Var:
        FParams.push_back({id, false, 0, bytes});
        break;
      case TRole::Target:
        if (name.SetIn != FFile)
          name.SetIn = FFile;
        if (FDefuns > 0 && name.Bound == 0 && !spelling.Starred && name.UndeclaredIn != FDefunSerial) {
          name.UndeclaredIn = FDefunSerial;
          Report(FFrames.back().Line, TFindingKind::Undeclared, bytes, FOutermostName);
        }
        break;
      default:
        break;
    }
  }

  void UnclosedString(int line) { Report(line, TFindingKind::UnclosedString, {}, {}); }
  void UnclosedComment(int line) { Report(line, TFindingKind::UnclosedComment, {}, {}); }

  // At the end of the text: the lists still open are closed there.
  void Finish() {
    FQuoted = false;
    if (!FFrames.empty())
      Report(FFrames.front().Line, TFindingKind::UnclosedParen, {}, {});
    while (!FFrames.empty()) {
      const TFrame frame = FFrames.back();
      FFrames.pop_back();
      End(frame);
    }
  }

 private:
  // How a list's elements are read.
  enum class TForm : uint8_t {
    Head,      // code, its first element not read yet
    DataHead,  // data, its first element not read yet
    Code,      // every further element is code
    Data,      // every further element is data
    Defun, Lambda, Setq, Foreach, Cond,
    Args,      // the parameters of a defun or lambda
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
    std::string_view Written;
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
    for (size_t i = frame.Params; i < FParams.size(); ++i) {
      TNameTable::TName& name = FTable.Name(FParams[i].Name);
      ++name.Bound;
      FParams[i].Mentions = name.Mentions;
    }
  }

  void End(const TFrame& frame) {
    if (frame.Form == TForm::Defun || frame.Form == TForm::Lambda || frame.Form == TForm::Foreach) {
      for (size_t i = frame.Params; i < FParams.size(); ++i) {
        const TParam& param = FParams[i];
        TNameTable::TName& name = FTable.Name(param.Name);
        if (frame.Body)
          --name.Bound;
        if (param.Local && frame.Form != TForm::Foreach && (!frame.Body || name.Mentions == param.Mentions))
          Report(frame.Line, TFindingKind::UnusedLocal, param.Written, FOutermostName);
      }
      FParams.resize(frame.Params);
    }
    if (frame.Form == TForm::Defun) {
      --FDefuns;
      if (frame.Outermost)
        FOutermostName = {};
    }
  }

  void Mention(uint32_t id) {
    TNameTable::TName& name = FTable.Name(id);
    ++name.Mentions;
    name.MentionedIn = FFile;
  }

  void Report(int line, TFindingKind kind, std::string_view name, std::string_view function) {
    FSummary.Findings.push_back({line, kind, std::string(name), std::string(function)});
  }

  TNameTable& FTable;
  const TEncoding FEncoding;
  TFileSummary& FSummary;
  const uint32_t FFile;
  std::vector<TFrame> FFrames;
  std::vector<TParam> FParams;
  bool FQuoted = false;  // a "'" waits for its datum
  int FDefuns = 0;       // defun forms open
  uint32_t FDefunSerial = 0;
  std::string_view FOutermostName;
};

void CheckText(std::string_view bytes, TEncoding encoding, TNameTable& table, TFileSummary& summary) {
  summary.Encoding = encoding;
  if (encoding == TEncoding::Utf8Bom && bytes.starts_with("\xEF\xBB\xBF"))
    bytes.remove_prefix(3);
  TFileChecker checker(table, encoding, summary);
  ReadLisp(bytes, checker);
  checker.Finish();
}

// The names of all the tables as one: each name once under the case-blind
// rule, with what the whole library did with it.
class TLibraryNames {
 public:
  struct TUse {
    bool Mentioned = false, Set = false, Defined = false;
  };

  // The library's number of the name, added when new.
  uint32_t Add(const TNameTable::TName& name) {
    const auto [first, last] = FByHash.equal_range(name.Hash);
    for (auto it = first; it != last; ++it)
      if (SameTextCI(FTexts[it->second], name.Text))
        return it->second;
    FTexts.push_back(name.Text);
    FUses.emplace_back();
    FByHash.emplace(name.Hash, uint32_t(FTexts.size() - 1));
    return uint32_t(FTexts.size() - 1);
  }
  TUse& Use(uint32_t i) { return FUses[i]; }
  const std::string& Text(uint32_t i) const { return FTexts[i]; }

 private:
  std::vector<std::string> FTexts;
  std::vector<TUse> FUses;
  std::unordered_multimap<size_t, uint32_t> FByHash;
};

// Decides the findings that need the whole library, from every file's summary.
std::vector<std::vector<TFinding>> Resolve(std::vector<TFileSummary>& files,
                                           const std::vector<std::unique_ptr<TNameTable>>& tables) {
  constexpr uint32_t kNone = UINT32_MAX;
  TLibraryNames names;
  std::vector<std::vector<uint32_t>> global(tables.size());
  for (size_t t = 0; t < tables.size(); ++t) {
    const std::vector<TNameTable::TName>& table = tables[t]->Names();
    global[t].assign(table.size(), kNone);
    for (size_t i = 0; i < table.size(); ++i) {
      const TNameTable::TName& name = table[i];
      if (!name.MentionedIn && !name.SetIn && !name.Defined && !name.CalledIn)
        continue;
      const uint32_t g = global[t][i] = names.Add(name);
      TLibraryNames::TUse& use = names.Use(g);
      use.Mentioned |= name.MentionedIn != 0;
      use.Set |= name.SetIn != 0;
      use.Defined |= name.Defined;
    }
  }
  std::vector<std::vector<TFinding>> out(files.size());
  for (size_t f = 0; f < files.size(); ++f) {
    TFileSummary& file = files[f];
    std::vector<TFinding>& findings = out[f] = std::move(file.Findings);
    for (TFileSummary::TCall& call : file.Calls) {
      const TLibraryNames::TUse& use = names.Use(global[file.Table][call.Name]);
      if (!use.Defined && !use.Set)
        findings.push_back({call.Line, TFindingKind::UnknownFunction, std::move(call.Written), std::move(call.Function)});
    }
    for (TFileSummary::TDefine& define : file.Defines) {
      const uint32_t g = global[file.Table][define.Name];
      if (!names.Use(g).Mentioned && !MayGoUnused(names.Text(g)))
        findings.push_back({define.Line, TFindingKind::UnusedFunction, define.Written, define.Written});
    }
    std::sort(findings.begin(), findings.end(), FindingBefore);
  }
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

std::vector<TFileFindings> CheckLibrary(const std::vector<std::string>& paths, const TKnownNames& known,
                                        const std::atomic<bool>* cancel) {
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  const size_t workers = 1 + std::min<size_t>({hardware - 1, 7, paths.size() / 8});
  std::vector<std::unique_ptr<TNameTable>> tables;
  for (size_t t = 0; t < workers; ++t)
    tables.push_back(std::make_unique<TNameTable>(known));
  std::vector<TFileSummary> summaries(paths.size());
  std::atomic<size_t> next{0};
  auto work = [&](size_t t) {
    TFileBuffer text;  // reused from file to file
    for (;;) {
      const size_t i = next.fetch_add(1);
      if (i >= paths.size() || (cancel && cancel->load()))
        return;
      TFileSummary& summary = summaries[i];
      summary.Table = t;
      if (!ReadWholeFileInto(paths[i], text)) {
        summary.Read = false;
        summary.Error = errno;
        continue;
      }
      CheckText(text.View(), DetectEncoding(text.View()), *tables[t], summary);
    }
  };
  std::vector<std::thread> threads;
  for (size_t t = 1; t < workers; ++t)
    threads.emplace_back(work, t);
  work(0);
  for (std::thread& thread : threads)
    thread.join();

  std::vector<TFileFindings> files(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    files[i].File = int(i);
    files[i].Read = summaries[i].Read;
    files[i].Error = summaries[i].Error;
    files[i].Encoding = summaries[i].Encoding;
  }
  std::vector<std::vector<TFinding>> findings = Resolve(summaries, tables);
  for (size_t i = 0; i < paths.size(); ++i)
    files[i].Findings = std::move(findings[i]);
  return files;
}

std::vector<std::vector<TFinding>> CheckTexts(const std::vector<std::string>& texts, const TKnownNames& known) {
  std::vector<std::unique_ptr<TNameTable>> tables;
  tables.push_back(std::make_unique<TNameTable>(known));
  std::vector<TFileSummary> summaries(texts.size());
  for (size_t i = 0; i < texts.size(); ++i)
    CheckText(texts[i], DetectEncoding(texts[i]), *tables[0], summaries[i]);
  return Resolve(summaries, tables);
}

}  // namespace kelmora
