#include "window/application.h"

#include "platform/memory.h"
#include "window/dialogs.h"

namespace kelmora {

namespace {
// Before QApplication, whose start may already start threads.
int& SetUpMemory(int& argc) {
  KeepLargeBlocksApart();
  return argc;
}

std::function<void(std::exception_ptr)>& Reporter() {
  static std::function<void(std::exception_ptr)> reporter;
  return reporter;
}
}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(SetUpMemory(argc), argv) {
  setApplicationName(QStringLiteral("Kelmora"));
}

QFont InterfaceFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPointSize(8);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

void SetFailureReporter(std::function<void(std::exception_ptr)> reporter) { Reporter() = std::move(reporter); }

void ReportFailure(std::exception_ptr failure) noexcept {
  // The message box runs events meanwhile; a handler that fails then (a timer's)
  // is not reported over it.
  static bool reporting = false;
  if (reporting)
    return;
  reporting = true;
  try {
    if (Reporter())
      Reporter()(failure);
    else if (const std::optional<QString> text = FailureText(failure))
      ShowFailure(QApplication::activeWindow(), *text);
  } catch (...) {
  }
  reporting = false;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportFailure(std::current_exception());
    return false;
  }
}

}  // namespace kelmora
