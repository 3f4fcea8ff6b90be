#pragma once
// The application object. Its event boundary catches every failure that a
// handler lets through, so a failure ends that handler and the program goes
// on without a message.

#include <QApplication>
#include <QFont>
#include <utility>

namespace kelmora {

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// The font of every window: "MS Sans Serif" 8, or the system's sans serif
// where that font is missing. Each window sets it, since a window does not
// take its font from the window that opens it.
QFont InterfaceFont();

// Runs a handler body; a failure ends it quietly. Every entry point of the
// windows goes through this, so no failure crosses the toolkit's own frames.
template <class F>
void RunHandler(F&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

// Runs `cleanUp` when the scope ends, however it ends: the guarded block of a
// handler. A failure in the clean-up itself ends quietly.
template <class F>
class TAtExit {
 public:
  explicit TAtExit(F cleanUp) : FCleanUp(std::move(cleanUp)) {}
  ~TAtExit() { RunHandler(FCleanUp); }
  TAtExit(const TAtExit&) = delete;
  TAtExit& operator=(const TAtExit&) = delete;

 private:
  F FCleanUp;
};

}  // namespace kelmora
