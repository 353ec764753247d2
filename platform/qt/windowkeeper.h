// A top-level window that must stay where the user sees it for as long as it waits for an
// answer (the payment dialogs and their boxes): above every other window, full-screen ones
// included, on every desktop, never hidden, iconified or rolled up by the window manager.
#pragma once

class QWindow;

namespace qov::platform {

// On an X display: asks the manager before the window is mapped for every desktop and the
// "above" layer, then follows the manager's stacking, desktop and state changes and undoes at
// once what would take the window out of sight. Only the newest kept window that is shown acts:
// a box over its dialog is the one raised, and the manager keeps the box's dialog under it.
// No keyboard or pointer grab is taken. Call once the native window exists and before it is
// shown; the keeping ends with the window. False when the window is not on an X display.
bool KeepWindowInSight(QWindow* window);

}  // namespace qov::platform
