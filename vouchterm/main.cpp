// vouchterm: the merchant's terminal for the voucher and e-cash service.
#include <QApplication>
#include <QPixmap>
#include <QStringList>
#include <QTimer>

#include "platform/qt/translation.h"
#include "vouchterm/uFavora.h"

int main(int argc, char** argv) {
  // The web page's engine, loaded later from its module, shares the application's GL contexts.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  qov::platform::LoadQtKoreanTranslation(app);
  TfmMain fmMain;
  fmMain.show();
  // --screenshot FILE: once the form is up, save what it shows to FILE and end; lets a test see
  // that an installed copy starts and finds its pictures.
  const QStringList args = app.arguments();
  const int at = args.indexOf(QStringLiteral("--screenshot"));
  if (at > 0 && at + 1 < args.size()) {
    QTimer::singleShot(0, &app,
                       [&] { app.exit(fmMain.grab().save(args.at(at + 1), "PNG") ? 0 : 1); });
  }
  return app.exec();
}
