#pragma once
// The names a library may call without defining them: AutoLISP's and Visual
// LISP's built-in functions and special forms, the families of names given by
// a prefix ("vla-", the Express Tools' "acet-"), and those the user lists in
// the settings. Names are in the program's UTF-8 form and compare by the
// tree's case-blind rule (SameTextCI); a prefix matches the beginning of a
// name by the same rule.
// Safe on any thread once filled.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelmora {

class TKnownNames {
 public:
  void AddName(std::string_view name);
  void AddPrefix(std::string_view prefix);

  // Reads a list as resources/autolisp-builtins.txt writes it: one name a
  // line, "prefix X" for the prefix X, "#" starting a comment line; blanks
  // around a line are no part of it.
  void AddList(std::string_view text);

  // Reads the value of the setting [Check] Known: names and prefixes split
  // by commas, a prefix written with a "*" after it ("dos_*,my-lib-fn").
  // Each is taken as UTF-8 when it is valid UTF-8, otherwise in the code page.
  void AddSetting(std::string_view value);

  bool Knows(std::string_view name) const;
  // The same, for a name whose SortKeyHashCI is known already.
  bool Knows(std::string_view name, size_t hash) const;

  const std::vector<std::string>& Prefixes() const { return FPrefixes; }

 private:
  std::unordered_multimap<size_t, std::string> FNames;  // by SortKeyHashCI
  std::vector<std::string> FPrefixes;
};

// The built-in names that come with the program (resources/autolisp-builtins.txt).
const TKnownNames& AutoLispKnownNames();

// The section and key of the user's own known names in config.ini.
inline constexpr const char* kCheckSection = "Check";
inline constexpr const char* kKnownKey = "Known";

// The built-in names and those the settings file `configFile` lists.
TKnownNames KnownNamesFromSettings(const std::string& configFile);

}  // namespace kelmora
