#include "window/needspanel.h"

#include "source/encoding.h"

#include "platform/paths.h"
#include "workers/needsthread.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace kelmora {
namespace {

constexpr int kPathRole = Qt::UserRole + 1;  // the file's path, as bytes; none for a line that opens nothing
constexpr int kLineRole = Qt::UserRole + 2;

// A path inside a string of AutoLISP: "/" between the parts, "\" and '"' escaped.
std::string LoadPath(const std::string& shown) {
  std::string out;
  for (const char c : shown) {
    if (c == kPathDelim)
      out += '/';
    else if (c == '\\' || c == '"')
      out += {'\\', c};
    else
      out += c;
  }
  return out;
}

}  // namespace

TNeedsPanel::TNeedsPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("NeedsPanel"));
  lbNeeds = new QLabel(this);
  lbNeeds->setObjectName(QStringLiteral("lbNeeds"));
  // A long name or count must not widen the panel, and the editor and the tree with it.
  lbNeeds->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  btCopyLoads = new QPushButton(tr("Копировать список загрузки"), this);
  btCopyLoads->setObjectName(QStringLiteral("btCopyLoads"));
  btCloseNeeds = new QPushButton(tr("Закрыть"), this);
  btCloseNeeds->setObjectName(QStringLiteral("btCloseNeeds"));
  tvNeeds = new QTreeWidget(this);
  tvNeeds->setObjectName(QStringLiteral("tvNeeds"));
  tvNeeds->setHeaderHidden(true);
  tvNeeds->setUniformRowHeights(true);
  tvNeeds->setColumnCount(1);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(2, 2, 2, 0);
  top->addWidget(lbNeeds, 1);
  top->addWidget(btCopyLoads);
  top->addWidget(btCloseNeeds);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addLayout(top);
  layout->addWidget(tvNeeds);

  connect(btCopyLoads, &QPushButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(LoadList()); });
  connect(btCloseNeeds, &QPushButton::clicked, this, [this] {
    hide();
    // The library is still followed, for the next question; nothing is answered meanwhile.
    if (FThread)
      FThread->Ask({});
  });
  connect(tvNeeds, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { Open(item); });
  ShowState();
}

TNeedsPanel::~TNeedsPanel() = default;

void TNeedsPanel::IndexFiles() {
  FIndexOf.clear();
  FIndexOf.reserve(FFiles.size());
  for (size_t i = 0; i < FFiles.size(); ++i)
    FIndexOf[FFiles[i].Record->FileName] = i;
}

void TNeedsPanel::Follow(std::vector<TFile> files, TKnownNames known) {
  FThread.reset();
  FFiles = std::move(files);
  IndexFiles();
  FAnswered = false;
  const unsigned generation = ++FGeneration;
  std::vector<std::string> paths;
  paths.reserve(FFiles.size());
  for (const TFile& file : FFiles)
    paths.push_back(file.Record->FileName);
  // The needs come on the reading's thread and are taken on this one; those
  // of a library that was replaced meanwhile are dropped.
  FThread = std::make_unique<TNeedsThread>(
      std::move(paths), std::move(known), [this, generation](const std::string& name, TNeeds needs) {
        auto taken = std::make_shared<TNeeds>(std::move(needs));
        QMetaObject::invokeMethod(
            this, [this, generation, name, taken] { Take(generation, name, std::move(*taken)); },
            Qt::QueuedConnection);
      });
  if (!FName.empty() && isVisible())
    FThread->Ask(FName);
  ShowState();
}

void TNeedsPanel::Stop() {
  FThread.reset();
  ++FGeneration;
  ShowState();
}

void TNeedsPanel::Ask(const std::string& name) {
  if (name != FName) {
    tvNeeds->clear();
    FNeeds = {};
    FLoads.clear();
  }
  FName = name;
  FAnswered = false;
  show();
  if (FThread)
    FThread->Ask(name);
  ShowState();
}

void TNeedsPanel::FileChanged(const TFileRecord& record) {
  if (FThread && record && FIndexOf.count(record->FileName)) {
    FFiles[FIndexOf[record->FileName]].Record = record;
    FThread->Changed(record->FileName);
  }
}

void TNeedsPanel::FileAdded(TFile file, int index) {
  if (!FThread || !file.Record || FIndexOf.count(file.Record->FileName))
    return;
  const std::string path = file.Record->FileName;
  const size_t at = size_t(std::clamp<ptrdiff_t>(index, 0, ptrdiff_t(FFiles.size())));
  FFiles.insert(FFiles.begin() + ptrdiff_t(at), std::move(file));
  IndexFiles();
  FThread->Changed(path, at);
}

void TNeedsPanel::FileRemoved(const TFileRecord& record) {
  if (!FThread || !record)
    return;
  const auto found = FIndexOf.find(record->FileName);
  if (found == FIndexOf.end())
    return;
  FFiles.erase(FFiles.begin() + ptrdiff_t(found->second));
  IndexFiles();
  FThread->Removed(record->FileName);
}

void TNeedsPanel::Take(unsigned generation, const std::string& name, TNeeds needs) {
  if (generation != FGeneration || name != FName || !FThread)
    return;
  // What was selected, to be selected again: its group and its text.
  int group = -1, row = -1;
  QString selected;
  if (QTreeWidgetItem* current = tvNeeds->currentItem()) {
    selected = current->text(0);
    QTreeWidgetItem* parent = current->parent();
    group = parent ? tvNeeds->indexOfTopLevelItem(parent) : tvNeeds->indexOfTopLevelItem(current);
    row = parent ? parent->indexOfChild(current) : -1;
  }

  // A file that has left the list meanwhile takes its lines with it.
  std::erase_if(needs.Needs, [&](const TNeeds::TNeed& need) { return !FIndexOf.count(need.Path); });
  std::erase_if(needs.Files, [&](const std::string& path) { return !FIndexOf.count(path); });
  FNeeds = std::move(needs);
  FLoads.clear();
  for (const std::string& path : FNeeds.Files)
    FLoads.push_back(LoadPath(FFiles[FIndexOf.at(path)].Shown));

  tvNeeds->clear();
  const auto place = [](QTreeWidgetItem* item, const std::string& path, int line) {
    item->setData(0, kPathRole, QByteArray::fromStdString(path));
    item->setData(0, kLineRole, line);
  };
  QList<QTreeWidgetItem*> groups;
  if (!FNeeds.Needs.empty()) {
    auto* functions = new QTreeWidgetItem({tr("Функции (%1)").arg(FNeeds.Needs.size())});
    for (const TNeeds::TNeed& need : FNeeds.Needs) {
      auto* item = new QTreeWidgetItem(
          functions, {PathToQString(FFiles[FIndexOf.at(need.Path)].Shown) + QStringLiteral("(%1): ").arg(need.Line) +
                          LineToQString(need.Name, need.Encoding)});
      place(item, need.Path, need.Line);
    }
    groups << functions;
    auto* files = new QTreeWidgetItem({tr("Файлы (%1)").arg(FNeeds.Files.size())});
    for (const std::string& path : FNeeds.Files)
      place(new QTreeWidgetItem(files, {PathToQString(FFiles[FIndexOf.at(path)].Shown)}), path, 1);
    groups << files;
  }
  if (!FNeeds.Missing.empty()) {
    auto* missing = new QTreeWidgetItem({tr("Неопределённые функции (%1)").arg(FNeeds.Missing.size())});
    for (const TNeeds::TMissing& name : FNeeds.Missing)
      new QTreeWidgetItem(missing, {LineToQString(name.Name, name.Encoding)});
    groups << missing;
  }
  tvNeeds->addTopLevelItems(groups);
  tvNeeds->expandAll();

  // The same line when it is still there; else the line where it stood in its group.
  if (group >= 0 && group < tvNeeds->topLevelItemCount()) {
    QTreeWidgetItem* parent = tvNeeds->topLevelItem(group);
    QTreeWidgetItem* again = row < 0 ? parent : nullptr;
    for (int i = 0; i < parent->childCount() && !again; ++i)
      if (parent->child(i)->text(0) == selected)
        again = parent->child(i);
    if (!again && parent->childCount())
      again = parent->child(std::min(row, parent->childCount() - 1));
    if (again) {
      tvNeeds->setCurrentItem(again);
      tvNeeds->scrollToItem(again);
    }
  }
  FAnswered = true;
  ShowState();
}

void TNeedsPanel::ShowState() {
  const QString name = NameToQString(FName);
  if (!FAnswered)
    lbNeeds->setText(FThread ? tr("Чтение библиотеки...") : QString());
  else if (FNeeds.Needs.empty())
    lbNeeds->setText(tr("Функция %1 нигде не определена").arg(name));
  else if (FNeeds.Missing.empty())
    lbNeeds->setText(tr("Для %1 нужно функций: %2, файлов: %3").arg(name).arg(FNeeds.Needs.size()).arg(FNeeds.Files.size()));
  else
    lbNeeds->setText(tr("Для %1 нужно функций: %2, файлов: %3, неопределённых функций: %4")
                         .arg(name)
                         .arg(FNeeds.Needs.size())
                         .arg(FNeeds.Files.size())
                         .arg(FNeeds.Missing.size()));
  btCopyLoads->setEnabled(FAnswered && !FLoads.empty());
}

QString TNeedsPanel::LoadList() const {
  QString list;
  for (const std::string& path : FLoads)
    list += QStringLiteral("(load \"") + PathToQString(path) + QStringLiteral("\")\n");
  return list;
}

void TNeedsPanel::Open(QTreeWidgetItem* item) {
  if (!item || !OnOpen || !item->data(0, kPathRole).isValid())
    return;
  const auto found = FIndexOf.find(item->data(0, kPathRole).toByteArray().toStdString());
  if (found != FIndexOf.end())
    OnOpen(FFiles[found->second].Record, item->data(0, kLineRole).toInt());
}

}  // namespace kelmora
