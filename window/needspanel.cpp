#include "window/needspanel.h"

#include "source/encoding.h"

#include "platform/paths.h"
#include "workers/needsthread.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

namespace kelmora {

// The needs in three groups: a row for each group that has lines, and under
// it a row for each function needed, file or name defined nowhere. Rows are
// made as the view shows them: a command may need thousands of functions.
class TNeedsModel : public QAbstractItemModel {
 public:
  using QAbstractItemModel::QAbstractItemModel;

  enum TGroup { Functions, Files, Missing };

  // `shown`: the name the tree shows each file of needs.Files by.
  void Set(TNeeds needs, std::vector<QString> shown) {
    beginResetModel();
    FNeeds = std::move(needs);
    FShown = std::move(shown);
    FNeedFile.clear();
    FNeedFile.reserve(FNeeds.Needs.size());
    size_t file = 0;
    for (const TNeeds::TNeed& need : FNeeds.Needs) {
      while (FNeeds.Files[file] != need.Path)
        ++file;
      FNeedFile.push_back(uint32_t(file));
    }
    FGroups.clear();
    if (!FNeeds.Needs.empty())
      FGroups.insert(FGroups.end(), {Functions, Files});
    if (!FNeeds.Missing.empty())
      FGroups.push_back(Missing);
    endResetModel();
  }
  const TNeeds& Needs() const { return FNeeds; }

  std::optional<TGroup> GroupOf(const QModelIndex& index) const {
    if (!index.isValid())
      return std::nullopt;
    const size_t group = index.internalId() == 0 ? size_t(index.row()) : size_t(index.internalId() - 1);
    return group < FGroups.size() ? std::optional<TGroup>(FGroups[group]) : std::nullopt;
  }
  QModelIndex GroupIndex(size_t group) const { return createIndex(int(group), 0, quintptr(0)); }
  QModelIndex RowIndex(size_t group, size_t row) const { return createIndex(int(row), 0, quintptr(group + 1)); }
  size_t GroupCount() const { return FGroups.size(); }
  size_t Rows(TGroup group) const {
    return group == Functions ? FNeeds.Needs.size() : group == Files ? FNeeds.Files.size() : FNeeds.Missing.size();
  }

  // The file and the line a row opens; none for a group or a name defined nowhere.
  std::optional<std::pair<std::string, int>> PlaceOf(const QModelIndex& index) const {
    const std::optional<TGroup> group = GroupOf(index);
    if (!group || index.internalId() == 0 || *group == Missing)
      return std::nullopt;
    const size_t row = size_t(index.row());
    if (*group == Functions)
      return std::pair{FNeeds.Needs[row].Path, FNeeds.Needs[row].Line};
    return std::pair{FNeeds.Files[row], 1};
  }

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
    if (column != 0 || row < 0)
      return {};
    if (!parent.isValid())
      return size_t(row) < FGroups.size() ? GroupIndex(size_t(row)) : QModelIndex();
    if (parent.internalId() != 0 || size_t(parent.row()) >= FGroups.size())
      return {};
    return size_t(row) < Rows(FGroups[size_t(parent.row())]) ? RowIndex(size_t(parent.row()), size_t(row))
                                                              : QModelIndex();
  }
  QModelIndex parent(const QModelIndex& child) const override {
    if (!child.isValid() || child.internalId() == 0)
      return {};
    return GroupIndex(size_t(child.internalId() - 1));
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    if (!parent.isValid())
      return int(FGroups.size());
    if (parent.internalId() != 0 || size_t(parent.row()) >= FGroups.size())
      return 0;
    return int(Rows(FGroups[size_t(parent.row())]));
  }
  int columnCount(const QModelIndex& = {}) const override { return 1; }

  QVariant data(const QModelIndex& index, int role) const override {
    const std::optional<TGroup> group = GroupOf(index);
    if (role != Qt::DisplayRole || !group)
      return {};
    if (index.internalId() == 0) {
      const int rows = int(Rows(*group));
      switch (*group) {
        case Functions:
          return TNeedsPanel::tr("Функции (%1)").arg(rows);
        case Files:
          return TNeedsPanel::tr("Файлы (%1)").arg(rows);
        case Missing:
          return TNeedsPanel::tr("Неопределённые функции (%1)").arg(rows);
      }
      return {};
    }
    const size_t row = size_t(index.row());
    switch (*group) {
      case Functions: {
        const TNeeds::TNeed& need = FNeeds.Needs[row];
        return FShown[FNeedFile[row]] + QStringLiteral("(%1): ").arg(need.Line) +
               LineToQString(need.Name, need.Encoding);
      }
      case Files:
        return FShown[row];
      case Missing:
        return LineToQString(FNeeds.Missing[row].Name, FNeeds.Missing[row].Encoding);
    }
    return {};
  }

 private:
  TNeeds FNeeds;
  std::vector<QString> FShown;     // by file of FNeeds.Files
  std::vector<uint32_t> FNeedFile;  // by need: its file in FNeeds.Files
  std::vector<TGroup> FGroups;
};

namespace {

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
  // A long name or count must not widen the panel, and the editor and the
  // tree with it: in a narrow panel the line wraps.
  lbNeeds->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  lbNeeds->setWordWrap(true);
  btCopyLoads = new QPushButton(tr("Копировать список загрузки"), this);
  btCopyLoads->setObjectName(QStringLiteral("btCopyLoads"));
  btCloseNeeds = new QPushButton(tr("Закрыть"), this);
  btCloseNeeds->setObjectName(QStringLiteral("btCloseNeeds"));
  FModel = new TNeedsModel(this);
  tvNeeds = new QTreeView(this);
  tvNeeds->setObjectName(QStringLiteral("tvNeeds"));
  tvNeeds->setHeaderHidden(true);
  tvNeeds->setUniformRowHeights(true);
  tvNeeds->setModel(FModel);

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
  connect(tvNeeds, &QTreeView::activated, this, [this](const QModelIndex& index) { Open(index); });
  ShowState();
}

TNeedsPanel::~TNeedsPanel() = default;

void TNeedsPanel::Follow(std::vector<TFile> files, TKnownNames known) {
  FThread.reset();
  FFiles.Set(std::move(files));
  FAnswered = false;
  const unsigned generation = ++FGeneration;
  std::vector<std::string> paths = FFiles.Paths();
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
    FModel->Set({}, {});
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
  if (FThread && FFiles.Changed(record))
    FThread->Changed(record->FileName);
}

void TNeedsPanel::FileAdded(TFile file, int index) {
  if (!FThread || !file.Record)
    return;
  const std::string path = file.Record->FileName;
  if (const std::optional<size_t> at = FFiles.Add(std::move(file), index))
    FThread->Changed(path, *at);
}

void TNeedsPanel::FileRemoved(const TFileRecord& record) {
  if (FThread && FFiles.Remove(record))
    FThread->Removed(record->FileName);
}

void TNeedsPanel::Take(unsigned generation, const std::string& name, TNeeds needs) {
  if (generation != FGeneration || name != FName || !FThread)
    return;
  // What was selected, to be selected again: its group, its row and its text.
  std::optional<TNeedsModel::TGroup> group;
  int row = -1;
  QString selected;
  const QModelIndex current = tvNeeds->currentIndex();
  if ((group = FModel->GroupOf(current))) {
    row = current.parent().isValid() ? current.row() : -1;
    selected = current.data().toString();
  }

  // A file that has left the list meanwhile takes its lines with it.
  std::erase_if(needs.Needs, [&](const TNeeds::TNeed& need) { return !FFiles.Holds(need.Path); });
  std::erase_if(needs.Files, [&](const std::string& path) { return !FFiles.Holds(path); });
  FLoads.clear();
  std::vector<QString> shown;
  for (const std::string& path : needs.Files) {
    const std::string& file = FFiles.Find(path)->Shown;
    FLoads.push_back(LoadPath(file));
    shown.push_back(PathToQString(file));
  }
  FModel->Set(std::move(needs), std::move(shown));
  tvNeeds->expandAll();

  // The same line when it is still there; else the line where it stood in its group.
  for (size_t g = 0; g < FModel->GroupCount() && group; ++g) {
    const QModelIndex parent = FModel->GroupIndex(g);
    if (FModel->GroupOf(parent) != group)
      continue;
    QModelIndex again = row < 0 ? parent : QModelIndex();
    const int rows = FModel->rowCount(parent);
    // Near where it stood first: a change moves a line by a few rows at most.
    for (int d = 0; d < rows && !again.isValid() && row >= 0; ++d)
      for (const int r : {row - d, row + d})
        if (r >= 0 && r < rows && FModel->index(r, 0, parent).data().toString() == selected) {
          again = FModel->index(r, 0, parent);
          break;
        }
    if (!again.isValid() && rows > 0)
      again = FModel->index(std::min(row, rows - 1), 0, parent);
    if (again.isValid()) {
      tvNeeds->setCurrentIndex(again);
      tvNeeds->scrollTo(again);
    }
  }
  FAnswered = true;
  ShowState();
}

void TNeedsPanel::ShowState() {
  const QString name = NameToQString(FName);
  const TNeeds& needs = FModel->Needs();
  if (!FAnswered)
    lbNeeds->setText(FThread ? tr("Чтение библиотеки...") : QString());
  else if (needs.Needs.empty())
    lbNeeds->setText(tr("Функция %1 нигде не определена").arg(name));
  else if (needs.Missing.empty())
    lbNeeds->setText(tr("Для %1 нужно функций: %2, файлов: %3").arg(name).arg(needs.Needs.size()).arg(needs.Files.size()));
  else
    lbNeeds->setText(tr("Для %1 нужно функций: %2, файлов: %3, неопределённых функций: %4")
                         .arg(name)
                         .arg(needs.Needs.size())
                         .arg(needs.Files.size())
                         .arg(needs.Missing.size()));
  btCopyLoads->setEnabled(FAnswered && !FLoads.empty());
}

QString TNeedsPanel::LoadList() const {
  QString list;
  for (const std::string& path : FLoads)
    list += QStringLiteral("(load \"") + PathToQString(path) + QStringLiteral("\")\n");
  return list;
}

void TNeedsPanel::Open(const QModelIndex& index) {
  const auto place = FModel->PlaceOf(index);
  if (!place || !OnOpen)
    return;
  if (const TFile* file = FFiles.Find(place->first))
    OnOpen(file->Record, place->second);
}

}  // namespace kelmora
