// One pad: every pad export (the four dialog exports and CARVIO_PinNormalNoDialog) holds this
// lock for its whole call, so that two calls never share the port, the parser or the dialog.
// Callers are served in the order they came (DeviceTurns.h): a second caller waits until the
// calls before it have ended, then runs. A call that cannot wait gets
// its export's "could not run" result at once: one from the thread that holds the pad, or from
// the thread a pad dialog runs on (a cashier program's slot run inside the dialog's loop),
// since either would wait for itself.
#pragma once

namespace qov::pad {

class PadCallLock {
 public:
  PadCallLock();  // waits for the pad's turn, unless the caller would wait for itself
  ~PadCallLock();
  PadCallLock(const PadCallLock&) = delete;
  PadCallLock& operator=(const PadCallLock&) = delete;
  // Whether this call has the pad.
  bool Held() const { return held_; }

 private:
  bool held_ = false;
};

// Marks the calling thread as the one the pad dialog runs on, for the life of the object.
class PadDialogThreadMark {
 public:
  PadDialogThreadMark();
  ~PadDialogThreadMark();
  PadDialogThreadMark(const PadDialogThreadMark&) = delete;
  PadDialogThreadMark& operator=(const PadDialogThreadMark&) = delete;
};

}  // namespace qov::pad
