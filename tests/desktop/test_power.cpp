// Power-off through logind, against a stand-in logind on a private message bus: this
// program's system bus is that private bus, so no call here can reach the machine's logind.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "desktop/core/Launcher.h"
#include "desktop/uDesktop.h"
#include "platform/qt/power.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace {

// A private bus started from its own configuration; its address once it listens.
class PrivateBus {
 public:
  // Writes a bus configuration that listens on a socket inside folder and allows every user,
  // sender, receiver and owner. It then starts dbus-daemon, which prints its address into a pipe,
  // and reads that address. When anything fails, address_ stays empty, and SetUp turns that into a
  // skipped test.
  explicit PrivateBus(const std::string& folder) {
    const std::string config = folder + "/bus.conf";
    qov::test::WriteFile(
        config,
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n"
        "  <listen>unix:path=" +
            folder +
            "/bus</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow user=\"*\"/>\n"
            "    <allow send_destination=\"*\"/>\n"
            "    <allow receive_sender=\"*\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n");
    // Both ends are close-on-exec, so the daemon does not inherit them. The child then gives the
    // daemon its write end as fd 3, because the copy that dup2 makes does not keep that flag, and
    // --print-address=3 writes there.
    int fds[2];
    // No pipe means no daemon: pid_ stays -1, the address stays empty, and the destructor does
    // nothing.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const pid_t self = ::getpid();
    // A failed fork gives -1, which the pid_ > 0 test in the read loop treats as no daemon.
    pid_ = ::fork();
    if (pid_ == 0) {
      qov::test::EndWithParent(self, SIGTERM);
      ::dup2(fds[1], 3);
      // The daemon's own messages go to /dev/null instead of into the test output.
      int devnull = ::open("/dev/null", O_RDWR);
      ::dup2(devnull, 2);
      const std::string configArg = "--config-file=" + config;
      ::execlp("dbus-daemon", "dbus-daemon", configArg.c_str(), "--nofork", "--nopidfile",
               "--print-address=3", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    // The daemon gets up to 20 seconds. Each poll waits at most 200 ms, so the deadline is checked
    // often even while nothing arrives.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The daemon ends its address with a newline, so the first newline means the whole address has
    // been read.
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline &&
           address_.find('\n') == std::string::npos) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      char buf[256];
      ssize_t n = ::read(fds[0], buf, sizeof buf);
      // End of file means every write end is closed, for example after the exec failed and the
      // child reached _exit(127).
      if (n <= 0) break;
      address_.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    while (!address_.empty() && address_.back() == '\n') address_.pop_back();
  }
  // Only a daemon that was started is stopped. waitpid reaps it, so no zombie is left behind.
  ~PrivateBus() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  // Has no trailing newlines. It is empty when the daemon did not start or did not print its
  // address in time.
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// The part of logind the launcher uses: its Manager's PowerOff, which records the call and
// answers as told.
class FakeLogind : public QDBusVirtualObject {
 public:
  // No introspection data: the tests call the method directly and never ask what the object
  // offers.
  QString introspect(const QString&) const override { return QString(); }
  // Every message at the registered path is recorded and answered, whatever its interface or
  // member. The tests check the member themselves. Returning true means the message counts as
  // handled.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    calls.push_back(message);
    if (refuse)
      connection.send(
          message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                   QStringLiteral("Interactive authentication required.")));
    else
      connection.send(message.createReply());
    return true;
  }
  // Calls in arrival order, so the tests can count them and inspect each one.
  std::vector<QDBusMessage> calls;
  // When true, each call gets the AccessDenied error instead of an empty reply.
  bool refuse = false;
};

class PowerOff : public ::testing::Test {
 protected:
  // One private bus serves the whole suite. With no bus, the system bus address points at a path
  // that does not exist, so nothing falls through to the machine's own bus.
  static void SetUpTestSuite() {
    tmp = new qov::test::TempRoot();
    bus = new PrivateBus(tmp->path());
    // Before the first use of the system bus in this program.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS",
             bus->address().empty() ? "unix:path=/nonexistent" : bus->address().c_str(), 1);
  }
  // The named connection that the tests opened is dropped before the daemon behind it is killed.
  static void TearDownTestSuite() {
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
    delete bus;
    delete tmp;
  }
  void SetUp() override {
    if (bus->address().empty()) GTEST_SKIP() << "no private message bus could be started";
  }
  // Calls RequestPowerOff and waits for its answer.
  std::optional<QString> Request() {
    // Stays empty if no answer comes within 20 s. Otherwise it holds the reported error, which is
    // empty on success.
    std::optional<QString> result;
    // The callback holds result by reference, so it must run before Request returns. The wait
    // below keeps the event loop turning so that the reply is dispatched.
    qov::platform::RequestPowerOff(true, [&](const QString& error) { result = error; });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 20000);
    return result;
  }

  static qov::test::TempRoot* tmp;
  static PrivateBus* bus;
};
qov::test::TempRoot* PowerOff::tmp = nullptr;
PrivateBus* PowerOff::bus = nullptr;

// Nothing owns org.freedesktop.login1 on the private bus, so the bus daemon itself answers with
// ServiceUnknown. The tests that register the name unregister it again.
TEST_F(PowerOff, WithoutLogindTheFailureIsReported) {
  std::optional<QString> result = Request();
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->startsWith(QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")))
      << result->toStdString();
}

TEST_F(PowerOff, CallsLogindsPowerOffAndReportsItsAnswer) {
  // A separate connection plays logind, so the launcher's call travels through the bus daemon like
  // a real one.
  QDBusConnection service = QDBusConnection::connectToBus(QString::fromStdString(bus->address()),
                                                          QStringLiteral("fake-logind"));
  ASSERT_TRUE(service.isConnected());
  FakeLogind logind;
  ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &logind));
  ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.login1")));

  std::optional<QString> result = Request();
  ASSERT_TRUE(result.has_value());
  // An empty string is the callback's sign of success.
  EXPECT_EQ(*result, QString());
  ASSERT_EQ(logind.calls.size(), 1u);
  const QDBusMessage& call = logind.calls[0];
  EXPECT_EQ(call.path(), QStringLiteral("/org/freedesktop/login1"));
  EXPECT_EQ(call.interface(), QStringLiteral("org.freedesktop.login1.Manager"));
  EXPECT_EQ(call.member(), QStringLiteral("PowerOff"));
  // PowerOff carries exactly one argument, a bool, and it is the true passed to RequestPowerOff.
  ASSERT_EQ(call.arguments().size(), 1);
  EXPECT_EQ(call.arguments()[0].metaType(), QMetaType::fromType<bool>());
  EXPECT_TRUE(call.arguments()[0].toBool());

  // The same object now refuses. The reported text is the error name, a colon and a space, and
  // then the error message.
  logind.refuse = true;
  result = Request();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result,
            QStringLiteral(
                "org.freedesktop.DBus.Error.AccessDenied: Interactive authentication required."));
  EXPECT_EQ(logind.calls.size(), 2u);
  // Name and path are released so that a later test can register them again on the same named
  // connection.
  service.unregisterService(QStringLiteral("org.freedesktop.login1"));
  service.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
}

// The launcher's own power-off button, answered Yes, reaches logind; a refusal leaves one
// diagnostic line on standard output and the launcher on screen.
TEST_F(PowerOff, TheLaunchersButtonAsksLogind) {
  // connectToBus with the name already in use hands back that existing connection.
  QDBusConnection service = QDBusConnection::connectToBus(QString::fromStdString(bus->address()),
                                                          QStringLiteral("fake-logind"));
  FakeLogind logind;
  logind.refuse = true;
  ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &logind));
  ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.login1")));
  // A Qt timer fires in whichever event loop is running, including a message box's own. So every
  // 10 ms a visible box gets its Yes button clicked.
  QTimer answer;
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible())
        box->button(QMessageBox::Yes)->click();
  });
  answer.start();
  // Standard output into a file for the length of the click.
  const std::string out = tmp->path() + "/stdout";
  // Text buffered before the redirect goes to the real output and not into the file.
  std::fflush(stdout);
  const int saved = ::dup(1);
  // O_TRUNC starts the file empty, and the wait for non-empty content relies on that.
  const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ::dup2(file, 1);
  {
    // The form lives in its own scope, so it is destroyed while fd 1 still goes to the file.
    TForm5 form;
    form.show();
    // Per the test's comment, this is the launcher's power-off button.
    form.findChild<QPushButton*>(QStringLiteral("SpeedButton6"))->click();
    (void)QTest::qWaitFor([&] { return !logind.calls.empty(); }, 20000);
    // The refusal's answer arrives in the event loop.
    (void)QTest::qWaitFor([&] { return !qov::test::ReadFile(out).empty(); }, 20000);
    // A refused power-off keeps the launcher on screen.
    EXPECT_TRUE(form.isVisible());
  }
  ::dup2(saved, 1);
  ::close(saved);
  ::close(file);
  // One Yes click gave exactly one request.
  ASSERT_EQ(logind.calls.size(), 1u);
  EXPECT_EQ(logind.calls[0].member(), QStringLiteral("PowerOff"));
  // Exactly one line: the refusal's error name and message after a fixed prefix.
  EXPECT_EQ(qov::test::ReadFile(out), "Power off refused: org.freedesktop.DBus.Error.AccessDenied: "
                                      "Interactive authentication required.\n");
  service.unregisterService(QStringLiteral("org.freedesktop.login1"));
  service.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
}

// A reader of standard output that went away must not end the launcher.
TEST(DiagnosticLine, AClosedOutputLosesTheLineAndNothingElse) {
  // Closing the read end at once makes any write to fds[1] fail with EPIPE, which by default also
  // raises SIGPIPE.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  // Flushing first means nothing buffered earlier lands in the pipe.
  std::fflush(stdout);
  const int saved = ::dup(1);
  ::dup2(fds[1], 1);
  qov::desktop::WriteDiagnosticLine("Power off refused: x\n");
  ::dup2(saved, 1);
  ::close(saved);
  ::close(fds[1]);
  // An unblocked SIGPIPE with its default action would end the test program outright. This check
  // also catches one left pending under a temporary block.
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

}  // namespace
