#include "source/lisplexer.h"

#include <QFile>
#include <QRegularExpression>

namespace kelmora {
namespace {

// Characters that end a symbol or a number: white space and the characters
// the reader gives a meaning of their own.
bool EndsToken(QChar c) {
  const char16_t u = c.unicode();
  return u <= 32 || u == '(' || u == ')' || u == '\'' || u == '"' || u == ';';
}

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// An integer or a real as the reader takes it: 12, -3, +4, 1.5, 1., .5, 2e-3.
bool IsNumber(QStringView token) {
  qsizetype i = 0;
  const qsizetype n = token.size();
  if (i < n && (token[i] == u'+' || token[i] == u'-'))
    ++i;
  qsizetype digits = 0;
  while (i < n && IsDigit(token[i]))
    ++i, ++digits;
  if (i < n && token[i] == u'.') {
    ++i;
    while (i < n && IsDigit(token[i]))
      ++i, ++digits;
  }
  if (digits == 0)
    return false;
  if (i < n && (token[i] == u'e' || token[i] == u'E')) {
    ++i;
    if (i < n && (token[i] == u'+' || token[i] == u'-'))
      ++i;
    qsizetype exponent = 0;
    while (i < n && IsDigit(token[i]))
      ++i, ++exponent;
    if (exponent == 0)
      return false;
  }
  return i == n;
}

bool EqualsAsciiCI(QStringView token, const char* word) {
  qsizetype i = 0;
  for (; word[i]; ++i)
    if (i >= token.size() || token[i].toLower() != QLatin1Char(word[i]))
      return false;
  return i == token.size();
}

// The lines of the built-in list: its names, or (with `prefixes`) the
// beginnings that its "prefix X" lines give.
std::vector<QString> BuiltInLines(bool prefixes) {
  std::vector<QString> names;
  QFile file(QStringLiteral(":/kelmora/autolisp-builtins.txt"));
  if (!file.open(QIODevice::ReadOnly))
    return names;
  static const QRegularExpression prefixLine(QStringLiteral("^prefix\\s+(\\S+)$"));
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(u'#'))
      continue;
    const QRegularExpressionMatch prefix = prefixLine.match(line);
    if (prefix.hasMatch() == prefixes)
      names.push_back(prefixes ? prefix.captured(1) : line);
  }
  return names;
}

}  // namespace

std::vector<QString> AutoLispBuiltIns() { return BuiltInLines(false); }

std::vector<QString> AutoLispBuiltInPrefixes() { return BuiltInLines(true); }

TLispLexer::TLispLexer(const std::vector<QString>& builtIns, const std::vector<QString>& prefixes)
    : FPrefixes(prefixes) {
  for (const QString& name : builtIns) {
    FBuiltIns.insert(name.toLower().toStdString());
    FLongest = std::max(FLongest, size_t(name.size()));
  }
}

bool TLispLexer::IsBuiltIn(QStringView symbol) const {
  for (const QString& prefix : FPrefixes)
    if (symbol.startsWith(prefix, Qt::CaseInsensitive))
      return true;
  if (size_t(symbol.size()) > FLongest)
    return false;
  std::string key;
  key.reserve(size_t(symbol.size()));
  for (const QChar c : symbol) {
    if (c.unicode() > 127)
      return false;
    key.push_back(char(c.toLower().unicode()));
  }
  return FBuiltIns.count(key) != 0;
}

TLispState TLispLexer::Line(QStringView line, TLispState state, std::vector<TLispSpan>* spans) const {
  const int n = int(line.size());
  auto add = [spans](int start, int length, TLispToken kind) {
    if (spans && length > 0)
      spans->push_back({start, length, kind});
  };
  // The rest of a string from `i`, just inside it; the position after its
  // closing quote, or -1 when the line ends inside it.
  auto string = [&](int i, int from) {
    int piece = from;
    while (i < n) {
      const QChar c = line[i];
      if (c == u'"') {
        add(piece, i + 1 - piece, TLispToken::String);
        return i + 1;
      }
      if (c == u'\\') {
        add(piece, i - piece, TLispToken::String);
        int end = i + 1;
        if (end < n && line[end] >= u'0' && line[end] <= u'7') {
          while (end < n && end < i + 4 && line[end] >= u'0' && line[end] <= u'7')
            ++end;
        } else if (end < n) {
          ++end;
        }
        add(i, end - i, TLispToken::Escape);
        i = piece = end;
        continue;
      }
      ++i;
    }
    add(piece, n - piece, TLispToken::String);
    return -1;
  };
  // The end of the block comment opened before `from`: just after its "|;", or -1.
  auto blockEnd = [&](int from) {
    const qsizetype end = line.indexOf(u"|;", from);
    return end < 0 ? -1 : int(end) + 2;
  };

  int i = 0;
  if (state == TLispState::BlockComment) {
    const int end = blockEnd(0);
    add(0, end < 0 ? n : end, TLispToken::Comment);
    if (end < 0)
      return TLispState::BlockComment;
    i = end;
  } else if (state == TLispState::String) {
    i = string(0, 0);
    if (i < 0)
      return TLispState::String;
  }
  bool expectName = state == TLispState::DefunName;
  while (i < n) {
    const QChar c = line[i];
    if (c.unicode() <= 32) {
      ++i;
    } else if (c == u';') {
      if (i + 1 < n && line[i + 1] == u'|') {
        const int end = blockEnd(i + 2);
        add(i, (end < 0 ? n : end) - i, TLispToken::Comment);
        if (end < 0)
          return TLispState::BlockComment;
        i = end;
      } else {
        add(i, n - i, TLispToken::Comment);
        i = n;
      }
    } else if (c == u'"') {
      expectName = false;
      i = string(i + 1, i);
      if (i < 0)
        return TLispState::String;
    } else if (c == u'(' || c == u')') {
      expectName = false;
      add(i, 1, c == u'(' ? TLispToken::Open : TLispToken::Close);
      ++i;
    } else if (c == u'\'') {
      expectName = false;
      int end = i + 1;
      while (end < n && !EndsToken(line[end]))
        ++end;
      const bool number = end > i + 1 && IsNumber(line.sliced(i + 1, end - i - 1));
      add(i, end - i, number ? TLispToken::Number : TLispToken::QuotedSymbol);
      i = end;
    } else {
      int end = i + 1;
      while (end < n && !EndsToken(line[end]))
        ++end;
      const QStringView token = line.sliced(i, end - i);
      TLispToken kind;
      if (expectName) {
        kind = TLispToken::DefinedName;
        expectName = false;
      } else if (IsNumber(token)) {
        kind = TLispToken::Number;
      } else if (EqualsAsciiCI(token, "defun") || EqualsAsciiCI(token, "defun-q")) {
        kind = TLispToken::Defun;
        expectName = true;
      } else if (IsBuiltIn(token)) {
        kind = TLispToken::BuiltIn;
      } else {
        kind = TLispToken::Symbol;
      }
      add(i, end - i, kind);
      i = end;
    }
  }
  return expectName ? TLispState::DefunName : TLispState::Code;
}

TLispSpan SymbolAt(const std::vector<TLispSpan>& spans, int column) {
  TLispSpan found{column, 0, TLispToken::Symbol};
  for (const TLispSpan& span : spans) {
    if (span.Start > column)
      break;
    TLispSpan symbol = span;
    switch (span.Kind) {
      case TLispToken::QuotedSymbol:
        ++symbol.Start, --symbol.Length;
        break;
      case TLispToken::Symbol:
      case TLispToken::BuiltIn:
      case TLispToken::Defun:
      case TLispToken::DefinedName:
        break;
      default:
        continue;
    }
    if (symbol.Length > 0 && symbol.Start <= column && column <= symbol.Start + symbol.Length)
      found = symbol;
  }
  return found;
}

}  // namespace kelmora
