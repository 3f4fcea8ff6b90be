#include "window/application.h"
#include "window/form1.h"
#include "window/form2.h"
#include "window/translation.h"
#include "platform/paths.h"

#include <QCoreApplication>

#include <memory>

int main(int argc, char** argv) {
  kelmora::TApplication app(argc, argv);
  kelmora::TForm1::TOptions options = kelmora::TForm1::DefaultOptions();
  // Before the first window: each takes its texts when it is made.
  kelmora::SetInterfaceLanguage(kelmora::InterfaceLanguage(options.ConfigFile));
  auto Form2 = std::make_unique<kelmora::TForm2>();
  // "kelmora FOLDER" opens and scans FOLDER.
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() > 1)
    options.StartFolder = kelmora::QStringToPath(arguments[1]);
  auto Form1 = std::make_unique<kelmora::TForm1>(std::move(options), Form2.get());
  Form1->show();
  const int result = app.exec();
  Form1.reset();
  Form2.reset();
  return result;
}
