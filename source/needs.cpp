#include "source/needs.h"

#include "platform/textcompare.h"

#include <algorithm>
#include <unordered_set>

namespace kelmora {

TNeeds FindNeeds(TLibraryDefinitions& library, std::string_view name) {
  TNeeds out;
  const uint32_t start = library.Find(name);
  if (start == TLibraryDefinitions::kNone || !library.Defined(start))
    return out;

  // Each name reached once: its definitions are all needed, and so is every
  // name their bodies mention that the library defines. The names are
  // followed a step at a time, those of a step together.
  std::vector<TLibraryDefinitions::TDefinition> needed;
  std::unordered_set<uint32_t> reached{start};
  std::vector<uint32_t> step{start};
  while (!step.empty()) {
    std::vector<uint32_t> next;
    for (const TLibraryDefinitions::TDefinition& definition : library.DefinitionsOf(step)) {
      needed.push_back(definition);
      for (const uint32_t mentioned : definition.Mentions)
        if (library.Defined(mentioned) && reached.insert(mentioned).second)
          next.push_back(mentioned);
    }
    step.swap(next);
  }
  std::sort(needed.begin(), needed.end(), [](const auto& a, const auto& b) {
    return a.File != b.File ? a.File < b.File : a.Index < b.Index;
  });

  // Whether a name called is missing depends on what the library sets: asked once for them all.
  std::vector<uint32_t> undefined;
  for (const TLibraryDefinitions::TDefinition& definition : needed)
    for (const TLibraryDefinitions::TCall& call : definition.Calls)
      if (!library.Defined(call.Name))
        undefined.push_back(call.Name);
  std::sort(undefined.begin(), undefined.end());
  undefined.erase(std::unique(undefined.begin(), undefined.end()), undefined.end());
  library.SettleSets(undefined);

  std::unordered_set<uint32_t> missing;
  std::vector<std::pair<TSortKey, TNeeds::TMissing>> keyed;
  for (const TLibraryDefinitions::TDefinition& definition : needed) {
    const std::vector<std::string>& texts = library.Texts(definition.File);
    const TEncoding encoding = library.Encoding(definition.File);
    if (out.Files.empty() || out.Files.back() != library.Path(definition.File))
      out.Files.push_back(library.Path(definition.File));
    out.Needs.push_back({out.Files.back(), definition.Line, texts[definition.Written], encoding});
    for (const TLibraryDefinitions::TCall& call : definition.Calls)
      if (!library.Defined(call.Name) && !library.Set(call.Name) && missing.insert(call.Name).second) {
        const std::string& written = texts[call.Written];
        keyed.push_back({SortKeyCI(NameFromFile(written, encoding)), {written, encoding}});
      }
  }
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [key, entry] : keyed)
    out.Missing.push_back(std::move(entry));
  return out;
}

}  // namespace kelmora
