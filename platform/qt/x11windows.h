// Top-level windows of other programs on the X display (FindWindow, SetForegroundWindow,
// WM_CLOSE), through xcb and EWMH. Every call opens its own connection to $DISPLAY and closes
// it before it returns, so nothing here depends on Qt's platform (the launcher may run under
// any) and a missing display simply finds nothing.
#pragma once
#include <cstdint>
#include <string>

namespace qov::platform {

using XWindowId = uint32_t;  // 0: no window

// The top-level window whose title is exactly title, a CP949 text compared after conversion
// (with _NET_WM_NAME, else WM_NAME). Top-level windows are the window manager's client list
// when it keeps one, else the root window's children. The topmost of several; 0 when none,
// or when there is no display.
XWindowId FindTopLevelWindow(const std::string& titleCp949);

// Asks for the window to become the active one: through the window manager (_NET_ACTIVE_WINDOW)
// when it supports that, else by raising it and giving it the input focus. False when the
// display or the window is gone.
bool BringWindowToFront(XWindowId window);

// Asks the window's program to close it (WM_DELETE_WINDOW when the window takes part in that
// protocol, else the window manager's _NET_CLOSE_WINDOW). Never kills the program. False when
// neither is possible.
bool AskWindowToClose(XWindowId window);

}  // namespace qov::platform
