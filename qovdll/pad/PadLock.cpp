#include "qovdll/pad/PadLock.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace qov::pad {

namespace {
std::mutex gPadMutex;
std::condition_variable gPadFree;
bool gbPadHeld = false;
std::thread::id gPadOwner;         // the thread whose call holds the pad
std::thread::id gPadDialogThread;  // the thread a pad dialog runs on, while it runs
}  // namespace

PadCallLock::PadCallLock() {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(gPadMutex);
  if (gbPadHeld && (gPadOwner == self || gPadDialogThread == self)) return;
  gPadFree.wait(lock, [] { return !gbPadHeld; });
  gbPadHeld = true;
  gPadOwner = self;
  held_ = true;
}

PadCallLock::~PadCallLock() {
  if (!held_) return;
  {
    std::lock_guard<std::mutex> lock(gPadMutex);
    gbPadHeld = false;
    gPadOwner = std::thread::id();
  }
  gPadFree.notify_one();
}

PadDialogThreadMark::PadDialogThreadMark() {
  std::lock_guard<std::mutex> lock(gPadMutex);
  gPadDialogThread = std::this_thread::get_id();
}

PadDialogThreadMark::~PadDialogThreadMark() {
  std::lock_guard<std::mutex> lock(gPadMutex);
  gPadDialogThread = std::thread::id();
}

}  // namespace qov::pad
