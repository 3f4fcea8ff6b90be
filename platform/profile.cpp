#include "platform/profile.h"

#include "platform/files.h"
#include "platform/paths.h"

#include <QSaveFile>
#include <cerrno>
#include <optional>
#include <vector>

namespace kelmora {
namespace {

// Windows hands back at most this many characters of a value (a 2048-byte
// buffer less its terminating zero); callers were written against that.
constexpr size_t kMaxValueLength = 2047;

// One line of the file: its text without the line end, and the line end itself
// ("\r\n", "\n", or empty for a last line that has none), both viewing the
// file's bytes - even an empty end points at its place - so that the writer can
// cut the file at any line.
struct TLine {
  std::string_view Text;
  std::string_view End;
};

std::vector<TLine> SplitLines(std::string_view bytes) {
  std::vector<TLine> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t lf = bytes.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back({bytes.substr(start), bytes.substr(bytes.size())});
      break;
    }
    const size_t endStart = lf > start && bytes[lf - 1] == '\r' ? lf - 1 : lf;
    lines.push_back({bytes.substr(start, endStart - start), bytes.substr(endStart, lf + 1 - endStart)});
    start = lf + 1;
  }
  return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

// Only ASCII letters fold: the bytes are in a code page we do not interpret here.
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i]))
      return false;
  return true;
}

enum class TLineKind { Other, Section, Key };

struct TParsedLine {
  TLineKind Kind = TLineKind::Other;
  std::string_view Name;
  std::string_view Value;
};

TParsedLine ParseLine(std::string_view text) {
  const std::string_view line = TrimBlanks(text);
  if (line.empty() || line.front() == ';')
    return {};
  if (line.front() == '[') {
    // Text after the closing bracket is ignored, as Windows does; a bracket
    // that never closes makes neither a header nor a key.
    const size_t close = line.find(']');
    if (close == std::string_view::npos)
      return {};
    return {TLineKind::Section, TrimBlanks(line.substr(1, close - 1)), {}};
  }
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos)
    return {};
  return {TLineKind::Key, TrimBlanks(line.substr(0, equals)), TrimBlanks(line.substr(equals + 1))};
}

// Where a key is, or where it would go.
struct TPlace {
  std::optional<size_t> Section;  // the header line of the first matching section
  std::optional<size_t> Key;      // the first matching key line within that section
  size_t LastNonBlank = 0;        // the section's last non-blank line (its header at least)
};

TPlace Locate(const std::vector<TLine>& lines, std::string_view section, std::string_view key) {
  TPlace place;
  for (size_t i = 0; i < lines.size(); ++i) {
    const TParsedLine parsed = ParseLine(lines[i].Text);
    if (parsed.Kind == TLineKind::Section) {
      if (place.Section)
        break;
      if (SameName(parsed.Name, section))
        place.Section = place.LastNonBlank = i;
      continue;
    }
    if (!place.Section)
      continue;
    if (!TrimBlanks(lines[i].Text).empty())
      place.LastNonBlank = i;
    if (parsed.Kind == TLineKind::Key && SameName(parsed.Name, key)) {
      place.Key = i;
      break;
    }
  }
  return place;
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

std::string ReadProfileString(const std::string& file, std::string_view section,
                              std::string_view key, std::string_view defaultValue) {
  const std::optional<std::string> bytes = ReadWholeFile(file);
  if (!bytes)
    return std::string(defaultValue);
  const std::vector<TLine> lines = SplitLines(*bytes);
  const TPlace place = Locate(lines, section, key);
  if (!place.Key)
    return std::string(defaultValue);
  const std::string_view value = Unquote(ParseLine(lines[*place.Key].Text).Value);
  return std::string(value.substr(0, kMaxValueLength));
}

bool WriteProfileString(const std::string& file, std::string_view section, std::string_view key,
                        std::string_view value) {
  std::string old;
  if (std::optional<std::string> bytes = ReadWholeFile(file))
    old = std::move(*bytes);
  else if (errno != ENOENT)
    return false;  // rewriting a file we could not read would lose its contents

  const std::vector<TLine> lines = SplitLines(old);
  // A file with no lines has no style of its own and gets the Windows one.
  const std::string_view newline =
      lines.empty() || lines.front().End == "\r\n" ? std::string_view("\r\n") : std::string_view("\n");
  const std::string keyLine = std::string(key) + "=" + std::string(value);
  const TPlace place = Locate(lines, section, key);
  const auto offset = [&](std::string_view part) { return size_t(part.data() - old.data()); };

  std::string updated;
  if (place.Key) {
    const TLine& line = lines[*place.Key];
    updated = old.substr(0, offset(line.Text)) + keyLine + old.substr(offset(line.End));
  } else if (place.Section) {
    const TLine& after = lines[place.LastNonBlank];
    const size_t at = offset(after.End) + after.End.size();
    updated = old.substr(0, at);
    if (after.End.empty())
      updated += newline;
    updated += keyLine;
    updated += newline;
    updated += old.substr(at);
  } else {
    updated = old;
    if (!updated.empty() && updated.back() != '\n')
      updated += newline;
    updated += "[" + std::string(section) + "]";
    updated += newline;
    updated += keyLine;
    updated += newline;
  }

  QSaveFile out(PathToQString(file));
  if (!out.open(QIODevice::WriteOnly))
    return false;
  if (out.write(updated.data(), qint64(updated.size())) != qint64(updated.size()))
    return false;  // QSaveFile drops its temporary file unless committed
  return out.commit();
}

std::string SettingsFileIn(const std::string& exeFolder) {
#ifndef _WIN32
  // A program installed by the system's packages keeps each user's settings
  // apart, even when the user (root) could write the system's folder.
  if (exeFolder.starts_with("/usr/"))
    return UserSettingsFolder() + "config.ini";
#endif
  return (CanWriteFolder(exeFolder) ? exeFolder : UserSettingsFolder()) + "config.ini";
}

}  // namespace kelmora
