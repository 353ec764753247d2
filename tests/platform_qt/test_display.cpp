// Whether a window could be shown, decided from the environment a process starts with: the
// platform list, the plugin folders (real files in a temporary folder), an X server on Xvfb, an
// X display that does not answer, and Wayland's display name.
#include "platform/qt/display.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLibraryInfo>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

const char* const kVariables[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY",
                                  "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_PLUGIN_PATH"};

// Sets the display variables for one case and restores them afterwards.
class Environment {
 public:
  Environment() {
    for (const char* name : kVariables) {
      if (const char* v = std::getenv(name)) saved_[name] = v;
    }
  }
  ~Environment() {
    for (const char* name : kVariables) {
      auto it = saved_.find(name);
      if (it == saved_.end())
        ::unsetenv(name);
      else
        ::setenv(name, it->second.c_str(), 1);
    }
  }
  void Set(const std::map<std::string, std::optional<std::string>>& values) {
    for (const char* name : kVariables) ::unsetenv(name);
    for (const auto& [name, value] : values) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
    }
  }

 private:
  std::map<std::string, std::string> saved_;
};

// A display number nobody serves: no socket file and no abstract socket of that number.
std::string FreeDisplay(int from) {
  for (int n = from; n < from + 200; ++n) {
    struct stat st {};
    const std::string file = "/tmp/.X11-unix/X" + std::to_string(n);
    if (::stat(file.c_str(), &st) != 0) return ":" + std::to_string(n);
  }
  return ":" + std::to_string(from);
}

// Something listening where an X server would, that hangs up on every client at once: wholly,
// or only its reading side (the client's writes then fail with EPIPE while its socket shows
// nothing to read, which a client may take for a socket it can write to).
// afterHangUp runs once each client has been hung up on.
enum class HangUp { Whole, Reading };
class SilentServer {
 public:
  explicit SilentServer(const std::string& display, HangUp how = HangUp::Whole,
                        std::function<void()> afterHangUp = {}) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + display.substr(1);
    // The abstract name, which a client tries first: nothing is left in the file system.
    std::snprintf(addr.sun_path + 1, sizeof addr.sun_path - 1, "%s", name.c_str());
    const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
          ::listen(fd_, 8) == 0;
    if (ok_) {
      thread_ = std::thread([this, how, afterHangUp = std::move(afterHangUp)] {
        for (;;) {
          int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
          if (client < 0 || stop_) {
            if (client >= 0) ::close(client);
            return;
          }
          ++accepted_;
          if (how == HangUp::Reading) {
            ::shutdown(client, SHUT_RD);
            std::lock_guard<std::mutex> lock(mu_);
            held_.push_back(client);
          } else {
            ::close(client);
          }
          if (afterHangUp) afterHangUp();
        }
      });
    }
  }
  ~SilentServer() {
    stop_ = true;
    if (thread_.joinable()) {
      ::shutdown(fd_, SHUT_RDWR);
      thread_.join();
    }
    if (fd_ >= 0) ::close(fd_);
    for (int client : held_) ::close(client);
  }
  bool ok() const { return ok_; }
  int accepted() const { return accepted_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::mutex mu_;
  std::vector<int> held_;  // clients hung up on for reading only (mu_)
  std::thread thread_;
};

bool QtHasPlugin(const char* name) {
  const std::string file = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() +
                           "/platforms/libq" + name + ".so";
  return qov::test::FileExists(file);
}

TEST(Display, PlatformsWithoutADisplayServer) {
  qov::test::TempRoot tmp;
  // Plugins of our own making: only their presence is looked at.
  ASSERT_EQ(::mkdir((tmp.path() + "/plugins").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((tmp.path() + "/plugins/platforms").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((tmp.path() + "/direct").c_str(), 0700), 0);
  qov::test::WriteFile(tmp.path() + "/plugins/platforms/libqfromsearch.so", "", 0644);
  qov::test::WriteFile(tmp.path() + "/direct/libqfromdirect.so", "", 0644);
  qov::test::WriteFile(tmp.path() + "/direct/libqwaylandtest.so", "", 0644);
  const std::string search = "/nonexistent:" + tmp.path() + "/plugins";
  const std::string direct = tmp.path() + "/direct";
  ASSERT_TRUE(QtHasPlugin("offscreen"));
  const std::string noServer = FreeDisplay(470);

  using Values = std::map<std::string, std::optional<std::string>>;
  struct Case {
    const char* what;
    Values env;
    bool usable;
  };
  const Case cases[] = {
      {"offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, true},
      {"offscreen with options", {{"QT_QPA_PLATFORM", "offscreen:fontengine=freetype"}}, true},
      {"a platform without a plugin", {{"QT_QPA_PLATFORM", "nosuchplatform"}}, false},
      {"the first usable of a list", {{"QT_QPA_PLATFORM", "nosuchplatform;offscreen"}}, true},
      {"xcb without its server, then offscreen",
       {{"QT_QPA_PLATFORM", "xcb;offscreen"}, {"DISPLAY", noServer}},
       true},
      {"an empty list", {{"QT_QPA_PLATFORM", ";"}}, false},
      {"xcb without DISPLAY", {{"QT_QPA_PLATFORM", "xcb"}}, false},
      {"xcb with an empty DISPLAY", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ""}}, false},
      {"xcb with nobody at DISPLAY", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", noServer}}, false},
      {"the default platform without DISPLAY", {}, false},
      {"an empty choice is the default", {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", noServer}}, false},
      {"a plugin in QT_PLUGIN_PATH",
       {{"QT_QPA_PLATFORM", "fromsearch"}, {"QT_PLUGIN_PATH", search}},
       true},
      {"that plugin without the path", {{"QT_QPA_PLATFORM", "fromsearch"}}, false},
      {"a plugin in QT_QPA_PLATFORM_PLUGIN_PATH",
       {{"QT_QPA_PLATFORM", "fromdirect"}, {"QT_QPA_PLATFORM_PLUGIN_PATH", direct}},
       true},
      {"wayland without WAYLAND_DISPLAY",
       {{"QT_QPA_PLATFORM", "waylandtest"}, {"QT_QPA_PLATFORM_PLUGIN_PATH", direct}},
       false},
      {"wayland with WAYLAND_DISPLAY",
       {{"QT_QPA_PLATFORM", "waylandtest"},
        {"QT_QPA_PLATFORM_PLUGIN_PATH", direct},
        {"WAYLAND_DISPLAY", "wayland-0"}},
       true},
      {"WAYLAND_DISPLAY alone does not make a plugin",
       {{"QT_QPA_PLATFORM", "waylandnone"}, {"WAYLAND_DISPLAY", "wayland-0"}},
       false},
  };
  for (const Case& c : cases) {
    Environment env;
    env.Set(c.env);
    EXPECT_EQ(qov::platform::QtDisplayUsable(), c.usable) << c.what;
  }
}

TEST(Display, AnXServerMustAnswer) {
  if (!QtHasPlugin("xcb")) QOV_WINDOW_TEST_UNAVAILABLE("Qt has no xcb plugin here");
  qov::test::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.ok()) << xvfb.why();
  const std::string silent = FreeDisplay(530);
  SilentServer hangsUp(silent);
  ASSERT_TRUE(hangsUp.ok());
  struct Case {
    const char* what;
    const char* platform;  // nullptr: the default
    std::string display;
    bool usable;
  };
  const Case cases[] = {
      {"xcb on Xvfb", "xcb", xvfb.display(), true},
      {"the default platform on Xvfb", nullptr, xvfb.display(), true},
      {"a server that hangs up", "xcb", silent, false},
      {"then offscreen", "xcb;offscreen", silent, true},
  };
  for (const Case& c : cases) {
    Environment env;
    if (c.platform != nullptr)
      env.Set({{"QT_QPA_PLATFORM", c.platform}, {"DISPLAY", c.display}});
    else
      env.Set({{"DISPLAY", c.display}});
    EXPECT_EQ(qov::platform::QtDisplayUsable(), c.usable) << c.what;
  }
  // The probe did reach the server that hung up: a socket alone is not taken for a display.
  EXPECT_GE(hangsUp.accepted(), 2);
}

// A server that stops reading before the client has written its connection setup: the
// client's write fails with EPIPE, and the probe answers "not usable" rather than ending the
// program with SIGPIPE. The client reads its authority file between connecting and writing;
// that file is a FIFO here, which the server opens only once it has stopped reading, so the
// order is the same on every run. The probe runs in a child process, whose end the test sees.
TEST(Display, AServerThatStopsReadingEndsNoProgram) {
  if (!QtHasPlugin("xcb")) GTEST_SKIP() << "Qt has no xcb plugin here";
  qov::test::TempRoot tmp;
  const std::string authority = tmp.path() + "/authority";
  ASSERT_EQ(::mkfifo(authority.c_str(), 0600), 0);
  const std::string display = FreeDisplay(590);
  SilentServer hangsUp(display, HangUp::Reading, [&authority] {
    // Opened for writing and closed: the client waiting to read it finds an empty file.
    int fd = -1;
    qov::test::WaitUntil(
        [&] {
          fd = ::open(authority.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          return fd >= 0 || errno != ENXIO;  // ENXIO: no reader yet
        },
        10000);
    if (fd >= 0) ::close(fd);
  });
  ASSERT_TRUE(hangsUp.ok());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::setenv("XAUTHORITY", authority.c_str(), 1);
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::_exit(qov::platform::QtDisplayUsable() ? 1 : 0);
  }
  int status = 0;
  const bool ended =
      qov::test::WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20000);
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "the probe had not answered after 20 s";
  }
  ASSERT_FALSE(WIFSIGNALED(status))
      << "the probe ended the program with signal " << WTERMSIG(status) << " ("
      << ::strsignal(WTERMSIG(status)) << ")";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a server that stopped reading was taken for a display";
  EXPECT_EQ(hangsUp.accepted(), 1);
}

}  // namespace
