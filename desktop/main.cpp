// desktop: the shop's full-screen launcher.
#include <QApplication>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <iterator>

#include "desktop/QtText.h"
#include "desktop/core/Texts.h"
#include "desktop/uDesktop.h"
#include "platform/options.h"
#include "platform/qt/translation.h"

namespace {

const qov::platform::ProgramOption kOptions[] = {
    {"--screenshot", "FILE", "once the form is up, save it as a PNG picture to FILE and exit"},
};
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
  if (options.exit) return options.status;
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
