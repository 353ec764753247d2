// Whether this process could show a window: the test a library makes before it creates a Qt
// application object of its own, so that a missing display gives a clear result instead of
// Qt's abort.
#pragma once

namespace qov::platform {

// Whether the platform that a new Qt application object would take can show windows. That is
// the first usable one of QT_QPA_PLATFORM (names separated by ';', options after ':'), or xcb
// when it is unset. A platform is usable when its plugin is present (in the folders of
// QT_QPA_PLATFORM_PLUGIN_PATH, of QT_PLUGIN_PATH, or Qt's own) and, for xcb, the X server at
// DISPLAY accepts a connection, or, for wayland, WAYLAND_DISPLAY names a compositor; other
// platforms (offscreen, minimal, vnc) need no display server. Creates no application object.
bool QtDisplayUsable();

}  // namespace qov::platform
