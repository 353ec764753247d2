#include "vouchterm/web/WebPage.h"

#include <QByteArray>
#include <QUrl>
#include <QWebEngineView>

#include "platform/user.h"

namespace {

// The engine's sandbox cannot run as root; everyone else keeps it.
void AllowRootWithoutSandbox() {
  if (!qov::platform::RunningAsRoot()) return;
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (flags.contains("--no-sandbox")) return;
  if (!flags.isEmpty()) flags += ' ';
  flags += "--no-sandbox";
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

}  // namespace

extern "C" QWidget* vouchterm_web_create(QWidget* parent) {
  AllowRootWithoutSandbox();
  return new QWebEngineView(parent);
}

extern "C" void vouchterm_web_navigate(QWidget* view, const char* url) {
  auto* web = qobject_cast<QWebEngineView*>(view);
  if (web == nullptr || url == nullptr) return;
  web->setUrl(QUrl(QString::fromUtf8(url)));
}
