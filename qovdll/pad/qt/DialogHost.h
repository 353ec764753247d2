// Where the library's modal dialogs run. A cashier program may call a dialog export from any
// thread, with or without a Qt application of its own:
//  - with its own QApplication, the dialog runs on that application's thread: directly when
//    the call comes from there, else through a blocking queued call;
//  - without one, the library starts one GUI thread of its own with its own QApplication on
//    the first dialog and keeps both for the life of the process (the library then stays
//    loaded, since that thread runs its code);
//  - without a usable display (or with an application object that cannot show widgets) the
//    call does not run at all, at once and without aborting the caller.
// Either way the calling thread is blocked until the dialog has ended. A GUI thread that does
// not take the dialog up within 5 s (blocked, or waiting for the calling thread itself) makes
// the call give up without running it. One dialog at a time: a call that comes while another
// runs does not run.
#pragma once
#include <functional>

namespace qov::paddialog {

enum class HostStatus {
  Ran,        // the job ran on the GUI thread and returned
  NoDisplay,  // no display to show a dialog on (nothing ran)
  Busy,       // another dialog of the library is running (nothing ran)
  Failed,     // the job threw, or the GUI thread could not be reached
};

// Runs job on the GUI thread and waits for it. No exception leaves this call.
HostStatus RunDialogJob(const std::function<void()>& job);

// Whether a dialog could be shown now (the application present, or the platform that Qt would
// pick usable). Never creates the application object.
bool DisplayUsable();

}  // namespace qov::paddialog
