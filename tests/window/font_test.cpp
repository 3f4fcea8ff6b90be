// Windows has the interface font, "MS Sans Serif" 8: the windows use it, not a
// stand-in, and every caption fits its control with it. Runs on the real
// Windows platform plugin (under Wine on an X display), since the offscreen
// platform sees no system fonts.

#include "support/tempdir.h"
#include "window/application.h"
#include "window/fixture.h"
#include "window/form1.h"
#include "window/form2.h"
#include "window/translation.h"

#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace kelmora;
using kelmora::testing::Window;

class TFontTest : public QObject {
  Q_OBJECT

 private:
  static bool Fits(const QWidget* widget, const QString& text) {
    return widget->fontMetrics().horizontalAdvance(text) <= widget->contentsRect().width();
  }

 private slots:
  void windowsUseTheInterfaceFont() {
    Window w;
    const QFontInfo info(w.Form->font());
    // Windows lists the bitmap font under its own name, or substitutes the
    // outline font made to stand for it.
    QVERIFY2(info.family() == "MS Sans Serif" || info.family() == "Microsoft Sans Serif",
             qPrintable(info.family()));
    QCOMPARE(w.Form->Form2->font().family(), w.Form->font().family());
  }

  void captionsFitTheirControls() {
    Window w;
    TForm1& f = *w.Form;
    for (const QToolButton* button : {f.ToolButton1, f.ToolButton2, f.ToolButton3, f.ToolButton5,
                                      f.ToolButton6, f.ToolButton9, f.ToolButton8})
      QVERIFY2(Fits(button, button->text()), qPrintable(button->text()));
    QVERIFY(Fits(f.Label1, f.Label1->text()));
    QVERIFY(Fits(f.Button1, f.Button1->text()));
    f.edPath->setText(QStringLiteral("C:\\Lisp"));
    QVERIFY(f.edPath->contentsRect().height() >= f.edPath->fontMetrics().height());
    const QLabel* wait = f.Form2->Label1;
    QVERIFY(Fits(wait, wait->text()));
    QVERIFY(f.Form2->rect().contains(wait->geometry()));
    // At the window's first size the bar shows every button of the program's
    // own, "Выход" the last of them.
    w.Idle();
    for (const QToolButton* button : {f.ToolButton1, f.ToolButton5, f.ToolButton9, f.ToolButton10, f.ToolButton8})
      QVERIFY2(button->isVisible(), qPrintable(button->text()));
  }
};

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  // The tests read the Russian texts, whatever the system's language.
  SetInterfaceLanguage(TLanguage::Russian);
  TFontTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "font_test.moc"
