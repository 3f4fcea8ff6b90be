#include "tree/functionfinder.h"

#include "source/filelist.h"

#include <algorithm>
#include <thread>

namespace kelmora {
namespace {

bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsAsciiLower(char c) { return c >= 'a' && c <= 'z'; }

// The name with its letters folded, byte for byte as long as the name is
// ASCII; otherwise folded through Unicode.
std::string Fold(std::string_view name) {
  std::string folded(name);
  bool ascii = true;
  for (char& c : folded) {
    if (static_cast<unsigned char>(c) >= 0x80)
      ascii = false;
    else if (IsAsciiUpper(c))
      c = char(c - 'A' + 'a');
  }
  if (!ascii)
    folded = QString::fromUtf8(name.data(), qsizetype(name.size())).toCaseFolded().toStdString();
  return folded;
}

// Word starts of a name, as positions in its folded form. For a name whose
// folding kept its length (every ASCII name) the positions are the name's own;
// otherwise only the first byte counts.
std::vector<bool> WordStarts(std::string_view name, std::string_view folded) {
  std::vector<bool> starts(folded.size(), false);
  if (!folded.empty())
    starts[0] = true;
  if (name.size() != folded.size())
    return starts;
  for (size_t i = 1; i < name.size(); ++i) {
    const char before = name[i - 1], here = name[i];
    if (here == '-' || here == '_' || here == ':')
      continue;
    if (before == '-' || before == '_' || before == ':' || (IsAsciiLower(before) && IsAsciiUpper(here)))
      starts[i] = true;
  }
  return starts;
}

// Whether `typed` is taken by prefixes of words of `name`, in order: each
// word gives a prefix (possibly empty) and the prefixes together spell `typed`.
bool TakenByWordStarts(std::string_view name, const uint64_t* starts, size_t offset, std::string_view typed) {
  auto isStart = [&](size_t i) {
    const size_t bit = offset + i;
    return (starts[bit / 64] >> (bit % 64)) & 1;
  };
  // Depth-first over the states (place in the name, letters taken), each
  // once; short names, the usual ones, keep their states on the stack.
  const size_t states = (name.size() + 1) * (typed.size() + 1);
  constexpr size_t kLocal = 2048;
  bool localSeen[kLocal];
  std::pair<uint16_t, uint16_t> localStack[kLocal];
  std::vector<bool> heapSeen;
  std::vector<std::pair<uint16_t, uint16_t>> heapStack;
  const bool local = states <= kLocal;
  if (local) {
    std::fill_n(localSeen, states, false);
  } else {
    heapSeen.assign(states, false);
    heapStack.resize(states);
  }
  auto seen = [&](size_t state) -> bool {
    if (local) {
      const bool was = localSeen[state];
      localSeen[state] = true;
      return was;
    }
    const bool was = heapSeen[state];
    heapSeen[state] = true;
    return was;
  };
  std::pair<uint16_t, uint16_t>* stack = local ? localStack : heapStack.data();
  size_t depth = 0;
  stack[depth++] = {0, 0};
  while (depth > 0) {
    const auto [from, taken] = stack[--depth];
    if (taken == typed.size())
      return true;
    // Any later word may give the next letters; each prefix length is a state.
    for (size_t w = from; w < name.size(); ++w) {
      if (!isStart(w) || name[w] != typed[taken])
        continue;
      for (size_t k = 0; w + k < name.size() && taken + k < typed.size() && name[w + k] == typed[taken + k];) {
        ++k;
        if (!seen((w + k) * (typed.size() + 1) + taken + k))
          stack[depth++] = {uint16_t(w + k), uint16_t(taken + k)};
      }
    }
  }
  return false;
}

// The bytes a text holds, one bit for each letter and digit and the others
// shared: a name can hold the typed letters only if its mask holds theirs.
uint64_t ByteMask(std::string_view text) {
  uint64_t mask = 0;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    unsigned bit;
    if (b >= 'a' && b <= 'z')
      bit = b - 'a';
    else if (b >= '0' && b <= '9')
      bit = 26 + (b - '0');
    else
      bit = 36 + b % 28;
    mask |= uint64_t(1) << bit;
  }
  return mask;
}

bool InOrder(std::string_view name, std::string_view typed) {
  size_t at = 0;
  for (const char c : typed) {
    at = name.find(c, at);
    if (at == std::string_view::npos)
      return false;
    ++at;
  }
  return true;
}

}  // namespace

void TFunctionIndex::Build(const TFileList& list) {
  FEntries.clear();
  FNames.clear();
  FFolded.clear();
  FWordStarts.clear();
  FMasks.clear();
  FHasLast = false;
  struct TMade {
    const TFileRecord* Record;
    std::string_view Name;
    std::string Folded;
  };
  std::vector<TMade> made;
  for (const TFileList::TEntry& entry : list.Entries())
    for (std::string_view name : entry.Record->Names()) {
      if (name.empty() || name.size() > 0xFFFF)
        continue;
      std::string folded = Fold(name);
      if (folded.size() <= 0xFFFF)
        made.push_back({&entry.Record, name, std::move(folded)});
    }
  // Shorter names first, then by their folded letters: among matches of one
  // kind and place, the entry's number is then the order they are shown in.
  // The texts are laid out in that order, so that a search reads them straight.
  std::stable_sort(made.begin(), made.end(), [](const TMade& a, const TMade& b) {
    if (a.Folded.size() != b.Folded.size())
      return a.Folded.size() < b.Folded.size();
    return a.Folded < b.Folded;
  });
  FEntries.reserve(made.size());
  std::vector<bool> bits;
  for (const TMade& m : made) {
    FEntries.push_back({*m.Record, uint32_t(FNames.size()), uint32_t(FFolded.size()), uint16_t(m.Name.size()),
                        uint16_t(m.Folded.size())});
    FNames.append(m.Name);
    FFolded.append(m.Folded);
    FMasks.push_back(ByteMask(m.Folded));
    const std::vector<bool> starts = WordStarts(m.Name, m.Folded);
    bits.insert(bits.end(), starts.begin(), starts.end());
  }
  FWordStarts.assign((bits.size() + 63) / 64, 0);
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i])
      FWordStarts[i / 64] |= uint64_t(1) << (i % 64);
}

std::vector<TFunctionIndex::TFound> TFunctionIndex::Find(const QString& typed, size_t limit) {
  const std::string wanted = Fold(typed.toStdString());
  if (wanted.empty()) {
    FHasLast = false;
    return {};
  }
  // Every name that holds the new letters in order held the old ones.
  const bool narrow = FHasLast && wanted.starts_with(FLastTyped);
  std::vector<uint32_t> candidates;
  if (narrow)
    candidates.swap(FLastFound);
  // A match as one number that orders matches best first: its kind, where
  // the piece starts, and the entry's number.
  auto key = [](TMatch match, size_t at, uint32_t entry) {
    return (uint64_t(match) << 62) | (uint64_t(std::min<size_t>(at, 0x3FFFFF)) << 32) | entry;
  };
  const uint64_t wantedMask = ByteMask(wanted);
  // What one share of the search finds: every entry that matches, in the
  // order looked at, and the best `limit` of them as keys (a max-heap).
  struct TShare {
    std::vector<uint32_t> Found;
    std::vector<uint64_t> Best;
  };
  auto consider = [&](size_t from, size_t to, TShare& share) {
    const auto keep = [&](uint64_t k) {
      if (share.Best.size() < limit) {
        share.Best.push_back(k);
        std::push_heap(share.Best.begin(), share.Best.end());
      } else if (k < share.Best.front()) {
        std::pop_heap(share.Best.begin(), share.Best.end());
        share.Best.back() = k;
        std::push_heap(share.Best.begin(), share.Best.end());
      }
    };
    // Whether an entry's match could still be among the best: the entries
    // come in rising order, so a full list whose worst is a piece at the
    // start only needs to know whether later entries match at all.
    const auto couldRank = [&](uint64_t k) {
      return share.Best.size() < limit || (!share.Best.empty() && k < share.Best.front());
    };
    for (size_t k = from; k < to; ++k) {
      const uint32_t i = narrow ? candidates[k] : uint32_t(k);
      // Most names lack a typed letter: the cheapest test first.
      if ((FMasks[i] & wantedMask) != wantedMask)
        continue;
      const TEntry& e = FEntries[i];
      const std::string_view folded = Folded(e);
      if (!couldRank(key(TMatch::Piece, 0, i))) {
        if (InOrder(folded, wanted))
          share.Found.push_back(i);
        continue;
      }
      if (const size_t at = folded.find(wanted); at != std::string_view::npos) {
        share.Found.push_back(i);
        keep(key(TMatch::Piece, at, i));
        continue;
      }
      // Every match holds the letters in order.
      if (!InOrder(folded, wanted))
        continue;
      share.Found.push_back(i);
      if (!couldRank(key(TMatch::WordStarts, 0, i)))
        continue;
      keep(TakenByWordStarts(folded, FWordStarts.data(), e.Folded, wanted) ? key(TMatch::WordStarts, 0, i)
                                                                             : key(TMatch::InOrder, 0, i));
    }
  };
  const size_t count = narrow ? candidates.size() : FEntries.size();
  // A large search is shared out among the processors.
  constexpr size_t kShare = 65536;
  const size_t parts = std::clamp<size_t>(count / kShare, 1, std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
  std::vector<TShare> shares(parts);
  {
    std::vector<std::thread> threads;
    for (size_t p = 1; p < parts; ++p)
      threads.emplace_back(consider, count * p / parts, count * (p + 1) / parts, std::ref(shares[p]));
    consider(0, count / parts, shares[0]);
    for (std::thread& thread : threads)
      thread.join();
  }
  FLastTyped = wanted;
  FLastFound = std::move(shares[0].Found);
  std::vector<uint64_t> ranked = std::move(shares[0].Best);
  for (size_t p = 1; p < parts; ++p) {
    FLastFound.insert(FLastFound.end(), shares[p].Found.begin(), shares[p].Found.end());
    ranked.insert(ranked.end(), shares[p].Best.begin(), shares[p].Best.end());
  }
  FHasLast = true;

  const size_t shown = std::min(limit, ranked.size());
  std::partial_sort(ranked.begin(), ranked.begin() + std::ptrdiff_t(shown), ranked.end());
  std::vector<TFound> found;
  found.reserve(shown);
  for (size_t i = 0; i < shown; ++i) {
    const TEntry& e = FEntries[uint32_t(ranked[i])];
    found.push_back({e.Record, std::string(Name(e)), TMatch(ranked[i] >> 62)});
  }
  return found;
}

}  // namespace kelmora
