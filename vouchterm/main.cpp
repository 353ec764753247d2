// vouchterm: the merchant's terminal for the voucher and e-cash service.
#include <QApplication>

#include "vouchterm/uFavora.h"

int main(int argc, char** argv) {
  // The web page's engine, loaded later from its module, shares the application's GL contexts.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  TfmMain fmMain;
  fmMain.show();
  return app.exec();
}
