#include "window/encodingfield.h"

#include "platform/codepage.h"
#include "window/dialogs.h"
#include "window/editordocument.h"

#include <QAction>
#include <optional>
#include <QMenu>

namespace kelmora {

TEncodingField::TEncodingField(TEditorDocument& document, THooks hooks, QWidget* parent)
    : QToolButton(parent), FDocument(document), FHooks(std::move(hooks)) {
  setObjectName(QStringLiteral("StatusEncoding"));
  FMenu = new QMenu(tr("Открыть в кодировке"), this);
  FMenu->setObjectName(QStringLiteral("EncodingMenu"));
  FReopenAnsi = FMenu->addAction(AnsiCodePageName());
  FReopenAnsi->setObjectName(QStringLiteral("acReopenAnsi"));
  connect(FReopenAnsi, &QAction::triggered, this, [this] { emit ReopenAsked(TEncoding::Ansi); });
  for (size_t i = 1; i < CodePages().size(); ++i) {
    const unsigned page = CodePages()[i];
    QAction* action = FMenu->addAction(FindCodePage(page)->Name());
    action->setObjectName(QStringLiteral("acReopenCp%1").arg(page));
    connect(action, &QAction::triggered, this, [this, page] { emit ReopenAsked(CodePageEncoding(page)); });
    FReopenPages << action;
  }
  FReopenUtf8 = FMenu->addAction(QStringLiteral("UTF-8"));
  FReopenUtf8->setObjectName(QStringLiteral("acReopenUtf8"));
  connect(FReopenUtf8, &QAction::triggered, this, [this] { emit ReopenAsked(TEncoding::Utf8); });
  FMenu->addSeparator();
  FReopenOther = FMenu->addAction(tr("Другая кодировка…"));
  FReopenOther->setObjectName(QStringLiteral("acReopenOther"));
  connect(FReopenOther, &QAction::triggered, this, [this] {
    if (const std::optional<unsigned> page = FHooks.AskCodePage(CodePageOf(FDocument.Encoding())))
      emit ReopenAsked(CodePageEncoding(*page));
  });
  setAutoRaise(true);
  setFocusPolicy(Qt::NoFocus);  // not in the tab order, as the status line
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setPopupMode(QToolButton::InstantPopup);
  setMenu(FMenu);
  setToolTip(tr("Кодировка файла"));
}

void TEncodingField::ShowEncoding() {
  const bool holds = FDocument.HoldsFile();
  const QString name = holds ? EncodingName(FDocument.Encoding()) : QString();
  if (text() != name)
    setText(name);
  setVisible(holds);
  FReopenAnsi->setEnabled(holds);
  for (QAction* action : FReopenPages)
    action->setEnabled(holds);
  FReopenUtf8->setEnabled(holds);
  FReopenOther->setEnabled(holds);
}

bool TEncodingField::ReopenIn(TEncoding encoding) {
  if (!FDocument.HoldsFile())
    return false;
  if (FDocument.IsModified()) {
    const TSaveAnswer answer = FHooks.AskSave();
    if (answer == TSaveAnswer::Cancel)
      return false;
    if (answer == TSaveAnswer::Yes)
      FDocument.SaveCurrentFile();
  }
  const bool read = FDocument.ReopenAs(encoding);
  if (read)
    ChooseFileEncoding(FDocument.CurrentFile()->FileName, FDocument.Encoding());
  else
    FHooks.Tell(tr("Файл нельзя прочитать в кодировке %1: в нём есть байты, которых в ней нет.")
                    .arg(EncodingName(encoding)));
  ShowEncoding();
  return read;
}

}  // namespace kelmora
