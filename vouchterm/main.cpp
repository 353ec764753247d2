// vouchterm: the merchant's terminal for the voucher and e-cash service.
#include <QApplication>

#include "vouchterm/uFavora.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TfmMain fmMain;
  fmMain.show();
  return app.exec();
}
