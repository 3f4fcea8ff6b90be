#include "window/application.h"
#include "window/form1.h"
#include "window/form2.h"

#include <memory>

int main(int argc, char** argv) {
  kelmora::TApplication app(argc, argv);
  auto Form1 = std::make_unique<kelmora::TForm1>();
  auto Form2 = std::make_unique<kelmora::TForm2>();
  Form1->show();
  const int result = app.exec();
  Form2.reset();
  Form1.reset();
  return result;
}
