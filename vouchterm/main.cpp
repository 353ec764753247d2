// vouchterm: the merchant's terminal for the voucher and e-cash service.
#include <QApplication>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <iterator>

#include "platform/options.h"
#include "platform/qt/translation.h"
#include "vouchterm/uFavora.h"

namespace {

const qov::platform::ProgramOption kOptions[] = {
    {"--screenshot", "FILE", "once the form is up, save it as a PNG picture to FILE and exit"},
};
const qov::platform::ProgramUsage kUsage = {
    QOV_VERSION,
    "",
    "The merchant's full-screen terminal for road vouchers and e-cash payments.",
    kOptions,
    std::size(kOptions),
    "Qt's own options (-platform NAME, -display DISPLAY, ...) are passed on to Qt.\n"
    "The settings file QOV_Demo.ini lies in the program's folder and is CP949 text.\n"
    "Environment: QOV_ROOT (drives and ports, default ~/.local/share/qov), DISPLAY,\n"
    "QT_QPA_PLATFORM.\n",
    true};

}  // namespace

int main(int argc, char** argv) {
  // --help and --version need no display: they are answered before Qt starts.
  const qov::platform::OptionOutcome options = qov::platform::ReadOptions(argc, argv, kUsage);
  if (options.exit) return options.status;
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
