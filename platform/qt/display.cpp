#include "platform/qt/display.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

#include "platform/process.h"

namespace qov::platform {
namespace {

bool PluginPresent(const std::string& name) {
  const QString file =
      QStringLiteral("libq") + QString::fromStdString(name) + QStringLiteral(".so");
  QStringList folders;
  if (const char* direct = std::getenv("QT_QPA_PLATFORM_PLUGIN_PATH"))
    folders << QString::fromLocal8Bit(direct);
  if (const char* paths = std::getenv("QT_PLUGIN_PATH")) {
    for (const QString& p :
         QString::fromLocal8Bit(paths).split(QLatin1Char(':'), Qt::SkipEmptyParts))
      folders << p + QStringLiteral("/platforms");
  }
  folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
  for (const QString& folder : folders) {
    if (QFileInfo::exists(folder + QLatin1Char('/') + file)) return true;
  }
  return false;
}

bool XDisplayReachable() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return false;
  bool ok = false;
  // A server that hangs up before the connection's setup is written would end the program
  // with SIGPIPE, on the very probe that is to find it unusable.
  RunWithoutSigpipe([&] {
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    // A connection that failed is still an object to free.
    ok = connection != nullptr && xcb_connection_has_error(connection) == 0;
    if (connection != nullptr) xcb_disconnect(connection);
  });
  return ok;
}

// One platform name of QT_QPA_PLATFORM, with or without its options after ':'.
bool PlatformUsable(std::string name) {
  const size_t colon = name.find(':');
  if (colon != std::string::npos) name.resize(colon);
  if (name.empty()) return false;
  if (!PluginPresent(name)) return false;
  if (name == "xcb") return XDisplayReachable();
  if (name.rfind("wayland", 0) == 0) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland != nullptr && *wayland != '\0';
  }
  return true;  // offscreen, minimal, vnc and the like need no display server
}

}  // namespace

bool QtDisplayUsable() {
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  if (chosen == nullptr || *chosen == '\0') return PlatformUsable("xcb");
  // A list of platforms: Qt takes the first that loads.
  const std::string list(chosen);
  size_t start = 0;
  for (;;) {
    const size_t end = list.find(';', start);
    if (PlatformUsable(
            list.substr(start, end == std::string::npos ? std::string::npos : end - start)))
      return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

}  // namespace qov::platform
