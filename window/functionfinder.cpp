#include "window/functionfinder.h"

#include "source/definitionplace.h"
#include "source/encoding.h"
#include "source/filelist.h"
#include "source/sourcetext.h"

#include "platform/paths.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace kelmora {
namespace {

// Lines that the list shows with their line numbers; the rest read on demand.
constexpr size_t kShown = 50;
}  // namespace

TFunctionFinder::TFunctionFinder(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("FunctionFinder"));
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(3, 3, 3, 3);
  edFind = new QLineEdit(this);
  edFind->setObjectName(QStringLiteral("edFind"));
  edFind->setPlaceholderText(tr("Имя функции или его буквы"));
  edFind->installEventFilter(this);
  lvFound = new QListWidget(this);
  lvFound->setObjectName(QStringLiteral("lvFound"));
  lvFound->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(edFind);
  layout->addWidget(lvFound);
  connect(edFind, &QLineEdit::textChanged, this, [this] { Search(); });
  connect(lvFound, &QListWidget::itemActivated, this, [this] { Choose(); });
  hide();
}

void TFunctionFinder::ListChanged() {
  FStale = true;
  FLines.clear();
}

void TFunctionFinder::Open(const TFileList& list) {
  // The index of a large library takes a moment: it is made again only after a change.
  if (FStale) {
    FIndex.Build(list);
    FStale = false;
  }
  QWidget* over = parentWidget();
  const int width = std::min(over->width() - 20, std::max(420, over->width() / 2));
  setGeometry((over->width() - width) / 2, 40, width, std::min(over->height() - 60, 360));
  edFind->clear();
  lvFound->clear();
  FFound.clear();
  show();
  raise();
  edFind->setFocus();
}

void TFunctionFinder::Close() {
  hide();
  FFound.clear();
  lvFound->clear();
  if (parentWidget())
    parentWidget()->setFocus();
}

int TFunctionFinder::LineOf(const TFileRecord& record, const QString& name) {
  const auto key = std::make_pair(record.get(), name);
  if (const auto it = FLines.find(key); it != FLines.end())
    return it->second;
  int line = 0;
  try {
    // As the editor would take it, sharing the file with every other program.
    const std::string bytes = LoadSourceText(record->FileName, kMaxEditorBytes, TReadSharing::ShareAll);
    if (const auto place = FindDefinitionPlace(LinesToText(bytes, FileEncoding(record->FileName, bytes)), name))
      line = place->Line + 1;
  } catch (const std::exception&) {
    // A file that cannot be read shows no line.
  }
  FLines.emplace(key, line);
  return line;
}

void TFunctionFinder::Search() {
  FFound = FIndex.Find(edFind->text(), kShown);
  lvFound->clear();
  for (const TFunctionIndex::TFound& found : FFound)
    lvFound->addItem(ItemText(found, false));
  if (lvFound->count() > 0)
    lvFound->setCurrentRow(0);
  // The lines are read from the files once the keystroke has been answered.
  const std::vector<TFunctionIndex::TFound> shown = FFound;
  QTimer::singleShot(0, this, [this, shown] {
    if (shown.size() != FFound.size())
      return;
    for (size_t i = 0; i < shown.size(); ++i)
      if (shown[i].Record == FFound[i].Record && shown[i].Name == FFound[i].Name)
        lvFound->item(int(i))->setText(ItemText(FFound[i], true));
  });
}

QString TFunctionFinder::ItemText(const TFunctionIndex::TFound& found, bool withLine) {
  const QString name = NameToQString(found.Name);
  const QString file = PathToQString(
      found.Record->RelativeName.empty() ? ExtractFileName(found.Record->FileName) : found.Record->RelativeName);
  const int line = withLine ? LineOf(found.Record, name) : 0;
  return name + QStringLiteral("    ") + file + (line > 0 ? QStringLiteral("(%1)").arg(line) : QString());
}

void TFunctionFinder::Choose() {
  const int row = lvFound->currentRow();
  if (row < 0 || row >= int(FFound.size()))
    return;
  const TFunctionIndex::TFound found = FFound[size_t(row)];
  Close();
  if (OnOpen)
    OnOpen(found.Record, NameToQString(found.Name));
}

bool TFunctionFinder::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edFind && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Escape:
        Close();
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        Choose();
        return true;
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
        QCoreApplication::sendEvent(lvFound, event);
        return true;
      default:
        break;
    }
  }
  if (watched == edFind && event->type() == QEvent::FocusOut && isVisible()) {
    // Clicking elsewhere closes the list, as a popup would.
    const auto* focus = static_cast<QFocusEvent*>(event);
    if (focus->reason() == Qt::MouseFocusReason)
      Close();
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace kelmora
