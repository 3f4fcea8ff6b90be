#include "window/application.h"

#include "platform/memory.h"

namespace kelmora {

namespace {
// Before QApplication, whose start may already start threads.
int& SetUpMemory(int& argc) {
  KeepLargeBlocksApart();
  return argc;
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

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    return false;
  }
}

}  // namespace kelmora
