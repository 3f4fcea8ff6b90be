#include "source/definitionplace.h"

#include "platform/textcompare.h"
#include "source/lisplexer.h"

#include <functional>
#include <vector>

namespace kelmora {
namespace {

bool IsDefunWord(QStringView word) {
  return word.size() == 5 && word.compare(QLatin1String("defun"), Qt::CaseInsensitive) == 0;
}

// Calls `found` with the place and text of every name that a "(defun" defines,
// in text order, until it answers false.
void ForEachDefinition(QStringView text, const std::function<bool(TTextPlace, QStringView)>& found) {
  // Built-in names do not matter here: an empty list makes the lexer cheaper.
  static const TLispLexer lexer(std::vector<QString>{});
  TLispState state = TLispState::Code;
  std::vector<TLispSpan> spans;
  // The "(" and the "defun" after it may stand on different lines, as may the name.
  bool open = false, defun = false;
  int line = 0;
  for (qsizetype start = 0; start <= text.size(); ++line) {
    qsizetype end = text.indexOf(u'\n', start);
    if (end < 0)
      end = text.size();
    const QStringView row = text.sliced(start, end - start);
    spans.clear();
    state = lexer.Line(row, state, &spans);
    for (const TLispSpan& span : spans) {
      if (span.Kind == TLispToken::Comment)
        continue;
      const QStringView word = row.sliced(span.Start, span.Length);
      if (defun) {
        defun = false;
        if (span.Kind == TLispToken::DefinedName && !found({line, span.Start}, word))
          return;
      }
      defun = open && span.Kind == TLispToken::Defun && IsDefunWord(word);
      open = span.Kind == TLispToken::Open;
    }
    start = end + 1;
  }
}

}  // namespace

std::optional<TTextPlace> FindDefinitionPlace(QStringView text, const QString& name) {
  std::optional<TTextPlace> place;
  ForEachDefinition(text, [&](TTextPlace at, QStringView defined) {
    if (CompareUnicodeTextCI(defined.toString(), name) != 0)
      return true;
    place = at;
    return false;
  });
  return place;
}

QString DefinitionBefore(QStringView text, TTextPlace place) {
  QString name;
  ForEachDefinition(text, [&](TTextPlace at, QStringView defined) {
    if (at.Line > place.Line || (at.Line == place.Line && at.Column > place.Column))
      return false;
    name = defined.toString();
    return true;
  });
  return name;
}

}  // namespace kelmora
