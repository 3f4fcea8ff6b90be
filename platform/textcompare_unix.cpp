#include "platform/textcompare.h"

#include "platform/codepage.h"

#include <QCollator>
#include <QLocale>

namespace kelmora {
namespace {

// QCollator objects must not be shared between threads; each thread keeps its own.
QCollator& Collator(Qt::CaseSensitivity cs) {
  thread_local QCollator insensitive = [] {
    QCollator c{QLocale()};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
  }();
  thread_local QCollator sensitive = [] {
    QCollator c{QLocale()};
    c.setCaseSensitivity(Qt::CaseSensitive);
    return c;
  }();
  return cs == Qt::CaseInsensitive ? insensitive : sensitive;
}

int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

int CompareTextCI(std::string_view a, std::string_view b) {
  return Sign(Collator(Qt::CaseInsensitive).compare(AnsiToQString(a), AnsiToQString(b)));
}

int CompareStrCS(std::string_view a, std::string_view b) {
  return Sign(Collator(Qt::CaseSensitive).compare(AnsiToQString(a), AnsiToQString(b)));
}

TSortKey SortKeyCI(std::string_view text) {
  if (CollationIsPlain())
    return TSortKey(PlainSortKey(text, true));
  return TSortKey(Collator(Qt::CaseInsensitive).sortKey(AnsiToQString(text)));
}

TSortKey SortKeyCS(std::string_view text) {
  if (CollationIsPlain())
    return TSortKey(PlainSortKey(text, false));
  return TSortKey(Collator(Qt::CaseSensitive).sortKey(AnsiToQString(text)));
}

}  // namespace kelmora
