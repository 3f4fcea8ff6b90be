#pragma once
// Places child widgets at fixed design positions and keeps the distance of
// each anchored side to the parent's edge when the parent is resized.

#include <QLayout>
#include <QRect>
#include <QSize>
#include <vector>

namespace kelmora {

enum TAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

class TAnchorLayout : public QLayout {
 public:
  // `designSize` is the parent's client size for which the rectangles are given.
  TAnchorLayout(QWidget* parent, QSize designSize);
  ~TAnchorLayout() override;

  void Place(QWidget* widget, QRect designRect, int anchors);

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(FItems.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override { return FDesignSize; }
  QSize minimumSize() const override { return {0, 0}; }
  void setGeometry(const QRect& rect) override;

 private:
  struct TItem {
    QLayoutItem* Item;
    QRect Design;
    int Anchors;
  };
  QSize FDesignSize;
  std::vector<TItem> FItems;
};

}  // namespace kelmora
