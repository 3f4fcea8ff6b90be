#include "window/encodingfield.h"

#include "platform/codepage.h"
#include "window/dialogs.h"
#include "window/editordocument.h"

#include <QAction>
#include <QMenu>

namespace kelmora {

TEncodingField::TEncodingField(TEditorDocument& document, THooks hooks, QWidget* parent)
    : QToolButton(parent), FDocument(document), FHooks(std::move(hooks)) {
  setObjectName(QStringLiteral("StatusEncoding"));
  FMenu = new QMenu(tr("Открыть в кодировке"), this);
  FMenu->setObjectName(QStringLiteral("EncodingMenu"));
  FReopenAnsi = FMenu->addAction(AnsiCodePageName());
  FReopenAnsi->setObjectName(QStringLiteral("acReopenAnsi"));
  FReopenUtf8 = FMenu->addAction(QStringLiteral("UTF-8"));
  FReopenUtf8->setObjectName(QStringLiteral("acReopenUtf8"));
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
  FReopenUtf8->setEnabled(holds);
}

void TEncodingField::ReopenIn(TEncoding encoding) {
  if (!FDocument.HoldsFile())
    return;
  if (FDocument.IsModified()) {
    const TSaveAnswer answer = FHooks.AskSave();
    if (answer == TSaveAnswer::Cancel)
      return;
    if (answer == TSaveAnswer::Yes)
      FDocument.SaveCurrentFile();
  }
  if (!FDocument.ReopenAs(encoding))
    FHooks.Tell(tr("Файл нельзя прочитать в кодировке %1: в нём есть байты, которых в ней нет.")
                    .arg(EncodingName(encoding)));
  ShowEncoding();
}

}  // namespace kelmora
