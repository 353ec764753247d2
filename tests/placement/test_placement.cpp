// The launcher and the terminal started as programs on a 1280 x 1024 screen with a window
// manager running (openbox, which places a window itself unless the program gave it a
// position) and a window already standing in the top left corner: each form's window, as the
// X server reports it once the manager has taken it, stands at 0,0 in 1024 x 768.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

using Child = qov::test::ChildProgram;

class Placement : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb.ok()) << xvfb.why();
    x = std::make_unique<qov::test::XClient>(xvfb.display());
    ASSERT_TRUE(x->ok());
    env = {{"DISPLAY", xvfb.display()},
           {"HOME", tmp.path()},
           {"XDG_CONFIG_HOME", tmp.path() + "/config"},
           {"QOV_ROOT", tmp.root()}};
    wm = std::make_unique<Child>(std::vector<std::string>{"openbox"}, env);
    const bool up = x->WaitForWindowManager([&] { return wm->Running(); }, 30000);
    ASSERT_TRUE(wm->Running()) << "openbox did not start (is it installed?)";
    ASSERT_TRUE(up) << "openbox did not take windows";
    MakeOccupant();
  }

  std::vector<uint32_t> Property(xcb_window_t w, const char* name) const {
    return x->Cardinals(w, name);
  }

  std::string Name(xcb_window_t w) const {
    std::string out;
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        x->conn(),
        xcb_get_property(x->conn(), 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
        nullptr);
    if (r != nullptr && r->format == 8)
      out.assign(static_cast<const char*>(xcb_get_property_value(r)),
                 xcb_get_property_value_length(r));
    std::free(r);
    return out;
  }

  // A window that the manager keeps in the top left corner, as another program's would be.
  void MakeOccupant() {
    occupant = x->MakeWindow({"occupant", "occupant"}, false, 0, 0);
    const uint32_t size[] = {1024, 768};
    xcb_configure_window(x->conn(), occupant, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         size);
    // WM_NORMAL_HINTS: the position and size given by the user.
    uint32_t hints[18] = {};
    hints[0] = 1 | 2;
    hints[3] = 1024;
    hints[4] = 768;
    xcb_change_property(x->conn(), XCB_PROP_MODE_REPLACE, occupant, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    x->Flush();
  }

  // The managed client window named title anywhere in the tree, or 0.
  xcb_window_t Find(xcb_window_t under, const std::string& title) const {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(x->conn(), xcb_query_tree(x->conn(), under), nullptr);
    if (tree == nullptr) return 0;
    xcb_window_t* c = xcb_query_tree_children(tree);
    std::vector<xcb_window_t> children(c, c + xcb_query_tree_children_length(tree));
    std::free(tree);
    for (xcb_window_t w : children) {
      if (Name(w) == title && !Property(w, "WM_STATE").empty()) return w;
      if (xcb_window_t found = Find(w, title)) return found;
    }
    return 0;
  }

  struct Seen {
    int x = -1, y = -1, width = 0, height = 0;
    bool operator==(const Seen& o) const {
      return x == o.x && y == o.y && width == o.width && height == o.height;
    }
  };
  // Starts the program and reads where its form's window stands once the manager shows it:
  // as soon as it stands as wanted, or where it stands 10 s after it showed.
  Seen Start(const char* program, const std::string& title, const Seen& wanted) {
    Child child({program}, env);
    Seen seen;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    xcb_window_t w = 0;
    while (Clock::now() < deadline && child.Running()) {
      w = Find(x->root(), title);
      if (w != 0) {
        xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
            x->conn(), xcb_get_window_attributes(x->conn(), w), nullptr);
        const bool viewable = a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        if (viewable) break;
      }
      w = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (w == 0) {
      ADD_FAILURE() << program << " showed no window named " << title;
      return seen;
    }
    // The manager and the program may still move the window after it shows.
    qov::test::WaitUntil(
        [&] {
          xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
              x->conn(), xcb_translate_coordinates(x->conn(), w, x->root(), 0, 0), nullptr);
          xcb_get_geometry_reply_t* g =
              xcb_get_geometry_reply(x->conn(), xcb_get_geometry(x->conn(), w), nullptr);
          if (t != nullptr && g != nullptr) seen = {t->dst_x, t->dst_y, g->width, g->height};
          std::free(t);
          std::free(g);
          return seen == wanted;
        },
        10000);
    return seen;
  }

  qov::test::TempRoot tmp;
  qov::test::XvfbServer xvfb{"1280x1024x24"};
  std::unique_ptr<qov::test::XClient> x;
  std::vector<std::pair<std::string, std::string>> env;
  std::unique_ptr<Child> wm;
  xcb_window_t occupant = 0;
};

TEST_F(Placement, BothProgramsStandAtTheTopLeftCorner) {
  struct Program {
    const char* path;
    const char* title;
  } programs[] = {{QOV_DESKTOP_PROGRAM, "DESKTOP"}, {QOV_VOUCHTERM_PROGRAM, "vouchterm"}};
  for (const Program& p : programs) {
    const Seen seen = Start(p.path, p.title, {0, 0, 1024, 768});
    EXPECT_EQ(seen.x, 0) << p.title;
    EXPECT_EQ(seen.y, 0) << p.title;
    EXPECT_EQ(seen.width, 1024) << p.title;
    EXPECT_EQ(seen.height, 768) << p.title;
  }
}

}  // namespace
