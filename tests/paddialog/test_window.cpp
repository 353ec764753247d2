// The pad dialog's window on an X server (Xvfb): what it asks of a real window manager
// (openbox), and that it comes back at once when it is iconified all the same, whether by
// the manager on a request or by a manager that iconifies it on its own (played here by the
// test). The program's application object runs on xcb against that server.
#include <QApplication>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/desktop/DesktopTestSupport.h"
#include "tests/desktop/XcbApplication.h"
#include "tests/paddialog/DialogFixture.h"

namespace qov::test {
namespace {

class PadWindow : public DialogTest {
 public:
  static void SetUpTestSuite() { XcbApplication::Start(); }
  static void TearDownTestSuite() { XcbApplication::Stop(); }

 protected:
  void SetUp() override {
    if (!XcbApplication::Running())
      QOV_WINDOW_TEST_UNAVAILABLE("no X server: " << XcbApplication::Server().why());
    x_ = std::make_unique<XClient>(XcbApplication::Server().display());
    ASSERT_TRUE(x_->ok());
    sim_.Always(0xA0, PadAck());
  }

  // False when openbox is not there to start, or does not take windows within 20 s.
  bool StartWindowManager() {
    wm_ = std::make_unique<ChildProgram>(std::vector<std::string>{"openbox"},
                                         std::vector<std::pair<std::string, std::string>>{
                                             {"DISPLAY", XcbApplication::Server().display()}});
    return x_->WaitForWindowManager([&] { return wm_->Running(); }, 20000);
  }

  std::vector<uint32_t> Cardinals(xcb_window_t w, const char* name) const {
    return x_->Cardinals(w, name);
  }
  // Shown again: mapped, not minimised for Qt, and (where a manager keeps it) not iconic.
  bool ShownAgain(CSignPadDialog& d, xcb_window_t w, bool managed = true) {
    return QTest::qWaitFor(
        [&] {
          const std::vector<uint32_t> state = Cardinals(w, "WM_STATE");
          return x_->Viewable(w) && (!managed || state.empty() || state[0] != 3) &&
                 !d.isMinimized() && d.isVisible();
        },
        10000);
  }

  std::unique_ptr<XClient> x_;
  std::unique_ptr<ChildProgram> wm_;  // openbox on the server, its output dropped
};

TEST_F(PadWindow, OffersOnlyCloseStaysAboveAndComesBackWhenIconified) {
  if (!StartWindowManager())
    QOV_WINDOW_TEST_UNAVAILABLE("openbox did not start (is it installed?)");
  auto d = Make(3);
  Run(*d, [&] {
    ASSERT_TRUE(WaitFor(0xA3));
    const auto w = static_cast<xcb_window_t>(d->winId());
    // The manager has taken the window once it names what may be done with it (a bound only:
    // a manager on a loaded machine may take some seconds).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !Cardinals(w, "_NET_WM_ALLOWED_ACTIONS").empty() && x_->Viewable(w); },
        20000));
    for (const char* action : {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                               "_NET_WM_ACTION_MAXIMIZE_VERT"})
      EXPECT_FALSE(x_->HasAtom(w, "_NET_WM_ALLOWED_ACTIONS", action)) << action;
    EXPECT_TRUE(x_->HasAtom(w, "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_CLOSE"));
    EXPECT_TRUE(x_->HasAtom(w, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"));
    // _MOTIF_WM_HINTS: flags, functions, decorations. No "all", no minimise, no maximise.
    const std::vector<uint32_t> motif = Cardinals(w, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 3u);
    ASSERT_TRUE(motif[0] & 1u) << "no functions given";
    ASSERT_TRUE(motif[0] & 2u) << "no decorations given";
    EXPECT_EQ(motif[1] & (0x01u | 0x08u | 0x10u), 0u) << std::hex << motif[1];
    EXPECT_NE(motif[1] & 0x20u, 0u);  // close
    EXPECT_EQ(motif[2] & (0x01u | 0x20u | 0x40u), 0u) << std::hex << motif[2];
    // Iconify requests: the window is on the screen again shortly after each.
    struct Request {
      const char* type;
      std::vector<uint32_t> data;
    };
    const Request requests[] = {
        {"WM_CHANGE_STATE", {3}},  // IconicState
        {"_NET_WM_STATE", {1, x_->Atom("_NET_WM_STATE_HIDDEN"), 0, 1}},
    };
    for (const Request& r : requests) {
      SCOPED_TRACE(r.type);
      x_->AskManager(w, r.type, r.data);
      QTest::qWait(300);
      EXPECT_TRUE(ShownAgain(*d, w));
    }
    // The window's close through the manager is the dialog's cancel.
    x_->AskManager(w, "_NET_CLOSE_WINDOW", {0, 1});
  });
  EXPECT_EQ(d->m_nResult, -4);
}

// A manager that iconifies the window on its own, played by the test: it unmaps the window and
// marks it iconic and hidden, as a manager does.
TEST_F(PadWindow, ComesBackWhenAManagerIconifiesItAnyway) {
  auto d = Make(3);
  Run(*d, [&] {
    ASSERT_TRUE(WaitFor(0xA3));
    const auto w = static_cast<xcb_window_t>(d->winId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return x_->Viewable(w); }, 20000));
    const uint32_t iconic[] = {3, 0};
    xcb_change_property(x_->conn(), XCB_PROP_MODE_REPLACE, w, x_->Atom("WM_STATE"),
                        x_->Atom("WM_STATE"), 32, 2, iconic);
    const xcb_atom_t hidden = x_->Atom("_NET_WM_STATE_HIDDEN");
    xcb_change_property(x_->conn(), XCB_PROP_MODE_REPLACE, w, x_->Atom("_NET_WM_STATE"),
                        XCB_ATOM_ATOM, 32, 1, &hidden);
    xcb_unmap_window(x_->conn(), w);
    x_->Flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !x_->Viewable(w); }, 2000));
    EXPECT_TRUE(ShownAgain(*d, w, false));
    QTest::mouseClick(d->m_btnCancel, Qt::LeftButton);
  });
  EXPECT_EQ(d->m_nResult, -4);
}

}  // namespace
}  // namespace qov::test
