#pragma once
// The wait window shown during long work: "Подождите...", always on top,
// without title-bar buttons, centred on the screen.

#include <QDialog>

class QLabel;

namespace kelmora {

class TForm2 : public QDialog {
 public:
  explicit TForm2(QWidget* parent = nullptr);
  QLabel* Label1;
};

}  // namespace kelmora
