// desktop: the shop's full-screen launcher.
#include <QApplication>

#include "desktop/QtText.h"
#include "desktop/core/Texts.h"
#include "desktop/uDesktop.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName(qov::desktop::FromCp949(qov::desktop::kApplicationTitle));
  TForm5 Form5;
  Form5.show();
  return app.exec();
}
