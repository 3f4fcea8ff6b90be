#include "window/application.h"
#include "window/form1.h"
#include "window/form2.h"

#include <memory>

int main(int argc, char** argv) {
  kelmora::TApplication app(argc, argv);
  auto Form2 = std::make_unique<kelmora::TForm2>();
  auto Form1 = std::make_unique<kelmora::TForm1>(kelmora::TForm1::DefaultOptions(), Form2.get());
  Form1->show();
  const int result = app.exec();
  Form1.reset();
  Form2.reset();
  return result;
}
