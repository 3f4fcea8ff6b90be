#pragma once
// Where a file's text defines a function, as AutoLISP reads the text: the
// word "defun" in any letter case right after a "(", outside comments and
// strings, and the name after it. For putting the editor's caret on a
// definition.

#include <QString>
#include <QStringView>
#include <optional>

namespace kelmora {

// A place in a text: its line and the column in that line, both from 0, the
// column counted in UTF-16 units.
struct TTextPlace {
  int Line = 0;
  int Column = 0;
  bool operator==(const TTextPlace&) const = default;
};

// The place of the name of the first definition of `name` in `text`, whose
// lines are separated by "\n"; names are compared as the tree compares them
// (locale-aware, ignoring case). None when the text holds no such definition.
std::optional<TTextPlace> FindDefinitionPlace(QStringView text, const QString& name);

// The name of the last definition whose "(defun" stands before `place` (on
// its line or above), or an empty text.
QString DefinitionBefore(QStringView text, TTextPlace place);

}  // namespace kelmora
