/*
 * Gives the one pad to one export call at a time through the shared DeviceTurns queue. PadCallLock
 * takes a turn when it is built and gives it back when it is destroyed. PadDialogThreadMark
 * records the dialog's thread, so that Take's test also covers calls made from inside the dialog.
 */
#include "qovdll/pad/PadLock.h"

#include <atomic>
#include <thread>

#include "qovdll/core/DeviceTurns.h"

namespace qov::pad {

namespace {
DeviceTurns gPadTurns;
std::atomic<std::thread::id> gPadDialogThread;  // the thread a pad dialog runs on, while it runs
}  // namespace

PadCallLock::PadCallLock() {
  const std::thread::id self = std::this_thread::get_id();
  held_ = gPadTurns.Take(
      [self](std::thread::id holder) { return holder == self || gPadDialogThread.load() == self; });
}

PadCallLock::~PadCallLock() {
  // A call that never got the turn gives nothing back.
  if (held_) gPadTurns.Give();
}

PadDialogThreadMark::PadDialogThreadMark() { gPadDialogThread = std::this_thread::get_id(); }

PadDialogThreadMark::~PadDialogThreadMark() { gPadDialogThread = std::thread::id(); }

}  // namespace qov::pad
