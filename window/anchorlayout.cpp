#include "window/anchorlayout.h"

#include <QWidget>
#include <QWidgetItem>

namespace kelmora {

TAnchorLayout::TAnchorLayout(QWidget* parent, QSize designSize)
    : QLayout(parent), FDesignSize(designSize) {
  setContentsMargins(0, 0, 0, 0);
}

TAnchorLayout::~TAnchorLayout() {
  for (auto& item : FItems)
    delete item.Item;
}

void TAnchorLayout::Place(QWidget* widget, QRect designRect, int anchors) {
  addChildWidget(widget);
  FItems.push_back({new QWidgetItem(widget), designRect, anchors});
  invalidate();
}

void TAnchorLayout::addItem(QLayoutItem* item) { FItems.push_back({item, QRect(), akLeft | akTop}); }

QLayoutItem* TAnchorLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? FItems[size_t(index)].Item : nullptr;
}

QLayoutItem* TAnchorLayout::takeAt(int index) {
  if (index < 0 || index >= count())
    return nullptr;
  QLayoutItem* item = FItems[size_t(index)].Item;
  FItems.erase(FItems.begin() + index);
  return item;
}

void TAnchorLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const int dx = rect.width() - FDesignSize.width();
  const int dy = rect.height() - FDesignSize.height();
  for (const TItem& it : FItems) {
    QRect r = it.Design;
    if ((it.Anchors & akRight) && (it.Anchors & akLeft))
      r.setWidth(r.width() + dx);
    else if (it.Anchors & akRight)
      r.moveLeft(r.left() + dx);
    if ((it.Anchors & akBottom) && (it.Anchors & akTop))
      r.setHeight(r.height() + dy);
    else if (it.Anchors & akBottom)
      r.moveTop(r.top() + dy);
    r.setWidth(std::max(0, r.width()));
    r.setHeight(std::max(0, r.height()));
    it.Item->setGeometry(r.translated(rect.topLeft()));
  }
}

}  // namespace kelmora
