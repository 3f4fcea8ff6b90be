#include "window/usespanel.h"

#include "source/encoding.h"

#include "platform/codepage.h"
#include "platform/paths.h"
#include "workers/usesearch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmora {
namespace {

constexpr int kRecordRow = Qt::UserRole + 1;  // index into FFiles
constexpr int kLineRole = Qt::UserRole + 2;

}  // namespace

TUsesPanel::TUsesPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("UsesPanel"));
  lbUses = new QLabel(this);
  lbUses->setObjectName(QStringLiteral("lbUses"));
  // A long name must not widen the panel: in a narrow panel the line wraps.
  lbUses->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  lbUses->setWordWrap(true);
  btStopUses = new QPushButton(tr("Остановить"), this);
  btStopUses->setObjectName(QStringLiteral("btStopUses"));
  btCloseUses = new QPushButton(tr("Закрыть"), this);
  btCloseUses->setObjectName(QStringLiteral("btCloseUses"));
  lvUses = new QListWidget(this);
  lvUses->setObjectName(QStringLiteral("lvUses"));
  lvUses->setUniformItemSizes(true);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(2, 2, 2, 0);
  top->addWidget(lbUses, 1);
  top->addWidget(btStopUses);
  top->addWidget(btCloseUses);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addLayout(top);
  layout->addWidget(lvUses);

  connect(btStopUses, &QPushButton::clicked, this, [this] { Stop(); });
  connect(btCloseUses, &QPushButton::clicked, this, [this] {
    Stop();
    hide();
  });
  connect(lvUses, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { Open(item); });
  ShowState();
}

TUsesPanel::~TUsesPanel() = default;

void TUsesPanel::Search(std::vector<TFile> files, const std::string& name) {
  FSearch.reset();
  lvUses->clear();
  FFiles = std::move(files);
  FName = name;
  FDefinitions = 0;
  FSkipped = 0;
  FStopped = false;
  const unsigned generation = ++FGeneration;
  std::vector<std::string> paths;
  paths.reserve(FFiles.size());
  for (const TFile& file : FFiles)
    paths.push_back(file.Record->FileName);
  show();
  // Results come on the search's thread and are taken on this one; those of
  // a search that was replaced meanwhile are dropped.
  FSearch = std::make_unique<TUseSearch>(
      std::move(paths), name, [this, generation](std::vector<TFileUses> found, bool finished) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, found = std::move(found), finished]() mutable {
              Take(generation, std::move(found), finished);
            },
            Qt::QueuedConnection);
      });
  ShowState();
}

void TUsesPanel::Stop() {
  if (!FSearch)
    return;
  FSearch.reset();
  FStopped = true;
  ShowState();
}

void TUsesPanel::Take(unsigned generation, std::vector<TFileUses> found, bool finished) {
  if (generation != FGeneration || !FSearch)
    return;
  for (const TFileUses& file : found) {
    const TFile& source = FFiles[size_t(file.File)];
    if (file.TooLarge) {
      // A line of its own, which opens nothing.
      auto* item = new QListWidgetItem(tr("Пропущен слишком большой файл: %1").arg(PathToQString(source.Shown)));
      item->setData(kRecordRow, -1);
      lvUses->addItem(item);
      ++FSkipped;
      continue;
    }
    // A text the search read as UTF-8 is shown so; otherwise in its file's encoding.
    const TEncoding encoding = IsUtf8(file.Encoding) || !source.Record ? file.Encoding : source.Record->Encoding;
    for (const auto& use : file.Uses) {
      auto* item = new QListWidgetItem(PathToQString(source.Shown) + QStringLiteral("(%1): ").arg(use.Line) +
                                       LineToQString(use.Text, encoding));
      item->setData(kRecordRow, file.File);
      item->setData(kLineRole, use.Line);
      if (use.Definition) {
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
        lvUses->insertItem(FDefinitions++, item);
      } else {
        lvUses->addItem(item);
      }
    }
  }
  if (finished)
    FSearch.reset();
  ShowState();
}

void TUsesPanel::ShowState() {
  const QString name = NameToQString(FName);
  const int uses = lvUses->count() - FSkipped;
  if (FSearch)
    lbUses->setText(tr("Поиск использований %1... найдено: %2").arg(name).arg(uses));
  else if (FStopped)
    lbUses->setText(tr("Использования %1: %2 (поиск остановлен)").arg(name).arg(uses));
  else
    lbUses->setText(tr("Использования %1: %2").arg(name).arg(uses));
  btStopUses->setEnabled(FSearch != nullptr);
}

void TUsesPanel::Open(QListWidgetItem* item) {
  if (!item || !OnOpen)
    return;
  const int file = item->data(kRecordRow).toInt();
  if (file >= 0 && size_t(file) < FFiles.size())
    OnOpen(FFiles[size_t(file)].Record, item->data(kLineRole).toInt());
}

}  // namespace kelmora
