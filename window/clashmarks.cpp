#include "window/clashmarks.h"

#include "platform/paths.h"
#include "tree/clashes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QIcon>
#include <QStyle>

namespace kelmora {

QVariant TMarkedTreeModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DecorationRole && role != Qt::ToolTipRole && role != Qt::FontRole)
    return TTreeModel::data(index, role);
  const TTreeNode* node = Node(index);
  const TClash clash = node ? ClashOf(*node) : TClash::None;
  if (clash == TClash::None)
    return TTreeModel::data(index, role);
  switch (role) {
    case Qt::DecorationRole:
      // The system's own message icons: drawn for light and dark palettes alike.
      return QApplication::style()->standardIcon(clash == TClash::Command ? QStyle::SP_MessageBoxWarning
                                                                          : QStyle::SP_MessageBoxInformation);
    case Qt::FontRole: {
      if (clash != TClash::Command)
        return {};
      QFont bold;
      bold.setBold(true);
      return bold;
    }
    default: {
      QStringList lines;
      lines << (clash == TClash::Command
                    ? QCoreApplication::translate("kelmora::TMarkedTreeModel", "Команда определена в нескольких файлах:")
                    : QCoreApplication::translate("kelmora::TMarkedTreeModel", "Определена в нескольких файлах:"));
      for (const TFileRecord& record : ClashFiles(*node))
        lines << PathToQString(RecordFileName(record));
      return lines.join(QLatin1Char('\n'));
    }
  }
}

}  // namespace kelmora
