// vouchterm's start, one function for the program and for the start-up benchmark: the font
// configuration, the application, Qt's own texts in Korean, the main form shown, the event loop.
#pragma once
#include <QApplication>
#include <functional>

#include "vouchterm/uFavora.h"

namespace qov::vouchterm {

// Runs the program until its form closes; shown runs once the form is shown, before the event
// loop starts. Returns the event loop's status.
int RunVouchterm(int& argc, char** argv,
                 const std::function<void(QApplication& app, TfmMain& form)>& shown);

}  // namespace qov::vouchterm
