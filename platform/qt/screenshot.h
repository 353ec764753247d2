// The programs' --screenshot FILE option: once the form is up, what it shows goes to FILE as a
// PNG picture and the program ends; lets a test see that an installed copy starts and finds its
// pictures.
#pragma once

#include "platform/options.h"

class QApplication;
class QWidget;

namespace qov::platform {

inline constexpr ProgramOption kScreenshotOption = {
    "--screenshot", "FILE", "once the form is up, save it as a PNG picture to FILE and exit"};

// When app's arguments ask for a screenshot, saves form's picture once the loop runs and ends
// the loop with 0, or 1 when the picture could not be saved. Call it before app.exec().
void ScreenshotWhenAsked(QApplication& app, QWidget& form);

}  // namespace qov::platform
