// Other programs' windows by title, brought to the front and asked to close, on an Xvfb server
// with small windows of known titles; the window manager's part is played by the test where
// a case needs one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/qt/x11windows.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace qov::platform;
using qov::test::Cp949;
using qov::test::XClient;

class X11Windows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new qov::test::XvfbServer(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    if (!server->ok()) QOV_WINDOW_TEST_UNAVAILABLE("no X server: " << server->why());
    // A fresh client per test; its windows go when it disconnects.
    client = std::make_unique<XClient>(server->display());
    ASSERT_TRUE(client->ok());
    ::setenv("DISPLAY", server->display().c_str(), 1);
  }
  void TearDown() override {
    if (client != nullptr) ForgetWindowManager();
    client.reset();
    ::unsetenv("DISPLAY");
  }
  void ForgetWindowManager() {
    for (const char* p : {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_CLIENT_LIST"})
      xcb_delete_property(client->conn(), client->root(), client->Atom(p));
    client->Flush();
  }

  static qov::test::XvfbServer* server;
  std::unique_ptr<XClient> client;
};
qov::test::XvfbServer* X11Windows::server = nullptr;

TEST_F(X11Windows, FindsTheExactTitleAfterConversionFromCp949) {
  const xcb_window_t pos = client->MakeWindow({"▒PLUMVALE-X▒", ""}, false);
  const xcb_window_t radio = client->MakeWindow({"", "WAVEHOUSE"}, false);  // WM_NAME only
  const xcb_window_t times = client->MakeWindow({"", "2\xD7"
                                                     "3"},
                                                false);  // Latin-1 WM_NAME
  client->MakeWindow({"PLUMVALE-X", ""}, false);
  struct Case {
    std::string titleCp949;
    xcb_window_t expected;
  } cases[] = {
      {Cp949("▒PLUMVALE-X▒"), pos},
      {"WAVEHOUSE", radio},
      {Cp949("2×3"), times},
      {"wavehouse", 0},
      {"WAVEHOUSE ", 0},
      {Cp949("▒PLUMVALE-X"), 0},
      {"", 0},
      // Bytes that are no CP949 text name no window, even one whose title is U+FFFD.
      {"\xA2", 0},
  };
  client->MakeWindow({"\xEF\xBF\xBD", ""}, false);
  for (const Case& c : cases)
    EXPECT_EQ(FindTopLevelWindow(c.titleCp949), c.expected) << c.titleCp949;
}

TEST_F(X11Windows, TheTopmostOfTwoWindowsWithTheTitle) {
  client->MakeWindow({"WAVEHOUSE", ""}, false);
  const xcb_window_t upper = client->MakeWindow({"WAVEHOUSE", ""}, false);
  EXPECT_EQ(FindTopLevelWindow("WAVEHOUSE"), upper);
}

TEST_F(X11Windows, UsesTheWindowManagersClientListWhenThereIsOne) {
  // A client inside a frame, as a reparenting window manager keeps it; a root child with the
  // title that the manager does not list is not a client.
  const xcb_window_t frame = client->MakeWindow({"", ""}, false);
  const xcb_window_t inner = client->MakeWindow({"WAVEHOUSE", ""}, false, 0, 0, frame);
  client->MakeWindow({"▒PLUMVALE-X▒", ""}, false);
  client->PretendWindowManager({"_NET_ACTIVE_WINDOW"}, {inner});
  EXPECT_EQ(FindTopLevelWindow("WAVEHOUSE"), inner);
  EXPECT_EQ(FindTopLevelWindow(Cp949("▒PLUMVALE-X▒")), 0u);
}

TEST_F(X11Windows, BringsToTheFrontWithoutAWindowManager) {
  const xcb_window_t pos = client->MakeWindow({"▒PLUMVALE-X▒", ""}, false, 10, 10);
  const xcb_window_t other = client->MakeWindow({"other", ""}, false, 50, 50);
  ASSERT_EQ(client->Stacking().back(), other);
  ASSERT_TRUE(BringWindowToFront(pos));
  EXPECT_EQ(client->Stacking().back(), pos);
  EXPECT_EQ(client->Focus(), pos);
}

TEST_F(X11Windows, AsksTheWindowManagerToActivate) {
  const xcb_window_t pos = client->MakeWindow({"▒PLUMVALE-X▒", ""}, false);
  client->PretendWindowManager({"_NET_ACTIVE_WINDOW", "_NET_CLOSE_WINDOW"}, {pos});
  ASSERT_TRUE(BringWindowToFront(pos));
  xcb_client_message_event_t m{};
  ASSERT_TRUE(client->NextClientMessage(&m));
  EXPECT_EQ(m.type, client->Atom("_NET_ACTIVE_WINDOW"));
  EXPECT_EQ(m.window, pos);
  EXPECT_EQ(m.format, 32);
  EXPECT_EQ(m.data.data32[0], 2u);  // on the user's behalf
}

TEST_F(X11Windows, AsksTheProgramToCloseItsWindow) {
  const xcb_window_t radio = client->MakeWindow({"WAVEHOUSE", ""}, true);
  ASSERT_TRUE(AskWindowToClose(radio));
  xcb_client_message_event_t m{};
  ASSERT_TRUE(client->NextClientMessage(&m));
  EXPECT_EQ(m.window, radio);
  EXPECT_EQ(m.type, client->Atom("WM_PROTOCOLS"));
  EXPECT_EQ(m.data.data32[0], client->Atom("WM_DELETE_WINDOW"));
  // The window is only asked: it is still there.
  EXPECT_EQ(FindTopLevelWindow("WAVEHOUSE"), radio);
}

TEST_F(X11Windows, CloseWithoutTheProtocolGoesThroughTheWindowManagerOrNowhere) {
  const xcb_window_t radio = client->MakeWindow({"WAVEHOUSE", ""}, false);
  EXPECT_FALSE(AskWindowToClose(radio));
  xcb_client_message_event_t m{};
  EXPECT_FALSE(client->NextClientMessage(&m, 200));
  client->PretendWindowManager({"_NET_CLOSE_WINDOW"}, {radio});
  ASSERT_TRUE(AskWindowToClose(radio));
  ASSERT_TRUE(client->NextClientMessage(&m));
  EXPECT_EQ(m.type, client->Atom("_NET_CLOSE_WINDOW"));
  EXPECT_EQ(m.window, radio);
}

TEST_F(X11Windows, GoneWindowsAndNoDisplay) {
  EXPECT_FALSE(BringWindowToFront(0));
  EXPECT_FALSE(AskWindowToClose(0));
  const xcb_window_t w = client->MakeWindow({"WAVEHOUSE", ""}, true);
  xcb_destroy_window(client->conn(), w);
  client->Flush();
  EXPECT_FALSE(BringWindowToFront(w));
  EXPECT_FALSE(AskWindowToClose(w));
  for (const char* display : {"", ":999999", "nonsense"}) {
    ::setenv("DISPLAY", display, 1);
    EXPECT_EQ(FindTopLevelWindow("WAVEHOUSE"), 0u) << display;
  }
  ::unsetenv("DISPLAY");
  EXPECT_EQ(FindTopLevelWindow("WAVEHOUSE"), 0u);
}

}  // namespace
