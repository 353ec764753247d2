/*
 * Finds the screenshot option followed by a file name among the arguments and, when both are
 * present, queues one grab of the form, saved as PNG, that ends the event loop.
 */
#include "platform/qt/screenshot.h"

#include <QApplication>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace qov::platform {

void ScreenshotWhenAsked(QApplication& app, QWidget& form) {
  const QStringList args = QApplication::arguments();
  const int at = static_cast<int>(args.indexOf(QLatin1String(kScreenshotOption.name)));
  // Index 0 is the program name, so at must be positive, and a file name must follow it. With
  // three arguments, at 2 has none.
  if (at <= 0 || at + 1 >= args.size()) return;
  const QString file = args.at(at + 1);
  QTimer::singleShot(0, &app,
                     [&app, &form, file] { app.exit(form.grab().save(file, "PNG") ? 0 : 1); });
}

}  // namespace qov::platform
