// vouchterm as a merchant meets it: the program on an Xvfb screen with openbox managing its
// window, clicked with xdotool. The first click on the web tab starts the browser engine; a
// click on the close area or on another tab made 0.1, 0.3 or 0.5 s after it must still act.
// Without Xvfb, openbox or xdotool the test is skipped (under CI=true it fails), never passed.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using qov::test::ChildProgram;

// Places a person clicks, on the form that stands at the screen's top left corner.
struct Point {
  int x, y;
};
constexpr Point kVoucherTab{128, 51};
constexpr Point kWebTab{657, 50};
constexpr Point kClose{912, 36};
// The page area below the header.
constexpr int kPageTop = 80, kPageWidth = 1024, kPageHeight = 688;

bool OnPath(const char* program) {
  const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// One xdotool click at a point, through the X server's test extension as a pointer would.
bool Click(const std::string& display, Point at) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("DISPLAY", display.c_str(), 1);
    const std::string x = std::to_string(at.x), y = std::to_string(at.y);
    ::execlp("xdotool", "xdotool", "mousemove", x.c_str(), y.c_str(), "click", "1",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The page area as the screen shows it.
QImage PageOnScreen(const qov::test::XClient& x) {
  xcb_get_image_reply_t* r =
      xcb_get_image_reply(x.conn(),
                          xcb_get_image(x.conn(), XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), 0, kPageTop,
                                        kPageWidth, kPageHeight, ~0u),
                          nullptr);
  QImage out;
  if (r != nullptr && xcb_get_image_data_length(r) == kPageWidth * kPageHeight * 4)
    out = QImage(xcb_get_image_data(r), kPageWidth, kPageHeight, QImage::Format_RGB32).copy();
  std::free(r);
  return out;
}

// The share of sampled pixels that differ clearly between two pictures of the page area.
double Difference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 1.0;
  int differing = 0, samples = 0;
  for (int y = 0; y < a.height(); y += 4) {
    for (int x = 0; x < a.width(); x += 4) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      ++samples;
      if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
              std::abs(qBlue(p) - qBlue(q)) >
          48)
        ++differing;
    }
  }
  return static_cast<double>(differing) / samples;
}

// Whether the page area shows anything but one flat colour.
bool ShowsSomething(const QImage& page) {
  if (page.isNull()) return false;
  const QRgb ground = page.pixel(0, page.height() - 1);
  int other = 0, samples = 0;
  for (int y = 0; y < page.height(); y += 4)
    for (int x = 0; x < page.width(); x += 4, ++samples) other += page.pixel(x, y) != ground;
  return other > samples / 200;
}

// Where a picture of a failed case goes, for the reviewer's eyes.
std::string ScreenshotPath(const char* name) {
  return std::string(QOV_BUILD_DIR "/screenshots/") + name;
}

// The share of sampled pixels that are black or nearly so.
double BlackShare(const QImage& page) {
  int black = 0, samples = 0;
  for (int y = 0; y < page.height(); y += 4)
    for (int x = 0; x < page.width(); x += 4, ++samples) {
      const QRgb p = page.pixel(x, y);
      black += qRed(p) + qGreen(p) + qBlue(p) < 48;
    }
  return samples == 0 ? 1.0 : static_cast<double>(black) / samples;
}

class WebTabClicks : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!OnPath("Xvfb") || !OnPath("openbox") || !OnPath("xdotool"))
      QOV_WINDOW_TEST_UNAVAILABLE("Xvfb, openbox and xdotool are needed");
    xvfb = std::make_unique<qov::test::XvfbServer>(GetParam());
    if (!xvfb->ok()) QOV_WINDOW_TEST_UNAVAILABLE("Xvfb did not start: " << xvfb->why());
    x = std::make_unique<qov::test::XClient>(xvfb->display());
    if (!x->ok()) QOV_WINDOW_TEST_UNAVAILABLE("no connection to Xvfb");
    env = {{"DISPLAY", xvfb->display()},
           {"HOME", tmp.path()},
           {"XDG_CONFIG_HOME", tmp.path() + "/config"},
           {"QOV_ROOT", tmp.root()}};
    // The web engine's sandbox cannot run as root (the CI's user): the page needs its setting.
    if (::geteuid() == 0) env.push_back({"QTWEBENGINE_DISABLE_SANDBOX", "1"});
    // Under AddressSanitizer the web engine's own library frees with a sized delete what it
    // allocated through another type; that one check is off for the program, as for the web
    // tab's in-process test.
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
      env.push_back({"ASAN_OPTIONS", std::string(asan) + ":new_delete_type_mismatch=0"});
    wm = std::make_unique<ChildProgram>(std::vector<std::string>{"openbox"}, env);
    if (!x->WaitForWindowManager([&] { return wm->Running(); }, 30000))
      QOV_WINDOW_TEST_UNAVAILABLE("openbox did not start");
    // The voucher page as the form first shows it, the oracle for "the voucher page is on show".
    const std::string shot = tmp.path() + "/voucher.png";
    {
      ChildProgram once({QOV_VOUCHTERM_PROGRAM, "--screenshot", shot}, env);
      for (int i = 0; i < 3000 && once.Running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    voucherPage = QImage(QString::fromStdString(shot))
                      .copy(0, kPageTop, kPageWidth, kPageHeight)
                      .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(voucherPage.isNull()) << "vouchterm --screenshot gave no picture";
  }

  // Starts vouchterm and waits until its voucher page is on the screen.
  std::unique_ptr<ChildProgram> StartVouchterm() {
    auto vt = std::make_unique<ChildProgram>(std::vector<std::string>{QOV_VOUCHTERM_PROGRAM}, env);
    if (!WaitUntil(*vt, [&] { return Difference(PageOnScreen(*x), voucherPage) < 0.02; })) {
      ADD_FAILURE() << "vouchterm's voucher page never showed";
      return nullptr;
    }
    return vt;
  }

  // Polls until done() or 30 s have passed (a bound only: a lost click never comes).
  template <typename F>
  static bool WaitUntil(ChildProgram&, F done) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  // The web tab's click, then the second click after the pause.
  void WebTabThen(Point second, double pauseSeconds) {
    ASSERT_TRUE(Click(xvfb->display(), kWebTab));
    std::this_thread::sleep_for(std::chrono::duration<double>(pauseSeconds));
    ASSERT_TRUE(Click(xvfb->display(), second));
  }

  // One start of the program and its first click on the web tab, grabbing every frame from the
  // click until the engine's page shows: the old page or the tab's own ground may stand in for
  // it, black may not.
  void FirstClickShowsNoBlackFrame() {
    std::unique_ptr<ChildProgram> vt = StartVouchterm();
    ASSERT_NE(vt, nullptr);
    ASSERT_TRUE(Click(xvfb->display(), kWebTab));
    int frames = 0;
    double blackest = 0;
    QImage worst;
    // Grabbed back to back, as fast as the X server hands them out (a bound of 30 s only).
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    bool shown = false;
    while (!shown && Clock::now() < deadline) {
      const QImage page = PageOnScreen(*x);
      ++frames;
      const double black = BlackShare(page);
      if (black > blackest) {
        blackest = black;
        worst = page;
      }
      shown = Difference(page, voucherPage) > 0.05 && ShowsSomething(page) && black < 0.5;
      // A short breath between grabs: grabs back to back hold the X server from the program.
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(shown) << "the web page never showed";
    if (blackest >= 0.5) worst.save(QString::fromStdString(ScreenshotPath("black-frame.png")));
    EXPECT_LT(blackest, 0.5) << "a frame of the page area was " << static_cast<int>(blackest * 100)
                             << "% black (" << frames << " frames grabbed; the worst in "
                             << ScreenshotPath("black-frame.png") << ")";
  }

  qov::test::TempRoot tmp;
  std::unique_ptr<qov::test::XvfbServer> xvfb;
  std::unique_ptr<qov::test::XClient> x;
  std::vector<std::pair<std::string, std::string>> env;
  std::unique_ptr<ChildProgram> wm;
  QImage voucherPage;
};

constexpr double kPauses[] = {0.1, 0.3, 0.5};

TEST_P(WebTabClicks, CloseClickedWhileTheEngineStartsEndsTheProgram) {
  for (double pause : kPauses) {
    SCOPED_TRACE("close clicked " + std::to_string(pause) + " s after the web tab");
    std::unique_ptr<ChildProgram> vt = StartVouchterm();
    ASSERT_NE(vt, nullptr);
    WebTabThen(kClose, pause);
    EXPECT_TRUE(WaitUntil(*vt, [&] { return !vt->Running(); })) << "the close click was lost";
  }
}

TEST_P(WebTabClicks, TabClickedWhileTheEngineStartsShowsItsPage) {
  for (double pause : kPauses) {
    SCOPED_TRACE("voucher tab clicked " + std::to_string(pause) + " s after the web tab");
    std::unique_ptr<ChildProgram> vt = StartVouchterm();
    ASSERT_NE(vt, nullptr);
    WebTabThen(kVoucherTab, pause);
    // The web tab's page shows first (at once, or once the program gets to the click), then
    // the voucher tab's click must bring the voucher page back however long the engine takes.
    // The web page may stand only between the engine's start and the queued voucher click,
    // shorter than a screen grab: a grab that never saw it waits 5 s for the engine instead.
    bool left = false;
    const auto clicked = Clock::now();
    EXPECT_TRUE(WaitUntil(*vt, [&] {
      const bool voucher = Difference(PageOnScreen(*x), voucherPage) < 0.02;
      left = left || !voucher;
      return voucher && (left || Clock::now() - clicked > std::chrono::seconds(5));
    })) << "the voucher tab's click was lost";
    // The web tab, clicked again once the engine runs, shows a page that is not blank.
    ASSERT_TRUE(Click(xvfb->display(), kWebTab));
    QImage web;
    EXPECT_TRUE(WaitUntil(*vt, [&] {
      web = PageOnScreen(*x);
      return Difference(web, voucherPage) > 0.05 && ShowsSomething(web);
    })) << "the web page stayed blank";
  }
}

// The form's window is made again for the engine's drawing: the old window goes and, unless
// something stands in its place, the screen behind it shows until the new one is painted. A
// black frame shows in some starts only, so the first click is made on several starts.
TEST_P(WebTabClicks, TheFirstClickOnTheWebTabNeverShowsABlackPage) {
  for (int start = 1; start <= 4; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    FirstClickShowsNoBlackFrame();
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, WebTabClicks, ::testing::Values("1024x768x24", "1920x1080x24"));

}  // namespace
