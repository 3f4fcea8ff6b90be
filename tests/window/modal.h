#pragma once
// Answers the next modal dialog the way a user would: by pressing one of its
// buttons. What the dialog showed is kept for the test to look at.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QKeyEvent>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace kelmora::testing {

struct SeenDialog {
  bool Shown = false;
  QString Title;
  QString Text;
  QStringList Buttons;
  QString Default;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

// Presses the button captioned `button` (or, for "<esc>", presses Escape) on
// the next modal dialog that appears.
inline std::vector<QTimer*>& PendingAnswers() {
  static std::vector<QTimer*> timers;
  return timers;
}

// Forgets answers whose dialog never came, so that they cannot answer a later one.
inline void CancelPendingAnswers() {
  for (QTimer* timer : PendingAnswers())
    delete timer;
  PendingAnswers().clear();
}

// `whenShown`, if given, runs while the dialog is up, before it is answered.
inline std::shared_ptr<SeenDialog> AnswerNextDialog(const QString& button,
                                                    std::function<void()> whenShown = {}) {
  auto seen = std::make_shared<SeenDialog>();
  auto* timer = new QTimer;
  PendingAnswers().push_back(timer);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, seen, button, whenShown] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
      return;
    timer->stop();
    std::erase(PendingAnswers(), timer);
    timer->deleteLater();
    seen->Shown = true;
    if (whenShown)
      whenShown();
    seen->Title = modal->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      seen->Text = box->text();
      seen->Icon = box->icon();
      QList<QAbstractButton*> buttons = box->buttons();
      std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
      });
      for (QAbstractButton* b : buttons)
        seen->Buttons << b->text();
      if (box->defaultButton())
        seen->Default = box->defaultButton()->text();
    }
    if (button == QLatin1String("<esc>")) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(modal, &press);
      return;
    }
    if (button == QLatin1String("<close>")) {
      modal->close();
      return;
    }
    for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
      if (b->text() == button) {
        b->click();
        return;
      }
  });
  timer->start();
  return seen;
}

}  // namespace kelmora::testing
