/*
 * Finds, raises and closes other programs' top-level windows over a fresh xcb connection per call.
 * The anonymous Display opens the connection, loads the EWMH atoms and finds the root of the
 * screen that $DISPLAY names; ok() is true only when all of that succeeded. The public calls check
 * ok() before sending anything. Each action ends with Sync, so the server has handled the requests
 * before the Display destructor disconnects.
 */
#include "platform/qt/x11windows.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/cp949.h"

namespace qov::platform {
namespace {

// One connection with its EWMH atoms, closed when it goes out of scope.
class Display {
 public:
  // Each early return leaves ok_ false; the destructor still releases whatever was made, since
  // xcb_connect hands back a connection object even on error.
  Display() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0') return;
    int screen = 0;
    conn_ = xcb_connect(name, &screen);
    if (xcb_connection_has_error(conn_)) return;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(conn_, &ewmh_);
    if (cookies == nullptr || xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr) == 0) return;
    // Set right after the atom replies succeed, so the destructor wipes ewmh_ only when it was
    // initialised.
    ewmhReady_ = true;
    screen_ = screen;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
    // The screen number comes from the display name: ":0.1" gives 1, so the iterator advances
    // once. A number past the last screen leaves rem at 0 and ok_ false.
    for (int i = 0; i < screen && it.rem > 0; ++i) xcb_screen_next(&it);
    if (it.rem == 0) return;
    root_ = it.data->root;
    ok_ = true;
  }
  ~Display() {
    if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
    if (conn_ != nullptr) xcb_disconnect(conn_);
  }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  bool ok() const { return ok_; }
  xcb_connection_t* conn() { return conn_; }
  xcb_ewmh_connection_t* ewmh() { return &ewmh_; }
  xcb_window_t root() const { return root_; }
  int screen() const { return screen_; }

  // Interns with only_if_exists 0, so the server creates a missing atom; XCB_ATOM_NONE only when
  // the request fails.
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        conn_, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (r == nullptr) return XCB_ATOM_NONE;
    xcb_atom_t a = r->atom;
    std::free(r);
    return a;
  }

  // Whether the running window manager announces support for atom.
  bool Supports(xcb_atom_t atom) {
    xcb_window_t check = XCB_WINDOW_NONE;
    // Without a window named by _NET_SUPPORTING_WM_CHECK, any _NET_SUPPORTED list on the root is
    // ignored and nothing counts as supported.
    if (!xcb_ewmh_get_supporting_wm_check_reply(
            &ewmh_, xcb_ewmh_get_supporting_wm_check(&ewmh_, root_), &check, nullptr) ||
        check == XCB_WINDOW_NONE)
      return false;
    xcb_ewmh_get_atoms_reply_t atoms;
    if (!xcb_ewmh_get_supported_reply(&ewmh_, xcb_ewmh_get_supported(&ewmh_, screen_), &atoms,
                                      nullptr))
      return false;
    bool found = false;
    for (uint32_t i = 0; i < atoms.atoms_len; ++i) found = found || atoms.atoms[i] == atom;
    xcb_ewmh_get_atoms_reply_wipe(&atoms);
    return found;
  }

  // The attributes request fails, and gives no reply, for an id that names no window.
  bool WindowExists(xcb_window_t w) {
    xcb_get_window_attributes_reply_t* r =
        xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, w), nullptr);
    if (r == nullptr) return false;
    std::free(r);
    return true;
  }

 private:
  xcb_connection_t* conn_ = nullptr;
  xcb_ewmh_connection_t ewmh_{};
  bool ewmhReady_ = false;
  bool ok_ = false;
  int screen_ = 0;
  xcb_window_t root_ = XCB_WINDOW_NONE;
};

// Top-level windows from bottom to top.
std::vector<xcb_window_t> TopLevels(Display& d) {
  std::vector<xcb_window_t> out;
  xcb_ewmh_get_windows_reply_t list;
  // Per EWMH, the stacking list is bottom to top; the plain client list is in mapping order. A
  // failed or empty list falls through to the tree.
  if (xcb_ewmh_get_client_list_stacking_reply(
          d.ewmh(), xcb_ewmh_get_client_list_stacking(d.ewmh(), d.screen()), &list, nullptr) ||
      xcb_ewmh_get_client_list_reply(d.ewmh(), xcb_ewmh_get_client_list(d.ewmh(), d.screen()),
                                     &list, nullptr)) {
    out.assign(list.windows, list.windows + list.windows_len);
    xcb_ewmh_get_windows_reply_wipe(&list);
    if (!out.empty()) return out;
  }
  // The X server returns a window's children in stacking order, bottom-most first, which matches
  // the stacking list's order.
  xcb_query_tree_reply_t* tree =
      xcb_query_tree_reply(d.conn(), xcb_query_tree(d.conn(), d.root()), nullptr);
  if (tree == nullptr) return out;
  xcb_window_t* children = xcb_query_tree_children(tree);
  out.assign(children, children + xcb_query_tree_children_length(tree));
  std::free(tree);
  return out;
}

// The window's title as UTF-8; false when it has none.
bool TitleOf(Display& d, xcb_window_t w, xcb_atom_t utf8String, std::string* title) {
  xcb_ewmh_get_utf8_strings_reply_t name;
  if (xcb_ewmh_get_wm_name_reply(d.ewmh(), xcb_ewmh_get_wm_name(d.ewmh(), w), &name, nullptr)) {
    title->assign(name.strings, name.strings_len);
    xcb_ewmh_get_utf8_strings_reply_wipe(&name);
    return true;
  }
  // Fallback: WM_NAME of up to 4096 32-bit units. Only 8-bit STRING (Latin-1, converted) or
  // UTF8_STRING is accepted; any other type returns false.
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      d.conn(),
      xcb_get_property(d.conn(), 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
      nullptr);
  if (r == nullptr) return false;
  bool ok = false;
  if (r->format == 8 && (r->type == XCB_ATOM_STRING || r->type == utf8String)) {
    std::string value(static_cast<const char*>(xcb_get_property_value(r)),
                      static_cast<size_t>(xcb_get_property_value_length(r)));
    *title = r->type == XCB_ATOM_STRING ? Latin1ToUtf8(value) : value;
    ok = true;
  }
  std::free(r);
  return ok;
}

void SendToRoot(Display& d, xcb_window_t window, xcb_atom_t type, uint32_t d0, uint32_t d1,
                uint32_t d2) {
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = window;
  ev.type = type;
  ev.data.data32[0] = d0;
  ev.data.data32[1] = d1;
  ev.data.data32[2] = d2;
  // EWMH requests go to the root with both substructure masks, which is where the window manager
  // listens for them.
  xcb_send_event(d.conn(), 0, d.root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
}

// Waits for the server to have handled every request sent so far.
bool Sync(Display& d) {
  // Replies come back in request order, so an answer to this round trip means every earlier
  // request has been processed; an error on the connection still returns false.
  xcb_get_input_focus_reply_t* r =
      xcb_get_input_focus_reply(d.conn(), xcb_get_input_focus(d.conn()), nullptr);
  if (r == nullptr) return false;
  std::free(r);
  return xcb_connection_has_error(d.conn()) == 0;
}

}  // namespace

XWindowId FindTopLevelWindow(const std::string& titleCp949) {
  Display d;
  if (!d.ok()) return 0;
  bool exact = false;
  // exact is false when some byte sequence had no CP949 mapping.
  const std::string wanted = Cp949ToUtf8(titleCp949, &exact);
  // A title that is no valid CP949 text names no window (its U+FFFD would match by accident).
  if (!exact) return 0;
  const xcb_atom_t utf8String = d.ewmh()->UTF8_STRING;
  std::vector<xcb_window_t> windows = TopLevels(d);
  // Walks from the topmost window down, so of several windows with the same title, the topmost one
  // wins.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    std::string title;
    if (TitleOf(d, *it, utf8String, &title) && title == wanted) return *it;
  }
  return 0;
}

bool BringWindowToFront(XWindowId window) {
  Display d;
  if (!d.ok() || window == 0 || !d.WindowExists(window)) return false;
  // Falls back to raising and focusing directly only when no live window manager lists
  // _NET_ACTIVE_WINDOW.
  if (d.Supports(d.ewmh()->_NET_ACTIVE_WINDOW)) {
    // Source 2: a request on the user's behalf, which window managers do not refuse as
    // focus stealing.
    SendToRoot(d, window, d.ewmh()->_NET_ACTIVE_WINDOW, 2, XCB_CURRENT_TIME, XCB_WINDOW_NONE);
  } else {
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(d.conn(), window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_void_cookie_t focus = xcb_set_input_focus_checked(d.conn(), XCB_INPUT_FOCUS_POINTER_ROOT,
                                                          window, XCB_CURRENT_TIME);
    // An unmapped window cannot take the focus; it has been raised all the same.
    std::free(xcb_request_check(d.conn(), focus));
  }
  // The message or requests are only buffered until here; Sync flushes them and waits.
  return Sync(d);
}

bool AskWindowToClose(XWindowId window) {
  Display d;
  if (!d.ok() || window == 0 || !d.WindowExists(window)) return false;
  const xcb_atom_t protocols = d.Atom("WM_PROTOCOLS");
  const xcb_atom_t deleteWindow = d.Atom("WM_DELETE_WINDOW");
  bool takesDelete = false;
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      d.conn(), xcb_get_property(d.conn(), 0, window, protocols, XCB_ATOM_ATOM, 0, 64), nullptr);
  if (r != nullptr) {
    if (r->format == 32) {
      const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
      // The value length is in bytes, so 4 bytes per 32-bit atom.
      int n = xcb_get_property_value_length(r) / 4;
      for (int i = 0; i < n; ++i) takesDelete = takesDelete || atoms[i] == deleteWindow;
    }
    std::free(r);
  }
  if (takesDelete) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = protocols;
    ev.data.data32[0] = deleteWindow;
    ev.data.data32[1] = XCB_CURRENT_TIME;
    // Sent to the window itself with an empty event mask, so the X server delivers it to the
    // client that created the window.
    xcb_send_event(d.conn(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&ev));
    return Sync(d);
  }
  if (d.Supports(d.ewmh()->_NET_CLOSE_WINDOW)) {
    // Data is timestamp, then source 2, the same user-action source used for activation.
    SendToRoot(d, window, d.ewmh()->_NET_CLOSE_WINDOW, XCB_CURRENT_TIME, 2, 0);
    return Sync(d);
  }
  return false;
}

}  // namespace qov::platform
