#include "source/definitionnote.h"

#include "platform/textcompare.h"

#include <vector>

namespace kelmora {
namespace {

// How far past the definition's line its documentation string is looked for.
constexpr int kDocLines = 40;

struct TLine {
  QStringView Text;
  TLispState Start;
  std::vector<TLispSpan> Spans;
};

bool OnlyComment(const TLine& line) {
  if (line.Spans.empty())
    return false;
  for (const TLispSpan& span : line.Spans)
    if (span.Kind != TLispToken::Comment)
      return false;
  return true;
}

// The symbol nil, which stands for an empty argument list as well.
bool IsNil(QStringView text, TLispToken kind) {
  return (kind == TLispToken::Symbol || kind == TLispToken::BuiltIn) &&
         text.compare(u"nil", Qt::CaseInsensitive) == 0;
}

}  // namespace

std::optional<TDefinitionNote> DescribeDefinition(QStringView text, QStringView name,
                                                  const TLispLexer& lexer) {
  std::vector<TLine> lines;
  TLispState state = TLispState::Code;
  qsizetype from = 0;
  int found = -1;
  size_t nameSpan = 0;
  while (from <= text.size()) {
    qsizetype end = text.indexOf(u'\n', from);
    if (end < 0)
      end = text.size();
    TLine line{text.sliced(from, end - from), state, {}};
    state = lexer.Line(line.Text, state, &line.Spans);
    lines.push_back(std::move(line));
    const TLine& last = lines.back();
    if (found < 0) {
      for (size_t i = 0; i < last.Spans.size(); ++i) {
        const TLispSpan& span = last.Spans[i];
        if (span.Kind == TLispToken::DefinedName &&
            CompareUnicodeTextCI(last.Text.sliced(span.Start, span.Length).toString(), name.toString()) == 0) {
          found = int(lines.size()) - 1;
          nameSpan = i;
          break;
        }
      }
    } else if (int(lines.size()) > found + kDocLines) {
      break;
    }
    from = end + 1;
  }
  if (found < 0)
    return std::nullopt;

  TDefinitionNote note;
  note.FirstLine = lines[size_t(found)].Text.trimmed().toString();
  // The comment lines right above, in reading order.
  int first = found;
  while (first > 0 && OnlyComment(lines[size_t(first) - 1]))
    --first;
  for (int i = first; i < found; ++i)
    note.Details << lines[size_t(i)].Text.trimmed().toString();
  if (!note.Details.isEmpty())
    return note;

  // Else a string right after the argument list.
  int depth = 0;
  bool arguments = false;
  for (size_t l = size_t(found); l < lines.size(); ++l) {
    const TLine& line = lines[l];
    for (size_t i = l == size_t(found) ? nameSpan + 1 : 0; i < line.Spans.size(); ++i) {
      const TLispSpan& span = line.Spans[i];
      if (span.Kind == TLispToken::Comment)
        continue;
      if (!arguments) {
        if (depth == 0 && IsNil(line.Text.sliced(span.Start, span.Length), span.Kind)) {
          arguments = true;  // no arguments, written nil
          continue;
        }
        if (span.Kind != TLispToken::Open && depth == 0)
          return note;  // no argument list
        depth += span.Kind == TLispToken::Open ? 1 : span.Kind == TLispToken::Close ? -1 : 0;
        arguments = depth == 0;
        continue;
      }
      if (span.Kind != TLispToken::String || line.Text[span.Start] != u'"')
        return note;
      // The string from its opening quote to its closing one, line by line.
      QString doc;
      size_t dl = l;
      int start = span.Start + 1;
      for (; dl < lines.size(); ++dl, start = 0) {
        const TLine& docLine = lines[dl];
        int end = int(docLine.Text.size());
        bool closed = false;
        // Escapes are spans of their own, so a piece of the string that ends
        // in a quote after the opening one ends the string.
        for (const TLispSpan& s : docLine.Spans) {
          const int last = s.Start + s.Length - 1;
          if (s.Kind == TLispToken::String && last >= start && docLine.Text[last] == u'"') {
            end = last;
            closed = true;
            break;
          }
        }
        if (dl != l)
          doc += u'\n';
        doc += docLine.Text.sliced(start, end - start);
        if (closed)
          break;
      }
      for (const QString& docLine : doc.split(u'\n'))
        note.Details << docLine.trimmed();
      return note;
    }
  }
  return note;
}

QString DefinitionTipText(const QString& fileName, const std::optional<TDefinitionNote>& note,
                          int maxLines) {
  QStringList lines{fileName};
  if (note) {
    lines << note->FirstLine;
    lines << note->Details;
  }
  if (lines.size() > maxLines) {
    lines = lines.mid(0, maxLines - 1);
    lines << QStringLiteral("…");
  }
  return lines.join(u'\n');
}

}  // namespace kelmora
