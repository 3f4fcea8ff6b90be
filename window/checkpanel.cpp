#include "window/checkpanel.h"

#include "source/encoding.h"

#include "platform/paths.h"
#include "workers/checkthread.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace kelmora {

// The groups and their findings: a row per kind that has findings, in the
// order of the kinds, and under it a row per finding, by the files' order
// and then by line.
class TCheckModel : public QAbstractItemModel {
 public:
  using QAbstractItemModel::QAbstractItemModel;

  struct TFile {
    std::shared_ptr<const TFileFindings> Findings;
    TFileRecord Record;
    QString Shown;
  };
  struct TRow {
    uint32_t File, Entry;  // into Files, into its entries
  };
  struct TGroup {
    TFindingKind Kind;
    std::vector<TRow> Rows;
  };

  void Set(std::vector<TFile> files, std::vector<TGroup> groups) {
    beginResetModel();
    FFiles = std::move(files);
    FGroups = std::move(groups);
    endResetModel();
  }

  const std::vector<TGroup>& Groups() const { return FGroups; }
  const std::vector<TFile>& Files() const { return FFiles; }
  size_t Count() const {
    size_t count = 0;
    for (const TGroup& group : FGroups)
      count += group.Rows.size();
    return count;
  }

  // The group a row stands for or belongs to; none for an invalid index.
  const TGroup* GroupOf(const QModelIndex& index) const {
    if (!index.isValid())
      return nullptr;
    const quintptr id = index.internalId();
    const size_t group = id == 0 ? size_t(index.row()) : size_t(id - 1);
    return group < FGroups.size() ? &FGroups[group] : nullptr;
  }
  // The finding of a row; none for a group's row.
  const TRow* RowOf(const QModelIndex& index) const {
    if (!index.isValid() || index.internalId() == 0)
      return nullptr;
    const TGroup* group = GroupOf(index);
    return group && size_t(index.row()) < group->Rows.size() ? &group->Rows[size_t(index.row())] : nullptr;
  }
  QModelIndex GroupIndex(size_t group) const { return createIndex(int(group), 0, quintptr(0)); }
  QModelIndex RowIndex(size_t group, size_t row) const { return createIndex(int(row), 0, quintptr(group + 1)); }

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
    if (column != 0 || row < 0)
      return {};
    if (!parent.isValid())
      return size_t(row) < FGroups.size() ? GroupIndex(size_t(row)) : QModelIndex();
    if (parent.internalId() != 0 || size_t(parent.row()) >= FGroups.size())
      return {};
    return size_t(row) < FGroups[size_t(parent.row())].Rows.size() ? RowIndex(size_t(parent.row()), size_t(row))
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
    return int(FGroups[size_t(parent.row())].Rows.size());
  }
  int columnCount(const QModelIndex& = {}) const override { return 1; }

  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole)
      return {};
    const TGroup* group = GroupOf(index);
    if (!group)
      return {};
    const TRow* row = RowOf(index);
    if (!row)
      return TCheckPanel::GroupText(group->Kind) + QStringLiteral(" (%1)").arg(group->Rows.size());
    const TFile& file = FFiles[row->File];
    const TFileFindings::TEntry& entry = file.Findings->Entries[row->Entry];
    const TEncoding encoding = file.Findings->Encoding;
    return file.Shown + QStringLiteral("(%1): ").arg(entry.Line) +
           TCheckPanel::FindingText(entry.Kind, LineToQString(file.Findings->Texts[entry.Name], encoding),
                                    LineToQString(file.Findings->Texts[entry.Function], encoding));
  }

 private:
  std::vector<TFile> FFiles;
  std::vector<TGroup> FGroups;
};

// The findings of the files that have some, and their rows by kind, in the
// kinds' order and then in the files' order. Made on the check's thread.
struct TChecked {
  std::vector<TLibraryCheck::TFile> Files;
  std::vector<TCheckModel::TGroup> Groups;
};

namespace {

constexpr std::array<TFindingKind, 8> kKinds = {
    TFindingKind::UnclosedParen,  TFindingKind::ExtraParen,      TFindingKind::UnclosedString,
    TFindingKind::UnclosedComment, TFindingKind::Undeclared,     TFindingKind::UnusedLocal,
    TFindingKind::UnknownFunction, TFindingKind::UnusedFunction,
};

TChecked Group(std::vector<TLibraryCheck::TFile> all) {
  TChecked checked;
  std::array<size_t, kKinds.size()> counts{};
  const auto rank = [](TFindingKind kind) { return size_t(std::find(kKinds.begin(), kKinds.end(), kind) - kKinds.begin()); };
  for (TLibraryCheck::TFile& file : all)
    if (file.Findings && !file.Findings->Entries.empty()) {
      for (const TFileFindings::TEntry& entry : file.Findings->Entries)
        ++counts[rank(entry.Kind)];
      checked.Files.push_back(std::move(file));
    }
  checked.Groups.resize(kKinds.size());
  for (size_t k = 0; k < kKinds.size(); ++k) {
    checked.Groups[k].Kind = kKinds[k];
    checked.Groups[k].Rows.reserve(counts[k]);
  }
  for (size_t f = 0; f < checked.Files.size(); ++f) {
    const std::vector<TFileFindings::TEntry>& entries = checked.Files[f].Findings->Entries;
    for (size_t e = 0; e < entries.size(); ++e)
      checked.Groups[rank(entries[e].Kind)].Rows.push_back({uint32_t(f), uint32_t(e)});
  }
  std::erase_if(checked.Groups, [](const TCheckModel::TGroup& group) { return group.Rows.empty(); });
  return checked;
}

// What the selected row stood for, to find it again among new findings.
struct TSelected {
  TFindingKind Kind = TFindingKind::UnclosedParen;
  size_t Row = 0;
  bool Finding = false;
  std::string Path;
  int Line = 0;
  std::string Name, Function;
};

}  // namespace

TCheckPanel::TCheckPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CheckPanel"));
  lbCheck = new QLabel(this);
  lbCheck->setObjectName(QStringLiteral("lbCheck"));
  btCloseCheck = new QPushButton(tr("Закрыть"), this);
  btCloseCheck->setObjectName(QStringLiteral("btCloseCheck"));
  FModel = new TCheckModel(this);
  tvCheck = new QTreeView(this);
  tvCheck->setObjectName(QStringLiteral("tvCheck"));
  tvCheck->setHeaderHidden(true);
  tvCheck->setUniformRowHeights(true);
  tvCheck->setModel(FModel);
  tvCheck->setContextMenuPolicy(Qt::CustomContextMenu);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(2, 2, 2, 0);
  top->addWidget(lbCheck, 1);
  top->addWidget(btCloseCheck);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addLayout(top);
  layout->addWidget(tvCheck);

  connect(btCloseCheck, &QPushButton::clicked, this, [this] {
    Stop();
    hide();
  });
  connect(tvCheck, &QTreeView::activated, this, [this](const QModelIndex& index) { Open(index); });
  connect(tvCheck, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ShowMenu(at); });
  connect(tvCheck, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
    if (const TCheckModel::TGroup* group = FModel->GroupOf(index))
      FCollapsed.insert(group->Kind);
  });
  connect(tvCheck, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    if (const TCheckModel::TGroup* group = FModel->GroupOf(index))
      FCollapsed.erase(group->Kind);
  });
  ShowState();
}

TCheckPanel::~TCheckPanel() = default;

QString TCheckPanel::GroupText(TFindingKind kind) {
  switch (kind) {
    case TFindingKind::UnclosedParen:
      return tr("Не закрыта скобка");
    case TFindingKind::ExtraParen:
      return tr("Лишняя закрывающая скобка");
    case TFindingKind::UnclosedString:
      return tr("Не закрыта строка");
    case TFindingKind::UnclosedComment:
      return tr("Не закрыт блочный комментарий");
    case TFindingKind::Undeclared:
      return tr("Переменные, не объявленные локальными");
    case TFindingKind::UnusedLocal:
      return tr("Неиспользуемые локальные переменные");
    case TFindingKind::UnknownFunction:
      return tr("Неопределённые функции");
    case TFindingKind::UnusedFunction:
      return tr("Невызываемые функции");
  }
  return {};
}

QString TCheckPanel::FindingText(TFindingKind kind, const QString& name, const QString& function) {
  switch (kind) {
    case TFindingKind::Undeclared:
      return tr("Переменная %1 не объявлена локальной в функции %2").arg(name, function);
    case TFindingKind::UnusedLocal:
      return function.isEmpty() ? tr("Локальная переменная %1 не используется").arg(name)
                                : tr("Локальная переменная %1 не используется в функции %2").arg(name, function);
    case TFindingKind::UnknownFunction:
      return tr("Функция %1 нигде не определена").arg(name);
    case TFindingKind::UnusedFunction:
      return tr("Функция %1 нигде не вызывается").arg(name);
    default:
      return GroupText(kind);
  }
}

void TCheckPanel::Check(std::vector<TFile> files, TKnownNames known) {
  FCheck.reset();
  FFiles.Set(std::move(files));
  FChecked = false;
  const unsigned generation = ++FGeneration;
  std::vector<std::string> paths = FFiles.Paths();
  show();
  // The findings come on the check's thread and are taken on this one;
  // those of a check that was replaced meanwhile are dropped.
  FCheck = std::make_unique<TCheckThread>(
      std::move(paths), std::move(known), [this, generation](std::vector<TLibraryCheck::TFile> files) {
        auto checked = std::make_shared<TChecked>(Group(std::move(files)));
        QMetaObject::invokeMethod(
            this, [this, generation, checked] { Take(generation, std::move(*checked)); }, Qt::QueuedConnection);
      });
  ShowState();
}

void TCheckPanel::Stop() {
  FCheck.reset();
  ++FGeneration;
  ShowState();
}

void TCheckPanel::FileChanged(const TFileRecord& record) {
  if (FCheck && FFiles.Changed(record))
    FCheck->Changed(record->FileName);
}

void TCheckPanel::FileAdded(TFile file, int index) {
  if (!FCheck || !file.Record)
    return;
  const std::string path = file.Record->FileName;
  if (const std::optional<size_t> at = FFiles.Add(std::move(file), index))
    FCheck->Changed(path, *at);
}

void TCheckPanel::FileRemoved(const TFileRecord& record) {
  if (FCheck && FFiles.Remove(record))
    FCheck->Removed(record->FileName);
}

void TCheckPanel::Take(unsigned generation, TChecked checked) {
  if (generation != FGeneration || !FCheck)
    return;
  // What was selected, to be selected again.
  std::optional<TSelected> selected;
  const QModelIndex current = tvCheck->currentIndex();
  if (const TCheckModel::TGroup* group = FModel->GroupOf(current)) {
    selected.emplace();
    selected->Kind = group->Kind;
    selected->Row = size_t(current.row());
    if (const TCheckModel::TRow* row = FModel->RowOf(current)) {
      const TFileFindings& findings = *FModel->Files()[row->File].Findings;
      const TFileFindings::TEntry& entry = findings.Entries[row->Entry];
      selected->Finding = true;
      selected->Path = FModel->Files()[row->File].Record->FileName;
      selected->Line = entry.Line;
      selected->Name = findings.Texts[entry.Name];
      selected->Function = findings.Texts[entry.Function];
    }
  }

  // The files with findings, each with its record. One that has left the
  // list meanwhile takes its findings with it.
  std::vector<TCheckModel::TFile> files;
  std::vector<uint32_t> renumbered(checked.Files.size(), UINT32_MAX);
  for (size_t f = 0; f < checked.Files.size(); ++f) {
    const TFile* listed = FFiles.Find(checked.Files[f].Path);
    if (!listed)
      continue;
    renumbered[f] = uint32_t(files.size());
    files.push_back({std::move(checked.Files[f].Findings), listed->Record, PathToQString(listed->Shown)});
  }
  if (files.size() < checked.Files.size()) {
    for (TCheckModel::TGroup& group : checked.Groups) {
      std::erase_if(group.Rows, [&](const TCheckModel::TRow& row) { return renumbered[row.File] == UINT32_MAX; });
      for (TCheckModel::TRow& row : group.Rows)
        row.File = renumbered[row.File];
    }
    std::erase_if(checked.Groups, [](const TCheckModel::TGroup& group) { return group.Rows.empty(); });
  }

  const std::set<TFindingKind> collapsed = FCollapsed;
  FModel->Set(std::move(files), std::move(checked.Groups));
  FCollapsed = collapsed;
  for (size_t g = 0; g < FModel->Groups().size(); ++g)
    if (!FCollapsed.count(FModel->Groups()[g].Kind))
      tvCheck->expand(FModel->GroupIndex(g));

  // The same finding when it is still there; else the row where it stood in its group.
  if (selected) {
    QModelIndex again;
    for (size_t g = 0; g < FModel->Groups().size() && !again.isValid(); ++g) {
      const TCheckModel::TGroup& group = FModel->Groups()[g];
      if (group.Kind != selected->Kind)
        continue;
      if (!selected->Finding) {
        again = FModel->GroupIndex(g);
        break;
      }
      for (size_t r = 0; r < group.Rows.size(); ++r) {
        const TCheckModel::TRow& row = group.Rows[r];
        const TCheckModel::TFile& file = FModel->Files()[row.File];
        const TFileFindings::TEntry& entry = file.Findings->Entries[row.Entry];
        if (entry.Line == selected->Line && file.Record->FileName == selected->Path &&
            file.Findings->Texts[entry.Name] == selected->Name &&
            file.Findings->Texts[entry.Function] == selected->Function) {
          again = FModel->RowIndex(g, r);
          break;
        }
      }
      if (!again.isValid() && !group.Rows.empty())
        again = FModel->RowIndex(g, std::min(selected->Row, group.Rows.size() - 1));
    }
    if (again.isValid()) {
      tvCheck->setCurrentIndex(again);
      tvCheck->scrollTo(again);
    }
  }
  FChecked = true;
  ShowState();
}

void TCheckPanel::ShowState() {
  if (FCheck && !FChecked)
    lbCheck->setText(tr("Проверка библиотеки..."));
  else if (const size_t count = FModel->Count())
    lbCheck->setText(tr("Замечаний: %1").arg(count));
  else
    lbCheck->setText(tr("Замечаний нет"));
}

std::optional<TCheckPanel::TPlace> TCheckPanel::PlaceOf(const QModelIndex& index) const {
  const TCheckModel::TRow* row = FModel->RowOf(index);
  if (!row)
    return std::nullopt;
  const TCheckModel::TFile& file = FModel->Files()[row->File];
  const TFileFindings::TEntry& entry = file.Findings->Entries[row->Entry];
  const TEncoding encoding = file.Findings->Encoding;
  return TPlace{file.Record, entry.Line, entry.Kind,
                NameFromFile(file.Findings->Texts[entry.Name], encoding),
                NameFromFile(file.Findings->Texts[entry.Function], encoding)};
}

void TCheckPanel::Open(const QModelIndex& index) {
  if (const auto place = PlaceOf(index); place && OnOpen)
    OnOpen(*place);
}

void TCheckPanel::ShowMenu(const QPoint& at) {
  const QModelIndex index = tvCheck->indexAt(at);
  const auto place = PlaceOf(index);
  if (!place)
    return;
  tvCheck->setCurrentIndex(index);
  QMenu menu;
  QAction* open = menu.addAction(tr("Открыть"));
  QAction* fix = nullptr;
  const QString name = NameToQString(place->Name);
  if (place->Kind == TFindingKind::Undeclared)
    fix = menu.addAction(tr("Добавить %1 в локальные переменные").arg(name));
  else if (place->Kind == TFindingKind::UnusedLocal)
    fix = menu.addAction(tr("Убрать %1 из локальных переменных").arg(name));
  QAction* chosen = menu.exec(tvCheck->viewport()->mapToGlobal(at));
  if (chosen == open && OnOpen)
    OnOpen(*place);
  else if (chosen && chosen == fix && OnFix)
    OnFix(*place);
}

}  // namespace kelmora
