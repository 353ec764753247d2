// The message boxes of the terminal and of the launcher, shown over their full-screen forms on
// an Xvfb server with openbox running: the manager offers no way to iconify a box (which would
// leave the undecorated form with nothing to bring the box back by), and the box stays above
// its form when the form is raised and activated. The forms run in this process on xcb.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/uDesktop.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/desktop/XcbApplication.h"
#include "vouchterm/uFavora.h"

namespace qov::test {
namespace {

class ProgramMessageBox : public ::testing::Test {
 public:
  static void SetUpTestSuite() { XcbApplication::Start(); }
  static void TearDownTestSuite() { XcbApplication::Stop(); }

 protected:
  void SetUp() override {
    ASSERT_TRUE(XcbApplication::Running()) << "no X server: " << XcbApplication::Server().why();
    x_ = std::make_unique<XClient>(XcbApplication::Server().display());
    ASSERT_TRUE(x_->ok());
    wm_ = std::make_unique<ChildProgram>(std::vector<std::string>{"openbox"},
                                         std::vector<std::pair<std::string, std::string>>{
                                             {"DISPLAY", XcbApplication::Server().display()}});
    ASSERT_TRUE(x_->WaitForWindowManager([&] { return wm_->Running(); }, 20000))
        << "openbox did not start or take windows (is it installed?)";
  }
  void TearDown() override {
    wm_.reset();
    x_.reset();
  }

  // Position of w in the manager's stacking list, bottom first; -1 when not listed.
  int StackingPlace(xcb_window_t w) const {
    const std::vector<uint32_t> list = x_->Cardinals(x_->root(), "_NET_CLIENT_LIST_STACKING");
    const auto at = std::find(list.begin(), list.end(), w);
    return at == list.end() ? -1 : static_cast<int>(at - list.begin());
  }

  // Shows form, then runs showBox (which blocks in the box's own loop) and checks the box while
  // it is up; the box is closed through the manager at the end.
  void CheckBoxOf(QWidget& form, const std::function<void()>& showBox) {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const auto formWindow = static_cast<xcb_window_t>(form.winId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return StackingPlace(formWindow) >= 0; }, 20000))
        << "the manager did not take the form";
    bool checked = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr) << "no message box came up";
      const auto w = static_cast<xcb_window_t>(box->winId());
      // The manager has taken the box once it names what may be done with it.
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            return !x_->Cardinals(w, "_NET_WM_ALLOWED_ACTIONS").empty() && StackingPlace(w) >= 0;
          },
          20000))
          << "the manager did not take the box";
      EXPECT_FALSE(x_->HasAtom(w, "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_MINIMIZE"));
      EXPECT_TRUE(x_->HasAtom(w, "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_CLOSE"));
      EXPECT_EQ(x_->Cardinals(w, "WM_TRANSIENT_FOR"), std::vector<uint32_t>{formWindow});
      EXPECT_GT(StackingPlace(w), StackingPlace(formWindow));
      // The form raised and activated, as a click on it or a pager would; a window of the
      // test's own mapped after that is taken once the manager has handled both requests.
      x_->AskManager(formWindow, "_NET_RESTACK_WINDOW", {2, 0, 0});  // Above
      x_->AskManager(formWindow, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
      const xcb_window_t probe = x_->MakeWindow({"probe", "probe"}, false);
      EXPECT_TRUE(QTest::qWaitFor([&] { return !x_->Cardinals(probe, "WM_STATE").empty(); }, 20000))
          << "the manager did not take the probe window";
      EXPECT_GT(StackingPlace(w), StackingPlace(formWindow)) << "the form came up over its box";
      xcb_destroy_window(x_->conn(), probe);
      x_->Flush();
      checked = true;
      x_->AskManager(w, "_NET_CLOSE_WINDOW", {0, 2});
      if (!QTest::qWaitFor([&] { return !box->isVisible(); }, 10000)) box->reject();
    });
    showBox();
    EXPECT_TRUE(checked);
    form.hide();
  }

  std::unique_ptr<XClient> x_;
  std::unique_ptr<ChildProgram> wm_;
};

TEST_F(ProgramMessageBox, TheTerminalsBoxOffersOnlyCloseAndStaysAboveItsForm) {
  TfmMain form;
  CheckBoxOf(form, [&] { form.ShowMessage("message"); });
}

TEST_F(ProgramMessageBox, TheLaunchersBoxOffersOnlyCloseAndStaysAboveItsForm) {
  TForm5 form;
  form.FPowerOff = [] { ADD_FAILURE() << "the power-off question was answered yes"; };
  CheckBoxOf(form, [&] { form.SpeedButton6Click(); });  // the power-off question
}

}  // namespace
}  // namespace qov::test
