// desktop: the shop's full-screen launcher.
#include <QApplication>
#include <QPixmap>
#include <QStringList>
#include <QTimer>

#include "desktop/QtText.h"
#include "desktop/core/Texts.h"
#include "desktop/uDesktop.h"
#include "platform/qt/translation.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qov::platform::LoadQtKoreanTranslation(app);
  app.setApplicationName(qov::desktop::FromCp949(qov::desktop::kApplicationTitle));
  TForm5 Form5;
  Form5.show();
  // --screenshot FILE: once the form is up, save what it shows to FILE and end; lets a test see
  // that an installed copy starts and finds its pictures.
  const QStringList args = app.arguments();
  const int at = args.indexOf(QStringLiteral("--screenshot"));
  if (at > 0 && at + 1 < args.size()) {
    QTimer::singleShot(0, &app,
                       [&] { app.exit(Form5.grab().save(args.at(at + 1), "PNG") ? 0 : 1); });
  }
  return app.exec();
}
