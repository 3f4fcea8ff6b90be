#pragma once
// The application object. Its event boundary catches every failure that a
// handler lets through: the failure ends that handler, after its guarded
// clean-up, the user is told of it in a message box, and the program goes on.

#include <QApplication>
#include <QFont>
#include <exception>
#include <functional>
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

// Tells the user of a failure that ended a handler: through the reporter set
// last, or else in a message box over the active window (see FailureText for
// what is said, and what is not worth a word). Never throws; a failure met
// while another is being reported is not reported.
void ReportFailure(std::exception_ptr failure) noexcept;
// The main window reports failures itself, holding its workers' calls while
// the message is up; an empty reporter goes back to the plain message box.
void SetFailureReporter(std::function<void(std::exception_ptr)> reporter);

// Runs a handler body; a failure ends it and is reported. Every entry point of
// the windows goes through this, so no failure crosses the toolkit's own frames.
template <class F>
void RunHandler(F&& body) noexcept {
  try {
    body();
  } catch (...) {
    ReportFailure(std::current_exception());
  }
}

// Runs a body whose failure is not worth a message: it only ends the body.
// For what runs without the user asking (idle-time updates, tooltips) and for
// the window's destruction.
template <class F>
void RunQuietly(F&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

// Runs `cleanUp` when the scope ends, however it ends: the guarded block of a
// handler. A failure in the clean-up itself is reported when the scope ended
// normally; while a failure unwinds the scope, that one is reported instead.
template <class F>
class TAtExit {
 public:
  explicit TAtExit(F cleanUp) : FCleanUp(std::move(cleanUp)), FUnwinding(std::uncaught_exceptions()) {}
  ~TAtExit() {
    try {
      FCleanUp();
    } catch (...) {
      if (std::uncaught_exceptions() == FUnwinding)
        ReportFailure(std::current_exception());
    }
  }
  TAtExit(const TAtExit&) = delete;
  TAtExit& operator=(const TAtExit&) = delete;

 private:
  F FCleanUp;
  int FUnwinding;
};

}  // namespace kelmora
