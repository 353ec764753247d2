// Plays a script of clicks on vouchterm's window under an X server, as a merchant's finger
// would, and saves screenshots of the screen along the way.
//
//   qov_demoplay [--title TITLE] [--out FOLDER] STEP...
//
// Steps: click:NAME   a control of the form (tab1 tab2 tab3 close, the eight edits by name,
//                     inquiry use cancel approve cashcancel)
//        key:K        a keypad key of the page on show (0-9, 00, BACK)
//        type:DIGITS  the digits one key at a time on the keypad
//        wait:MS      a pause
//        waitfile:PATH  until the file is not empty and has stopped growing (30 s at most)
//        shot:NAME    a screenshot of the whole screen as FOLDER/NAME.png
// The clicks are button events sent to the window, so no extension of the X server is needed.
#include "vouchterm/FormGeometry.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <xcb/xcb.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace g = vouchterm::geometry;

namespace {

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Point {
  int x, y;
};

Point Centre(const g::Rect& r, bool onPage) {
  return {r.left + r.width / 2, r.top + r.height / 2 + (onPage ? g::kPageArea.top : 0)};
}

std::map<std::string, Point> Targets() {
  std::map<std::string, Point> t = {
      {"tab1", Centre(g::kImageButton1, false)},
      {"tab2", Centre(g::kImageButton2, false)},
      {"tab3", Centre(g::kImageButton3, false)},
      {"close", Centre(g::kImage4, false)},
      {"edTno", Centre(g::kEdTno, true)},
      {"edTamt", Centre(g::kEdTamt, true)},
      {"edTdt", Centre(g::kEdTdt, true)},
      {"edTreg", Centre(g::kEdTreg, true)},
      {"edMno", Centre(g::kEdMno, true)},
      {"edMamt", Centre(g::kEdMamt, true)},
      {"edMdt", Centre(g::kEdMdt, true)},
      {"edMreg", Centre(g::kEdMreg, true)},
      {"inquiry", Centre(g::kSpeedButton1, true)},
      {"use", Centre(g::kSpeedButton2, true)},
      {"cancel", Centre(g::kSpeedButton3, true)},
      {"approve", Centre(g::kSpeedButton5, true)},
      {"cashcancel", Centre(g::kSpeedButton6, true)},
  };
  for (const g::Key& k : g::kKeypad)
    t[std::string("key:") + k.hint] = Centre({k.left, k.top, g::kKeyWidth, g::kKeyHeight}, true);
  return t;
}

class XScreen {
 public:
  XScreen() {
    conn_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn_) != 0) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
  }
  ~XScreen() {
    if (conn_ != nullptr) xcb_disconnect(conn_);
  }
  bool ok() const { return root_ != 0; }

  // The viewable top-level window with the given title.
  xcb_window_t Find(const std::string& title) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root_), nullptr);
    if (tree == nullptr) return 0;
    xcb_window_t found = 0;
    const xcb_window_t* kids = xcb_query_tree_children(tree);
    for (int i = 0, n = xcb_query_tree_children_length(tree); i < n && found == 0; ++i) {
      xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
          conn_, xcb_get_window_attributes(conn_, kids[i]), nullptr);
      const bool viewable = a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(a);
      if (!viewable) continue;
      xcb_get_property_reply_t* p = xcb_get_property_reply(
          conn_, xcb_get_property(conn_, 0, kids[i], XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256),
          nullptr);
      if (p != nullptr &&
          std::string(static_cast<const char*>(xcb_get_property_value(p)),
                      static_cast<size_t>(xcb_get_property_value_length(p))) == title)
        found = kids[i];
      std::free(p);
    }
    std::free(tree);
    return found;
  }

  // A left click at a point of the window: press, a short hold, release.
  void Click(xcb_window_t window, Point at) {
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        conn_,
        xcb_translate_coordinates(conn_, window, root_, static_cast<int16_t>(at.x),
                                  static_cast<int16_t>(at.y)),
        nullptr);
    const int rootX = t != nullptr ? t->dst_x : at.x, rootY = t != nullptr ? t->dst_y : at.y;
    std::free(t);
    Send(window, XCB_MOTION_NOTIFY, at, rootX, rootY);
    Sleep(40);
    Send(window, XCB_BUTTON_PRESS, at, rootX, rootY);
    Sleep(90);
    Send(window, XCB_BUTTON_RELEASE, at, rootX, rootY);
  }

 private:
  void Send(xcb_window_t window, uint8_t type, Point at, int rootX, int rootY) {
    // Button and motion events share one layout.
    xcb_button_press_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = type;
    ev.detail = type == XCB_MOTION_NOTIFY ? 0 : 1;
    ev.time = XCB_CURRENT_TIME;
    ev.root = root_;
    ev.event = window;
    ev.root_x = static_cast<int16_t>(rootX);
    ev.root_y = static_cast<int16_t>(rootY);
    ev.event_x = static_cast<int16_t>(at.x);
    ev.event_y = static_cast<int16_t>(at.y);
    ev.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
    ev.same_screen = 1;
    // No event mask: the event goes to the client that made the window.
    xcb_send_event(conn_, 0, window, 0, reinterpret_cast<const char*>(&ev));
    xcb_flush(conn_);
  }

  xcb_connection_t* conn_ = nullptr;
  xcb_window_t root_ = 0;
};

long FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

bool WaitFile(const std::string& path) {
  long last = -1;
  int stable = 0;
  for (int i = 0; i < 300; ++i) {
    const long size = FileSize(path);
    if (size > 0 && size == last) {
      if (++stable >= 3) return true;
    } else {
      stable = 0;
    }
    last = size;
    Sleep(100);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string title = "vouchterm", out = ".";
  std::vector<std::string> steps;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--title" && i + 1 < argc)
      title = argv[++i];
    else if (a == "--out" && i + 1 < argc)
      out = argv[++i];
    else
      steps.push_back(a);
  }
  QGuiApplication app(argc, argv);
  XScreen display;
  if (!display.ok()) {
    std::fprintf(stderr, "demoplay: no X display\n");
    return 1;
  }
  xcb_window_t window = 0;
  for (int i = 0; i < 200 && window == 0; ++i) {
    window = display.Find(title);
    if (window == 0) Sleep(100);
  }
  if (window == 0) {
    std::fprintf(stderr, "demoplay: no window titled %s\n", title.c_str());
    return 1;
  }
  Sleep(500);  // let the form finish its first paint
  const std::map<std::string, Point> targets = Targets();
  for (const std::string& step : steps) {
    const size_t colon = step.find(':');
    const std::string verb = step.substr(0, colon),
                      arg = colon == std::string::npos ? "" : step.substr(colon + 1);
    std::vector<std::string> clicks;
    if (verb == "click")
      clicks.push_back(arg);
    else if (verb == "key")
      clicks.push_back("key:" + arg);
    else if (verb == "type")
      for (char c : arg) clicks.push_back(std::string("key:") + c);
    else if (verb == "wait")
      Sleep(std::atoi(arg.c_str()));
    else if (verb == "waitfile") {
      if (!WaitFile(arg)) {
        std::fprintf(stderr, "demoplay: nothing arrived in %s\n", arg.c_str());
        return 1;
      }
    } else if (verb == "shot") {
      QScreen* screen = QGuiApplication::primaryScreen();
      const QString path = QString::fromStdString(out + "/" + arg + ".png");
      if (screen == nullptr || !screen->grabWindow(0).save(path)) {
        std::fprintf(stderr, "demoplay: screenshot %s failed\n", qPrintable(path));
        return 1;
      }
      std::printf("demoplay: %s\n", qPrintable(path));
    } else {
      std::fprintf(stderr, "demoplay: unknown step %s\n", step.c_str());
      return 2;
    }
    for (const std::string& c : clicks) {
      const auto it = targets.find(c);
      if (it == targets.end()) {
        std::fprintf(stderr, "demoplay: nothing called %s\n", c.c_str());
        return 2;
      }
      // The window is looked up again for each click: the program makes a new one for its form
      // when a page first needs another kind of drawing surface (the web page does).
      if (const xcb_window_t now = display.Find(title)) window = now;
      display.Click(window, it->second);
      Sleep(160);
    }
  }
  return 0;
}
