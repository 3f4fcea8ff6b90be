#pragma once
// What a definition says about itself, for a tooltip: its first line, and the
// comment lines right above it or else the documentation string right after
// its argument list. Safe on any thread.

#include "source/lisplexer.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace kelmora {

struct TDefinitionNote {
  QString FirstLine;    // the line of "(defun", trimmed
  QStringList Details;  // the comment lines above, or the documentation string's lines
};

// Looks in `text` (lines separated by "\n") for the first definition of
// `name` outside comments and strings, the name compared as the tree groups
// names (CompareTextCI); none when there is no such definition. An argument
// list written nil counts as one.
std::optional<TDefinitionNote> DescribeDefinition(QStringView text, QStringView name,
                                                  const TLispLexer& lexer);

// The tooltip's lines: the file's name, the first line, then the details,
// cut with "…" so that there are at most `maxLines` lines in all.
QString DefinitionTipText(const QString& fileName, const std::optional<TDefinitionNote>& note,
                          int maxLines = 15);

}  // namespace kelmora
