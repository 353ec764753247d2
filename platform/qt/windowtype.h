// A top-level window that the window manager must not iconify or maximise (the payment dialogs,
// which the cashier could otherwise lose with no taskbar to bring them back).
#pragma once

class QWindow;

namespace qov::platform {

// On an X display, puts the toolbar type in front of the window's _NET_WM_WINDOW_TYPE list:
// window managers take the first type they know, and offer a toolbar neither iconifying nor
// maximising; the types Qt gave it follow for those that know no toolbars. Call once the
// native window exists and before it is shown. False when the window is not on an X display.
bool MarkWindowNotIconifiable(QWindow* window);

}  // namespace qov::platform
