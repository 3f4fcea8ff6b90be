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

// While a TAnswerFailures lives, the program's failure messages are answered
// by it alone.
inline int& FailureAnswerers() {
  static int count = 0;
  return count;
}

inline bool IsFailureMessage(const QWidget* modal) {
  return modal->objectName() == QLatin1String("Failure");
}

// `whenShown`, if given, runs while the dialog is up, before it is answered.
// What the dialog showed goes into `seen`.
inline void AnswerNextDialogInto(std::shared_ptr<SeenDialog> seen, const QString& button,
                                 std::function<void()> whenShown = {}) {
  auto* timer = new QTimer;
  PendingAnswers().push_back(timer);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, seen, button, whenShown] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || (FailureAnswerers() > 0 && IsFailureMessage(modal)))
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
}

inline std::shared_ptr<SeenDialog> AnswerNextDialog(const QString& button,
                                                    std::function<void()> whenShown = {}) {
  auto seen = std::make_shared<SeenDialog>();
  AnswerNextDialogInto(seen, button, std::move(whenShown));
  return seen;
}

// Presses "OK" on every failure message of the program while it lives, and
// keeps their texts: for a test in which a file may vanish under a click.
class TAnswerFailures {
 public:
  TAnswerFailures() {
    ++FailureAnswerers();
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box || !IsFailureMessage(box))
        return;
      Texts << box->text();
      box->button(QMessageBox::Ok)->click();
    });
    FTimer.start();
  }
  ~TAnswerFailures() { --FailureAnswerers(); }
  TAnswerFailures(const TAnswerFailures&) = delete;
  TAnswerFailures& operator=(const TAnswerFailures&) = delete;

  QStringList Texts;

 private:
  QTimer FTimer;
};

// Answers the next dialogs one after another, each with its own button (a
// save question, then the failure its save met): each answer, while its
// dialog is up, sets the next one waiting. `whenLastShown` runs while the last is up.
inline std::vector<std::shared_ptr<SeenDialog>> AnswerDialogsInTurn(const QStringList& buttons,
                                                                     std::function<void()> whenLastShown = {}) {
  std::vector<std::shared_ptr<SeenDialog>> seen;
  for (qsizetype i = 0; i < buttons.size(); ++i)
    seen.push_back(std::make_shared<SeenDialog>());
  auto answer = std::make_shared<std::function<void(qsizetype)>>();
  const std::weak_ptr<std::function<void(qsizetype)>> self = answer;
  *answer = [seen, buttons, whenLastShown, self](qsizetype i) {
    // The waiting answer holds the chain.
    AnswerNextDialogInto(seen[size_t(i)], buttons[i], [chain = self.lock(), i, buttons, whenLastShown] {
      if (i + 1 < buttons.size())
        (*chain)(i + 1);
      else if (whenLastShown)
        whenLastShown();
    });
  };
  (*answer)(0);
  return seen;
}

}  // namespace kelmora::testing
