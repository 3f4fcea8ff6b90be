#include "platform/textcompare.h"

#include "platform/codepage.h"

#include <windows.h>

namespace kelmora {
namespace {

// The rules of CompareString with LOCALE_USER_DEFAULT: NORM_IGNORECASE for the
// insensitive one, none for the sensitive one (as lstrcmp). Qt's collator is
// not used here: its Windows sort keys hold uninitialised bytes.
int Compare(std::string_view a, std::string_view b, DWORD flags) {
  const QString x = AnsiToQString(a), y = AnsiToQString(b);
  const int result = ::CompareStringEx(LOCALE_NAME_USER_DEFAULT, flags, reinterpret_cast<LPCWSTR>(x.utf16()),
                                       int(x.size()), reinterpret_cast<LPCWSTR>(y.utf16()), int(y.size()),
                                       nullptr, nullptr, 0);
  return result == 0 ? 0 : result - CSTR_EQUAL;
}

// The system's sort key: its bytes order as CompareString orders the texts.
std::string SortKey(std::string_view text, DWORD flags) {
  if (text.empty())
    return {};
  const QString x = AnsiToQString(text);
  const auto source = reinterpret_cast<LPCWSTR>(x.utf16());
  const int size = ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_SORTKEY | flags, source, int(x.size()),
                                   nullptr, 0, nullptr, nullptr, 0);
  std::string key(size_t(size > 0 ? size : 0), '\0');
  const int written = ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_SORTKEY | flags, source, int(x.size()),
                                      reinterpret_cast<LPWSTR>(key.data()), size, nullptr, nullptr, 0);
  key.resize(size_t(written > 0 ? written : 0));
  return key;
}

}  // namespace

int CompareTextCI(std::string_view a, std::string_view b) { return Compare(a, b, NORM_IGNORECASE); }

int CompareStrCS(std::string_view a, std::string_view b) { return Compare(a, b, 0); }

TSortKey SortKeyCI(std::string_view text) {
  if (CollationIsPlain())
    return TSortKey(PlainSortKey(text, true));
  return TSortKey(SortKey(text, NORM_IGNORECASE));
}

TSortKey SortKeyCS(std::string_view text) {
  if (CollationIsPlain())
    return TSortKey(PlainSortKey(text, false));
  return TSortKey(SortKey(text, 0));
}

}  // namespace kelmora
