// desktop: the shop's full-screen launcher.
#include <QApplication>
#include <iterator>

#include "desktop/QtText.h"
#include "desktop/core/Texts.h"
#include "desktop/uDesktop.h"
#include "platform/options.h"
#include "platform/qt/screenshot.h"
#include "platform/qt/translation.h"

namespace {

// The only program option is the screenshot one, and kUsage counts it with std::size, so an entry
// added here needs no other change.
const qov::platform::ProgramOption kOptions[] = {qov::platform::kScreenshotOption};
const qov::platform::ProgramUsage kUsage = {
    QOV_VERSION,
    "",
    "The shop's full-screen launcher for the POS, radio and voucher programs.",
    kOptions,
    std::size(kOptions),
    "Qt's own options (-platform NAME, -display DISPLAY, ...) are passed on to Qt.\n"
    "Environment: QOV_ROOT (drives, default ~/.local/share/qov), XDG_CONFIG_HOME (auto-start\n"
    "entries), DISPLAY, QT_QPA_PLATFORM.\n",
    true};

}  // namespace

int main(int argc, char** argv) {
  // --help and --version need no display: they are answered before Qt starts.
  const qov::platform::OptionOutcome options = qov::platform::ReadOptions(argc, argv, kUsage);
  // With --help or --version, ReadOptions returns an outcome that ends the program here with its
  // status, before any display is opened.
  if (options.exit) return options.status;
  // QApplication reads Qt's own options from argc and argv.
  QApplication app(argc, argv);
  qov::platform::LoadQtKoreanTranslation(app);
  app.setApplicationName(qov::desktop::FromCp949(qov::desktop::kApplicationTitle));
  TForm5 Form5;
  // A show made by the program raises a non-spontaneous show event, so TForm5's showEvent runs
  // FormShow, which places the form at 0,0.
  Form5.show();
  qov::platform::ScreenshotWhenAsked(app, Form5);
  // The value exec returns when the event loop ends becomes the program's exit status.
  return app.exec();
}
