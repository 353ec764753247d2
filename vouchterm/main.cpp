// vouchterm: the merchant's terminal for the voucher and e-cash service.
#include <iterator>

#include "platform/options.h"
#include "platform/qt/screenshot.h"
#include "vouchterm/StartUp.h"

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
  return qov::vouchterm::RunVouchterm(argc, argv, [](QApplication& app, TfmMain& form) {
    qov::platform::ScreenshotWhenAsked(app, form);
  });
}
