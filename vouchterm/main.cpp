// vouchterm: the merchant's terminal for the voucher and e-cash service.
#include <QApplication>
#include <iterator>

#include "platform/options.h"
#include "platform/qt/screenshot.h"
#include "platform/qt/translation.h"
#include "vouchterm/uFavora.h"

namespace {

const qov::platform::ProgramOption kOptions[] = {qov::platform::kScreenshotOption};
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
  qov::platform::ScreenshotWhenAsked(app, fmMain);
  return app.exec();
}
