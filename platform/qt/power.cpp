/*
 * Sends logind's PowerOff method over the system bus as an asynchronous call and reports the
 * outcome through the callback. Success gives an empty text; an error gives its name and message
 * joined by ": ".
 */
#include "platform/qt/power.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QCoreApplication>

namespace qov::platform {

void RequestPowerOff(bool interactive, std::function<void(const QString& error)> done) {
  QDBusConnection bus = QDBusConnection::systemBus();
  // Without a system bus connection, the callback runs at once, before this function returns, not
  // later in the event loop.
  if (!bus.isConnected()) {
    if (done) done(bus.lastError().name() + QStringLiteral(": ") + bus.lastError().message());
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
  // The single boolean argument is logind's interactive flag.
  call << interactive;
  // An interactive call may wait for the user at polkit's password prompt.
  const int timeoutMs = interactive ? 120000 : 25000;
  // The watcher is parented to the application object, so it is destroyed with that object at the
  // latest; normally it deletes itself after reporting.
  auto* watcher =
      new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs), QCoreApplication::instance());
  QObject::connect(
      watcher, &QDBusPendingCallWatcher::finished, [watcher, done](QDBusPendingCallWatcher*) {
        QDBusPendingReply<> reply = *watcher;
        if (done)
          done(reply.isError()
                   ? reply.error().name() + QStringLiteral(": ") + reply.error().message()
                   : QString());
        // deleteLater is used rather than delete because the watcher is still emitting its own
        // finished signal.
        watcher->deleteLater();
      });
}

}  // namespace qov::platform
