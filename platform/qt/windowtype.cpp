/*
 * Gives an X window an EWMH window type list that starts with toolbar and keeps the types already
 * set after it. The connection comes from Qt's xcb platform. Each atom is interned with its own
 * blocking round trip.
 */
#include "platform/qt/windowtype.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace qov::platform {
namespace {

// A failed intern returns a null reply, which gives XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
      nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

}  // namespace

bool MarkWindowNotIconifiable(QWindow* window) {
  // On a platform other than xcb, the function returns false and leaves the window untouched.
  if (window == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) return false;
  // winId creates the native window if it does not exist yet.
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t property = Atom(connection, "_NET_WM_WINDOW_TYPE");
  const xcb_atom_t toolbar = Atom(connection, "_NET_WM_WINDOW_TYPE_TOOLBAR");
  if (property == XCB_ATOM_NONE || toolbar == XCB_ATOM_NONE) return false;
  // EWMH reads the type list in order of preference, so toolbar goes first.
  std::vector<xcb_atom_t> types{toolbar};
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, id, property, XCB_ATOM_ATOM, 0, 32), nullptr);
  if (reply != nullptr && reply->format == 32) {
    const auto* given = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    // The value length is in bytes, so 8 bytes give 2 atoms. An existing toolbar entry is skipped
    // so it is not listed twice.
    for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
      if (given[i] != toolbar) types.push_back(given[i]);
  }
  std::free(reply);
  const xcb_void_cookie_t done =
      xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, id, property, XCB_ATOM_ATOM,
                                  32, static_cast<uint32_t>(types.size()), types.data());
  // The checked request makes xcb_request_check wait for the server's answer; any error reply
  // means false.
  xcb_generic_error_t* error = xcb_request_check(connection, done);
  const bool changed = error == nullptr;
  std::free(error);
  return changed;
}

}  // namespace qov::platform
