#include "source/knownnames.h"

#include "platform/profile.h"
#include "platform/textcompare.h"
#include "source/encoding.h"

#include <QFile>

namespace kelmora {
namespace {

// A setting's text in the program's UTF-8 form.
std::string SettingName(std::string_view bytes) {
  TEncodingDetector detector;
  detector.Feed(bytes);
  return detector.Valid() ? std::string(bytes) : NameFromFile(bytes, TEncoding::Ansi);
}

bool StartsWithCI(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() && SameTextCI(name.substr(0, prefix.size()), prefix);
}

}  // namespace

void TKnownNames::AddName(std::string_view name) {
  if (!name.empty() && !Knows(name))
    FNames.emplace(SortKeyHashCI(name), std::string(name));
}

void TKnownNames::AddPrefix(std::string_view prefix) {
  if (!prefix.empty())
    FPrefixes.emplace_back(prefix);
}

void TKnownNames::AddList(std::string_view text) {
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    const std::string_view line = TrimControl(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#')
      continue;
    constexpr std::string_view kPrefix = "prefix";
    if (line.size() > kPrefix.size() && line.starts_with(kPrefix) &&
        static_cast<unsigned char>(line[kPrefix.size()]) <= 32)
      AddPrefix(TrimControl(line.substr(kPrefix.size())));
    else
      AddName(line);
  }
}

void TKnownNames::AddSetting(std::string_view value) {
  while (!value.empty()) {
    const size_t comma = value.find(',');
    const std::string_view item = TrimControl(value.substr(0, comma));
    value.remove_prefix(comma == std::string_view::npos ? value.size() : comma + 1);
    if (item.size() > 1 && item.back() == '*')
      AddPrefix(SettingName(item.substr(0, item.size() - 1)));
    else
      AddName(SettingName(item));
  }
}

bool TKnownNames::Knows(std::string_view name) const { return Knows(name, SortKeyHashCI(name)); }

bool TKnownNames::Knows(std::string_view name, size_t hash) const {
  const auto [first, last] = FNames.equal_range(hash);
  for (auto it = first; it != last; ++it)
    if (SameTextCI(it->second, name))
      return true;
  for (const std::string& prefix : FPrefixes)
    if (StartsWithCI(name, prefix))
      return true;
  return false;
}

const TKnownNames& AutoLispKnownNames() {
  static const TKnownNames names = [] {
    TKnownNames known;
    QFile file(QStringLiteral(":/kelmora/autolisp-builtins.txt"));
    if (file.open(QIODevice::ReadOnly)) {
      const QByteArray text = file.readAll();
      known.AddList(std::string_view(text.constData(), size_t(text.size())));
    }
    return known;
  }();
  return names;
}

TKnownNames KnownNamesFromSettings(const std::string& configFile) {
  TKnownNames known = AutoLispKnownNames();
  known.AddSetting(ReadProfileString(configFile, kCheckSection, kKnownKey, ""));
  return known;
}

}  // namespace kelmora
