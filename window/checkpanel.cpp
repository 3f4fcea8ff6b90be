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
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

namespace kelmora {

namespace {

constexpr std::array<TFindingKind, 8> kKinds = {
    TFindingKind::UnclosedParen,  TFindingKind::ExtraParen,      TFindingKind::UnclosedString,
    TFindingKind::UnclosedComment, TFindingKind::Undeclared,     TFindingKind::UnusedLocal,
    TFindingKind::UnknownFunction, TFindingKind::UnusedFunction,
};

size_t RankOf(TFindingKind kind) {
  return size_t(std::find(kKinds.begin(), kKinds.end(), kind) - kKinds.begin());
}

}  // namespace

// A file's findings split by kind: the places in its entries of the
// findings of each kind, in their order. Made on the check's thread, once
// for each new state of a file's findings.
struct TFileRuns {
  std::string Path;
  std::shared_ptr<const TFileFindings> Findings;
  std::vector<uint32_t> Order;  // the places, those of the first kind first
  std::array<uint32_t, kKinds.size() + 1> Starts{};  // where each kind's begin in Order
  // The places of the kind of rank `rank`, in their order.
  std::span<const uint32_t> Entries(size_t rank) const {
    return std::span<const uint32_t>(Order).subspan(Starts[rank], Starts[rank + 1] - Starts[rank]);
  }
};

// The files with findings in the list's order, as the check's thread hands
// them over; a file whose findings did not change keeps its TFileRuns.
struct TChecked {
  std::vector<std::shared_ptr<const TFileRuns>> Files;
};

// A file of the list: its findings, split by kind, with its record and the
// name the tree shows it by.
struct TCheckFile {
  std::shared_ptr<const TFileRuns> Runs;
  TFileRecord Record;
  QString Shown;
};

// The groups and their findings: a row per kind that has findings, in the
// order of the kinds, and under it a row per finding, by the files' order
// and then by line. A group holds, for each file with findings of its kind,
// the file and where its rows begin, so that a change to a few files moves
// a few entries, however many findings the library has: a group's rows that
// changed are told to the view as one span, and a view with a million rows
// is not rebuilt when their count stays.
class TCheckModel : public QAbstractItemModel {
 public:
  using QAbstractItemModel::QAbstractItemModel;

  using TFile = TCheckFile;
  // A finding's row: its file, and its place among the file's entries.
  struct TRow {
    const TFile* File;
    uint32_t Entry;
  };

  // The files with findings, in their order. A file that is one of the
  // files held (the same pointer) is a file whose findings did not change.
  void Set(std::vector<std::shared_ptr<const TFile>> files) {
    std::array<std::vector<const TFile*>, kKinds.size()> lists;
    for (const std::shared_ptr<const TFile>& file : files)
      for (size_t k = 0; k < kKinds.size(); ++k)
        if (!file->Runs->Entries(k).empty())
          lists[k].push_back(file.get());
    // The old files stay alive until every group has moved to the new ones.
    std::vector<std::shared_ptr<const TFile>> old = std::exchange(FFiles, std::move(files));
    for (size_t k = 0; k < kKinds.size(); ++k)
      Replace(k, std::move(lists[k]));
  }

  size_t Count() const {
    size_t count = 0;
    for (const TGroup& group : FGroups)
      count += group.Count();
    return count;
  }
  // The kinds that have findings, in the order of their rows.
  std::vector<TFindingKind> Kinds() const {
    std::vector<TFindingKind> kinds;
    for (size_t k = 0; k < kKinds.size(); ++k)
      if (FGroups[k].Shown)
        kinds.push_back(kKinds[k]);
    return kinds;
  }

  // The kind of the group a row stands for or belongs to; none for an invalid index.
  std::optional<TFindingKind> KindOf(const QModelIndex& index) const {
    if (!index.isValid())
      return std::nullopt;
    const quintptr id = index.internalId();
    const size_t rank = id == 0 ? RankAt(index.row()) : size_t(id - 1);
    return rank < kKinds.size() ? std::optional(kKinds[rank]) : std::nullopt;
  }
  // The finding of a row; none for a group's row.
  std::optional<TRow> RowOf(const QModelIndex& index) const {
    if (!index.isValid() || index.internalId() == 0 || index.internalId() > kKinds.size())
      return std::nullopt;
    const size_t rank = index.internalId() - 1;
    return FGroups[rank].At(rank, size_t(index.row()));
  }
  // The row of the kind's group; none when the kind has no findings.
  QModelIndex GroupIndex(TFindingKind kind) const {
    const size_t rank = RankOf(kind);
    return FGroups[rank].Shown ? createIndex(RowOfRank(rank), 0, quintptr(0)) : QModelIndex();
  }
  QModelIndex RowIndex(TFindingKind kind, size_t row) const {
    return createIndex(int(row), 0, quintptr(RankOf(kind) + 1));
  }
  // The row of a finding in its kind's group: the `entry`-th finding of
  // that kind of the group's `file`-th file (FilesOf).
  QModelIndex RowIndex(TFindingKind kind, size_t file, size_t entry) const {
    return RowIndex(kind, FGroups[RankOf(kind)].Starts[file] + entry);
  }
  // The files of a group, in their order.
  const std::vector<const TFile*>& FilesOf(TFindingKind kind) const { return FGroups[RankOf(kind)].Files; }

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
    if (column != 0 || row < 0)
      return {};
    if (!parent.isValid()) {
      const size_t rank = RankAt(row);
      return rank < kKinds.size() ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    }
    if (parent.internalId() != 0)
      return {};
    const size_t rank = RankAt(parent.row());
    return rank < kKinds.size() && size_t(row) < FGroups[rank].Count() ? createIndex(row, 0, quintptr(rank + 1))
                                                                        : QModelIndex();
  }
  QModelIndex parent(const QModelIndex& child) const override {
    if (!child.isValid() || child.internalId() == 0)
      return {};
    return createIndex(RowOfRank(size_t(child.internalId() - 1)), 0, quintptr(0));
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    if (!parent.isValid())
      return RowOfRank(kKinds.size());
    if (parent.internalId() != 0)
      return 0;
    const size_t rank = RankAt(parent.row());
    return rank < kKinds.size() ? int(FGroups[rank].Count()) : 0;
  }
  int columnCount(const QModelIndex& = {}) const override { return 1; }
  bool hasChildren(const QModelIndex& parent = {}) const override { return rowCount(parent) > 0; }
  // A finding's row never has rows of its own: the view then asks nothing
  // more of it when it lays out a million of them.
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags flags = QAbstractItemModel::flags(index);
    if (index.isValid() && index.internalId() != 0)
      flags |= Qt::ItemNeverHasChildren;
    return flags;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole)
      return {};
    const std::optional<TFindingKind> kind = KindOf(index);
    if (!kind)
      return {};
    const std::optional<TRow> row = RowOf(index);
    if (!row)
      return TCheckPanel::GroupText(*kind) + QStringLiteral(" (%1)").arg(FGroups[RankOf(*kind)].Count());
    const TFileFindings& findings = *row->File->Runs->Findings;
    const TFileFindings::TEntry& entry = findings.Entries[row->Entry];
    return row->File->Shown + QStringLiteral("(%1): ").arg(entry.Line) +
           TCheckPanel::FindingText(entry.Kind, LineToQString(findings.Texts[entry.Name], findings.Encoding),
                                    LineToQString(findings.Texts[entry.Function], findings.Encoding));
  }

 private:
  struct TGroup {
    std::vector<const TFile*> Files;  // those with findings of the kind, in their order
    std::vector<size_t> Starts{0};    // the group's row where each file's rows begin; the count last
    mutable size_t Hint = 0;          // the file of the row asked for last: rows are mostly asked in order
    bool Shown = false;               // whether the group has its row: changed only with the row's coming and going

    size_t Count() const { return Starts.back(); }
    // The finding at `row` of the group, of rank `rank`.
    TRow At(size_t rank, size_t row) const {
      if (!(Hint + 1 < Starts.size() && Starts[Hint] <= row && row < Starts[Hint + 1])) {
        if (Hint + 2 < Starts.size() && Starts[Hint + 1] <= row && row < Starts[Hint + 2])
          ++Hint;
        else
          Hint = size_t(std::upper_bound(Starts.begin(), Starts.end(), row) - Starts.begin()) - 1;
      }
      return {Files[Hint], Files[Hint]->Runs->Entries(rank)[row - Starts[Hint]]};
    }
  };

  // The group of rank `rank` takes the files `files`: only the span of rows
  // between the files that both lists begin with and those they end with is
  // told as changed.
  void Replace(size_t rank, std::vector<const TFile*> files) {
    TGroup& group = FGroups[rank];
    const std::vector<const TFile*>& old = group.Files;
    size_t same = 0;
    while (same < old.size() && same < files.size() && old[same] == files[same])
      ++same;
    if (same == old.size() && same == files.size())
      return;
    size_t sameAtEnd = 0;
    while (sameAtEnd < old.size() - same && sameAtEnd < files.size() - same &&
           old[old.size() - 1 - sameAtEnd] == files[files.size() - 1 - sameAtEnd])
      ++sameAtEnd;
    std::vector<size_t> starts(files.size() + 1, 0);
    for (size_t f = 0; f < files.size(); ++f)
      starts[f + 1] = starts[f] + files[f]->Runs->Entries(rank).size();

    const size_t first = group.Starts[same];
    const size_t oldSpan = group.Starts[old.size() - sameAtEnd] - first;
    const size_t newSpan = starts[files.size() - sameAtEnd] - first;
    const auto take = [&] {
      group.Files = std::move(files);
      group.Starts = std::move(starts);
      group.Hint = 0;
    };
    if (old.empty()) {
      // The group comes: its row, with all its rows.
      const int at = RowOfRank(rank);
      beginInsertRows({}, at, at);
      take();
      group.Shown = true;
      endInsertRows();
      return;
    }
    const QModelIndex parent = createIndex(RowOfRank(rank), 0, quintptr(0));
    if (files.empty()) {
      beginRemoveRows({}, parent.row(), parent.row());
      take();
      group.Shown = false;
      endRemoveRows();
      return;
    }
    if (newSpan == oldSpan) {
      // The same rows, other findings: the view need not lay them out again.
      take();
      emit dataChanged(createIndex(int(first), 0, quintptr(rank + 1)),
                       createIndex(int(first + newSpan - 1), 0, quintptr(rank + 1)));
      return;
    }
    if (oldSpan) {
      // The rows that went; the group holds the files on either side of them meanwhile.
      std::vector<const TFile*> kept(old.begin(), old.begin() + std::ptrdiff_t(same));
      kept.insert(kept.end(), old.end() - std::ptrdiff_t(sameAtEnd), old.end());
      std::vector<size_t> keptStarts(group.Starts.begin(), group.Starts.begin() + std::ptrdiff_t(same) + 1);
      for (size_t f = old.size() - sameAtEnd; f < old.size(); ++f)
        keptStarts.push_back(keptStarts.back() + old[f]->Runs->Entries(rank).size());
      beginRemoveRows(parent, int(first), int(first + oldSpan - 1));
      group.Files = std::move(kept);
      group.Starts = std::move(keptStarts);
      group.Hint = 0;
      endRemoveRows();
    }
    if (newSpan) {
      beginInsertRows(parent, int(first), int(first + newSpan - 1));
      take();
      endInsertRows();
    } else {
      take();
    }
    emit dataChanged(parent, parent);
  }

  // The rank of the kind whose group is the `row`-th row; beyond the kinds when none is.
  size_t RankAt(int row) const {
    for (size_t k = 0; k < kKinds.size(); ++k)
      if (FGroups[k].Shown && row-- == 0)
        return k;
    return kKinds.size();
  }
  // The row of the kind's group: the groups of the kinds before it that have findings.
  int RowOfRank(size_t rank) const {
    int row = 0;
    for (size_t k = 0; k < rank; ++k)
      row += FGroups[k].Shown ? 1 : 0;
    return row;
  }

  std::vector<std::shared_ptr<const TFile>> FFiles;  // owns the files the groups point at
  std::array<TGroup, kKinds.size()> FGroups;
};

namespace {

// The files with findings, each split by kind, as the check's thread keeps
// them from one delivery to the next: a file whose findings are those it had
// at the last delivery keeps its split, so that a delivery costs one
// look-up per file and the split of the files that changed.
class TSplitFiles {
 public:
  TChecked Split(const TLibraryCheck& library) {
    TChecked checked;
    checked.Files.reserve(library.Count());
    ++FDelivery;
    for (size_t f = 0; f < library.Count(); ++f) {
      const std::shared_ptr<const TFileFindings>& findings = library.Findings(f);
      if (!findings || findings->Entries.empty())
        continue;
      TSplit& split = FSplits[findings.get()];
      if (!split.Runs || split.Runs->Path != library.Path(f)) {
        auto made = std::make_shared<TFileRuns>();
        for (const TFileFindings::TEntry& entry : findings->Entries)
          ++made->Starts[RankOf(entry.Kind) + 1];
        for (size_t k = 1; k < made->Starts.size(); ++k)
          made->Starts[k] += made->Starts[k - 1];
        made->Order.resize(findings->Entries.size());
        std::array<uint32_t, kKinds.size()> next;
        std::copy_n(made->Starts.begin(), next.size(), next.begin());
        for (size_t e = 0; e < findings->Entries.size(); ++e)
          made->Order[next[RankOf(findings->Entries[e].Kind)]++] = uint32_t(e);
        made->Path = library.Path(f);
        made->Findings = findings;
        split.Runs = std::move(made);
      }
      split.Delivery = FDelivery;
      checked.Files.push_back(split.Runs);
    }
    std::erase_if(FSplits, [this](const auto& split) { return split.second.Delivery != FDelivery; });
    return checked;
  }

 private:
  struct TSplit {
    std::shared_ptr<const TFileRuns> Runs;  // holds the findings, so that no other findings take their address
    unsigned Delivery = 0;                  // the last that had them
  };
  std::unordered_map<const TFileFindings*, TSplit> FSplits;
  unsigned FDelivery = 0;
};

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
    if (const std::optional<TFindingKind> kind = FModel->KindOf(index); kind && !FModel->RowOf(index))
      FCollapsed.insert(*kind);
  });
  connect(tvCheck, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    if (const std::optional<TFindingKind> kind = FModel->KindOf(index); kind && !FModel->RowOf(index))
      FCollapsed.erase(*kind);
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
      std::move(paths), std::move(known),
      [this, generation, split = std::make_shared<TSplitFiles>()](const TLibraryCheck& library) {
        auto checked = std::make_shared<TChecked>(split->Split(library));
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
  if (const std::optional<TFindingKind> kind = FModel->KindOf(current)) {
    selected.emplace();
    selected->Kind = *kind;
    selected->Row = size_t(current.row());
    if (const std::optional<TCheckModel::TRow> row = FModel->RowOf(current)) {
      const TFileFindings& findings = *row->File->Runs->Findings;
      const TFileFindings::TEntry& entry = findings.Entries[row->Entry];
      selected->Finding = true;
      selected->Path = row->File->Record->FileName;
      selected->Line = entry.Line;
      selected->Name = findings.Texts[entry.Name];
      selected->Function = findings.Texts[entry.Function];
    }
  }

  // The files with findings, each with its record. One that has left the
  // list meanwhile takes its findings with it; one whose findings and record
  // are those shown stays as it is.
  ++FDelivery;
  std::vector<std::shared_ptr<const TCheckModel::TFile>> files;
  files.reserve(checked.Files.size());
  for (std::shared_ptr<const TFileRuns>& runs : checked.Files) {
    const TFile* listed = FFiles.Find(runs->Path);
    if (!listed)
      continue;
    TShownFile& shown = FShown[runs.get()];
    if (!shown.File || shown.File->Record != listed->Record)
      shown.File = std::make_shared<const TCheckFile>(
          TCheckFile{runs, listed->Record, PathToQString(listed->Shown)});
    shown.Delivery = FDelivery;
    files.push_back(shown.File);
  }
  std::erase_if(FShown, [this](const auto& shown) { return shown.second.Delivery != FDelivery; });

  const std::set<TFindingKind> collapsed = FCollapsed;
  FModel->Set(std::move(files));
  FCollapsed = collapsed;
  for (const TFindingKind kind : FModel->Kinds())
    if (!FCollapsed.count(kind))
      tvCheck->expand(FModel->GroupIndex(kind));

  // The same finding when it is still there; else the row where it stood in its group.
  if (selected && FModel->GroupIndex(selected->Kind).isValid()) {
    QModelIndex again;
    if (!selected->Finding) {
      again = FModel->GroupIndex(selected->Kind);
    } else {
      const auto same = [&](const QModelIndex& index) {
        const std::optional<TCheckModel::TRow> row = FModel->RowOf(index);
        if (!row)
          return false;
        const TFileFindings& findings = *row->File->Runs->Findings;
        const TFileFindings::TEntry& entry = findings.Entries[row->Entry];
        return entry.Kind == selected->Kind && entry.Line == selected->Line &&
               row->File->Record->FileName == selected->Path && findings.Texts[entry.Name] == selected->Name &&
               findings.Texts[entry.Function] == selected->Function;
      };
      if (same(tvCheck->currentIndex()))
        again = tvCheck->currentIndex();
      const std::vector<const TCheckModel::TFile*>& files = FModel->FilesOf(selected->Kind);
      for (size_t f = 0; f < files.size() && !again.isValid(); ++f) {
        if (files[f]->Record->FileName != selected->Path)
          continue;
        const size_t entries = files[f]->Runs->Entries(RankOf(selected->Kind)).size();
        for (size_t e = 0; e < entries && !again.isValid(); ++e)
          if (const QModelIndex index = FModel->RowIndex(selected->Kind, f, e); same(index))
            again = index;
      }
      if (!again.isValid()) {
        const int rows = FModel->rowCount(FModel->GroupIndex(selected->Kind));
        again = FModel->RowIndex(selected->Kind, std::min(selected->Row, size_t(rows - 1)));
      }
    }
    if (again != tvCheck->currentIndex()) {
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
  const std::optional<TCheckModel::TRow> row = FModel->RowOf(index);
  if (!row)
    return std::nullopt;
  const TFileFindings& findings = *row->File->Runs->Findings;
  const TFileFindings::TEntry& entry = findings.Entries[row->Entry];
  return TPlace{row->File->Record, entry.Line, entry.Kind, NameFromFile(findings.Texts[entry.Name], findings.Encoding),
                NameFromFile(findings.Texts[entry.Function], findings.Encoding)};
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
