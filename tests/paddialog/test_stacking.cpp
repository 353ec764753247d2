// The pad dialog as a customer meets it on a shop's desktop: a cashier program's full-screen,
// undecorated window at 0,0, and another program that loaded QOVDLL.so waiting in a pad call
// whose pad stays silent. A second and a half after the dialog (or its re-sign box) showed, one
// ordinary action of the desktop; afterwards the window that waits for an answer is on top of
// the manager's stacking list (above the full-screen window), on the current desktop, mapped,
// neither iconic, hidden nor rolled up. Each action under each window manager of the table.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/desktop/DesktopTestSupport.h"
#include "tests/paddialog/PadDialogSupport.h"

namespace qov::test {
namespace {

using Clock = std::chrono::steady_clock;

struct Manager {
  const char* name;
};
const Manager kManagers[] = {{"openbox"}, {"icewm"}};

// What the customer or the cashier does, as xdotool does it.
enum class Action { ClickCashier, LowerKey, ShowDesktopKey, NextDesktopKey, WheelOnTitle };
const Action kActions[] = {Action::ClickCashier, Action::LowerKey, Action::ShowDesktopKey,
                           Action::NextDesktopKey, Action::WheelOnTitle};
const char* ActionName(Action a) {
  switch (a) {
    case Action::ClickCashier: return "ClickOnCashierWindow";
    case Action::LowerKey: return "AltEscape";
    case Action::ShowDesktopKey: return "SuperD";
    case Action::NextDesktopKey: return "CtrlAltRight";
    case Action::WheelOnTitle: return "WheelOnTitleBar";
  }
  return "?";
}

// The window that waits: the PIN dialog itself, or the re-sign box over a signature dialog.
enum class Waiting { PinDialog, ResignBox };

// The cashier program's window: full screen and undecorated, or an ordinary window (which
// takes no layer above the dialog's, so what the manager does to the dialog itself shows).
enum class Cashier { FullScreen, Plain };

template <typename Condition>
bool Until(Condition condition, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool OnPath(const char* program) {
  const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Shown in the names of the cases as CTest lists them.
void PrintTo(const Manager& m, std::ostream* os) { *os << m.name; }
void PrintTo(Action a, std::ostream* os) { *os << ActionName(a); }
void PrintTo(Waiting w, std::ostream* os) {
  *os << (w == Waiting::ResignBox ? "re-sign box" : "PIN dialog");
}
void PrintTo(Cashier c, std::ostream* os) {
  *os << (c == Cashier::FullScreen ? "full-screen cashier" : "plain cashier");
}

using Param = std::tuple<Manager, Action, Waiting, Cashier>;

class PadStacking : public PadRootTest, public ::testing::WithParamInterface<Param> {
 protected:
  void SetUp() override {
    const Manager manager = std::get<0>(GetParam());
    for (const char* program : {"Xvfb", "xdotool", manager.name})
      if (!OnPath(program)) QOV_WINDOW_TEST_UNAVAILABLE(program << " is not installed");
    xvfb_ = std::make_unique<XvfbServer>("1024x768x24");
    if (!xvfb_->ok()) QOV_WINDOW_TEST_UNAVAILABLE("no X server: " << xvfb_->why());
    x_ = std::make_unique<XClient>(xvfb_->display());
    ASSERT_TRUE(x_->ok());
    events_ = std::make_unique<XClient>(xvfb_->display());
    ASSERT_TRUE(events_->ok());
    env_ = {{"DISPLAY", xvfb_->display()},
            {"HOME", root_.home()},
            {"XDG_CONFIG_HOME", root_.home() + "/config"}};
    wm_ = std::make_unique<ChildProgram>(std::vector<std::string>{manager.name}, env_);
    if (!x_->WaitForWindowManager([&] { return wm_->Running(); }, 30000))
      QOV_WINDOW_TEST_UNAVAILABLE(manager.name << " did not take windows");
    MakeCashierWindow();
  }

  // The cashier program's window: 1024 x 768 at 0,0, no decorations, full screen; or a plain
  // 800 x 600 one.
  void MakeCashierWindow() {
    const bool full = std::get<3>(GetParam()) == Cashier::FullScreen;
    xcb_connection_t* c = x_->conn();
    cashier_ = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, cashier_, x_->root(), 0, 0, full ? 1024 : 800,
                      full ? 768 : 600, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0,
                      nullptr);
    if (full) {
      const uint32_t motif[5] = {2, 0, 0, 0, 0};  // decorations given: none
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, cashier_, x_->Atom("_MOTIF_WM_HINTS"),
                          x_->Atom("_MOTIF_WM_HINTS"), 32, 5, motif);
      const xcb_atom_t fullscreen = x_->Atom("_NET_WM_STATE_FULLSCREEN");
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, cashier_, x_->Atom("_NET_WM_STATE"),
                          XCB_ATOM_ATOM, 32, 1, &fullscreen);
    }
    const char name[] = "cashier";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, cashier_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof name - 1, name);
    xcb_map_window(c, cashier_);
    x_->Flush();
  }

  void StartCall(Waiting waiting) {
    sim_ = std::make_unique<qov::tools::PadSim>(kSimPort);
    sim_->Always(0xA0, PadAck());  // the PIN request gets no answer: the dialog waits
    // Too few points for a signature: the re-sign box, which stops the dialog's time-out.
    if (waiting == Waiting::ResignBox) sim_->Answer(0xA1, PadAck() + Points(10));
    caller_ = std::make_unique<ChildProgram>(
        std::vector<std::string>{QOV_WINDOW_CALLER, QOV_DLL_PATH, std::to_string(kSimPort),
                                 waiting == Waiting::ResignBox ? "sign" : "pin", "120"},
        env_);
  }

  std::string Utf8Property(xcb_window_t w, const char* name) const {
    std::string out;
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        x_->conn(),
        xcb_get_property(x_->conn(), 0, w, x_->Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
        nullptr);
    if (r != nullptr && r->format == 8)
      out.assign(static_cast<const char*>(xcb_get_property_value(r)),
                 static_cast<size_t>(xcb_get_property_value_length(r)));
    std::free(r);
    return out;
  }
  // The managed window of that title, or 0.
  xcb_window_t Managed(const char* title) const {
    for (uint32_t w : x_->Cardinals(x_->root(), "_NET_CLIENT_LIST"))
      if (Utf8Property(w, "_NET_WM_NAME") == title) return w;
    return 0;
  }
  bool HasState(xcb_window_t w, const char* state) const {
    const std::vector<uint32_t> states = x_->Cardinals(w, "_NET_WM_STATE");
    return std::find(states.begin(), states.end(), x_->Atom(state)) != states.end();
  }

  // Empty when the waiting window is where the customer sees it; else what is wrong.
  std::string Lost() const {
    std::ostringstream why;
    const std::vector<uint32_t> stack = x_->Cardinals(x_->root(), "_NET_CLIENT_LIST_STACKING");
    auto at = [&](xcb_window_t w) {
      return std::find(stack.begin(), stack.end(), w) - stack.begin();
    };
    if (stack.empty() || stack.back() != top_) why << "not last in the stacking list; ";
    if (at(cashier_) > at(top_)) why << "below the cashier window; ";
    if (below_ != 0 && at(below_) > at(top_)) why << "below the dialog; ";
    for (xcb_window_t w : {top_, below_}) {
      if (w == 0) continue;
      if (!x_->Viewable(w)) why << std::hex << w << std::dec << " not viewable; ";
      const std::vector<uint32_t> wmState = x_->Cardinals(w, "WM_STATE");
      if (wmState.empty() || wmState[0] != 1) why << "WM_STATE not normal; ";
      for (const char* state : {"_NET_WM_STATE_SHADED", "_NET_WM_STATE_HIDDEN"})
        if (HasState(w, state)) why << state << "; ";
      const std::vector<uint32_t> desktop = x_->Cardinals(w, "_NET_WM_DESKTOP");
      const std::vector<uint32_t> current = x_->Cardinals(x_->root(), "_NET_CURRENT_DESKTOP");
      if (desktop.empty() ||
          (desktop[0] != 0xFFFFFFFFu && (current.empty() || desktop[0] != current[0])))
        why << "not on the current desktop; ";
    }
    return why.str();
  }
  bool WaitNotLost(int timeoutMs, std::string* why) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      *why = Lost();
      if (why->empty() || Clock::now() > deadline) return why->empty();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Watches the root's and the waiting window's properties from a connection of its own.
  void Watch() {
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(events_->conn(), events_->root(), XCB_CW_EVENT_MASK, &mask);
    for (xcb_window_t w : {top_, below_})
      if (w != 0) xcb_change_window_attributes(events_->conn(), w, XCB_CW_EVENT_MASK, &mask);
    events_->Flush();
    while (xcb_generic_event_t* ev = xcb_poll_for_event(events_->conn())) std::free(ev);
  }
  // Waits until the manager has done something about the action: the stacking, the desktop or
  // the showing of the desktop changed, or the waiting window's state or mapping did. False
  // when nothing changed within timeoutMs (the manager may have no binding for the action).
  bool WaitForEffect(int timeoutMs) {
    const xcb_atom_t watched[] = {events_->Atom("_NET_CLIENT_LIST_STACKING"),
                                  events_->Atom("_NET_CURRENT_DESKTOP"),
                                  events_->Atom("_NET_SHOWING_DESKTOP"),
                                  events_->Atom("_NET_WM_STATE"),
                                  events_->Atom("WM_STATE"),
                                  events_->Atom("_NET_WM_DESKTOP")};
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      while (xcb_generic_event_t* ev = xcb_poll_for_event(events_->conn())) {
        const int type = ev->response_type & 0x7F;
        bool effect = type == XCB_UNMAP_NOTIFY;
        if (type == XCB_PROPERTY_NOTIFY) {
          const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(ev);
          effect = std::find(std::begin(watched), std::end(watched), p->atom) != std::end(watched);
        }
        std::free(ev);
        if (effect) return true;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{xcb_get_file_descriptor(events_->conn()), POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left));
    }
  }

  // Waits until the manager and the program have done reacting: no watched change for quietMs
  // (timeoutMs at most). False when changes went on until the deadline.
  bool WaitForQuiet(int quietMs, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline)
      if (!WaitForEffect(quietMs)) return true;
    return false;
  }

  // The middle of the title bar of w, in root coordinates.
  void TitleBarPoint(xcb_window_t w, int* x, int* y) const {
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        x_->conn(), xcb_translate_coordinates(x_->conn(), w, x_->root(), 0, 0), nullptr);
    xcb_get_geometry_reply_t* g =
        xcb_get_geometry_reply(x_->conn(), xcb_get_geometry(x_->conn(), w), nullptr);
    const std::vector<uint32_t> extents = x_->Cardinals(w, "_NET_FRAME_EXTENTS");
    const int top = extents.size() == 4 ? static_cast<int>(extents[2]) : 20;
    *x = (at != nullptr ? at->dst_x : 0) + (g != nullptr ? g->width / 3 : 50);
    *y = (at != nullptr ? at->dst_y : 0) - (top + 1) / 2;
    std::free(at);
    std::free(g);
  }

  void Do(Action action) {
    std::vector<std::string> argv = {"xdotool"};
    switch (action) {
      case Action::ClickCashier:
        argv.insert(argv.end(), {"mousemove", "30", "740", "click", "1"});
        break;
      case Action::LowerKey: argv.insert(argv.end(), {"key", "alt+Escape"}); break;
      case Action::ShowDesktopKey: argv.insert(argv.end(), {"key", "super+d"}); break;
      case Action::NextDesktopKey: argv.insert(argv.end(), {"key", "ctrl+alt+Right"}); break;
      case Action::WheelOnTitle: {
        int px = 0, py = 0;
        TitleBarPoint(top_, &px, &py);
        argv.insert(argv.end(),
                    {"mousemove", std::to_string(px), std::to_string(py), "click", "4"});
        break;
      }
    }
    ChildProgram tool(argv, env_);
    for (int i = 0; i < 1000 && tool.Running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  std::unique_ptr<XvfbServer> xvfb_;
  std::unique_ptr<XClient> x_, events_;
  std::vector<std::pair<std::string, std::string>> env_;
  std::unique_ptr<ChildProgram> wm_;
  std::unique_ptr<qov::tools::PadSim> sim_;
  std::unique_ptr<ChildProgram> caller_;
  xcb_window_t cashier_ = 0;
  xcb_window_t top_ = 0;    // the window that waits for the customer
  xcb_window_t below_ = 0;  // the dialog under its box
};

TEST_P(PadStacking, TheWaitingWindowStaysInSight) {
  const auto [manager, action, waiting, cashier] = GetParam();
  ASSERT_TRUE(Until([&] { return !x_->Cardinals(cashier_, "WM_STATE").empty(); }, 20000))
      << "the manager did not take the cashier window";
  StartCall(waiting);
  const char* title = waiting == Waiting::ResignBox ? "QOVDLL" : "PIN";
  // Shown: a bound only, the library's start on a loaded machine takes some seconds.
  ASSERT_TRUE(Until(
      [&] {
        top_ = Managed(title);
        return top_ != 0 && x_->Viewable(top_) && caller_->Running();
      },
      30000))
      << title << " was never shown";
  if (waiting == Waiting::ResignBox) below_ = Managed("PIN");
  std::string why;
  ASSERT_TRUE(WaitNotLost(5000, &why)) << "out of sight as it showed: " << why;
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the customer reads it
  Watch();
  Do(action);
  const bool acted = WaitForEffect(3000);
  const std::string what = std::string(ActionName(action)) + " under " + manager.name +
                           (acted ? "" : " (no change seen)");
  // Back within half a second of the manager's first change, and still there once all is quiet
  // (a manager may take an action in steps: openbox lowers, then lets the focus go).
  EXPECT_TRUE(WaitNotLost(500, &why)) << what << ": " << why;
  EXPECT_TRUE(WaitForQuiet(300, 5000)) << what << ": the stacking never settled";
  why = Lost();
  EXPECT_EQ(why, "") << what << ", once settled";
  EXPECT_TRUE(caller_->Running()) << "the call ended";
}

std::string CaseName(const ::testing::TestParamInfo<Param>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + ActionName(std::get<1>(info.param)) +
         (std::get<2>(info.param) == Waiting::ResignBox ? "_ResignBox" : "_PinDialog") +
         (std::get<3>(info.param) == Cashier::Plain ? "_OverPlainWindow" : "");
}

INSTANTIATE_TEST_SUITE_P(
    ActionsAndManagers, PadStacking,
    ::testing::Combine(::testing::ValuesIn(kManagers), ::testing::ValuesIn(kActions),
                       ::testing::Values(Waiting::PinDialog, Waiting::ResignBox),
                       ::testing::Values(Cashier::FullScreen)),
    CaseName);
// Over an ordinary window, the actions that change the waiting window itself.
INSTANTIATE_TEST_SUITE_P(
    OverPlainWindow, PadStacking,
    ::testing::Combine(::testing::ValuesIn(kManagers),
                       ::testing::Values(Action::ShowDesktopKey, Action::WheelOnTitle),
                       ::testing::Values(Waiting::PinDialog, Waiting::ResignBox),
                       ::testing::Values(Cashier::Plain)),
    CaseName);

}  // namespace
}  // namespace qov::test
