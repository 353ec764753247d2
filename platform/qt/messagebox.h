// Message boxes as wide as their titles (a window manager cuts a title that does not fit
// beside its icon and buttons, and Qt sizes a box by its text alone), and boxes that cannot be
// iconified.
#pragma once

class QMessageBox;

namespace qov::platform {

// Gives box a minimum width that holds its window title (set it first) in the bold title-bar
// font beside the manager's icon and three buttons. The box still grows for a longer text.
void FitMessageBoxToTitle(QMessageBox& box);

// Makes box a window the manager offers only to move and close: an iconified box would leave
// its full-screen, undecorated program with nothing to bring it back by. The box stays above
// its parent's window (Qt marks it transient for that window), so give it one. Call before the
// box is shown.
void OfferOnlyCloseOnMessageBox(QMessageBox& box);

}  // namespace qov::platform
