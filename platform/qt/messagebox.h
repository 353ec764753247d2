// Message boxes as wide as their titles: a window manager cuts a title that does not fit
// beside its icon and buttons, and Qt sizes a box by its text alone.
#pragma once

class QMessageBox;

namespace qov::platform {

// Gives box a minimum width that holds its window title (set it first) in the bold title-bar
// font beside the manager's icon and three buttons. The box still grows for a longer text.
void FitMessageBoxToTitle(QMessageBox& box);

}  // namespace qov::platform
