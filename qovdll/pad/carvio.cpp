// CARVIO_PinNormalNoDialog: the pad's PIN without a window, through the Cat link: the system's
// one serial link (platform/seriallink.h) and the pad's parser (PadStrictness::Checked), which
// runs on the calling thread as the link hands it the bytes. Nothing of the PIN answer reaches the
// log or the trace, and the link's copies of it are cleared when the call ends.
#include "qovdll/pad/carvio.h"
#include "qovdll/pad/PadExports.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/cp949.h"
#include "platform/memory.h"
#include "platform/seriallink.h"
#include "platform/waits.h"
#include "qovdll/core/ExportGuard.h"
#include "qovdll/core/Helpers.h"
#include "qovdll/pad/PadFrames.h"
#include "qovdll/pad/PadLock.h"
#include "qovdll/pad/PadResult.h"

namespace plat = qov::platform;
using qov::pad::PadFrame;

int gnCatState = STATE_NONE;
int gnCatRun = 0;
unsigned char gCatData[qov::kFrameStoreSize];
int gnCatDataLen = 0;

namespace {

CatSession gCatSession;

constexpr uint32_t kAckWaitMs = 1000, kPausedMs = 100;
constexpr int kResetTries = 3;

// The first two characters as a number: leading blanks and a sign taken, ends at a non-digit.
int LengthDigits(const unsigned char* p) {
  char two[3] = {static_cast<char>(p[0]), static_cast<char>(p[1]), '\0'};
  return std::atoi(two);
}

void ClearCatData() {
  qov::platform::SecureWipe(gCatData, sizeof gCatData);
  gnCatDataLen = 0;
}

}  // namespace

// --- The reader's states ------------------------------------------------------------------

int CatStateOf(qov::pad::PadEvent event, const qov::pad::PadParser& parser) {
  if (event == qov::pad::PadEvent::StatusError) return STATE_STATUS_ERR;
  if (event != qov::pad::PadEvent::Frame) return STATE_NONE;
  switch (parser.Command()) {
    case qov::kEot: return STATE_EOT;
    case qov::kAck: return STATE_ACK;
    case qov::kNak: return STATE_NAK;
    case qov::kEsc: return STATE_ESC;
    case 0xB3: return STATE_ACK_B3;
    case 0xB5: return STATE_ACK_B5;
    case 0xBC: return STATE_ACK_BC;
    default: return STATE_NONE;
  }
}

// --- The Cat link ---------------------------------------------------------------------------

bool CatSession::Open(int port) {
  Close();
  if (!link_.Open(port)) return false;
  gnCatRun = 1;
  return true;
}

void CatSession::Close() {
  gnCatRun = 0;
  link_.Close();  // the reader has ended and the queue is wiped when this returns
  parser_.Restart(qov::pad::PAD_REQ_NONE);
}

bool CatSession::Write(const void* bytes, size_t count) { return link_.Write(bytes, count); }

// The state a good frame gives becomes the link's state, a PIN answer's data with it.
void CatSession::Apply(int state) {
  if (state == STATE_ACK_B3) {
    std::memset(gCatData, 0, sizeof gCatData);
    gnCatDataLen = parser_.DataLength();
    std::memcpy(gCatData, parser_.Data(), static_cast<size_t>(gnCatDataLen));
  }
  gnCatState = state;
}

CatEvent CatSession::Await(plat::Deadline until) {
  const auto feed = [this](unsigned char b) {
    const int state = CatStateOf(parser_.Feed(b), parser_);
    if (state == STATE_NONE) return false;
    Apply(state);
    return true;
  };
  return qov::SessionEvent(link_.AwaitLast(until, feed), CatEvent::Answer);
}

int OpenCatPort(int port) { return gCatSession.Open(port) ? 1 : 0; }

void CloseCatPort() { gCatSession.Close(); }

int WriteCatPort(const unsigned char* bytes, int count) {
  if (bytes == nullptr || count <= 0) return 0;
  return gCatSession.Write(bytes, static_cast<size_t>(count)) ? count : 0;
}

int SendCatBytes(const unsigned char* bytes, int count) {
  return count - WriteCatPort(bytes, count);
}

int SendCatReset() {
  PadFrame frame;
  qov::pad::BuildCatReset(&frame);
  gnCatState = STATE_NONE;
  return SendCatBytes(frame.bytes, frame.length);
}

int SendCatPinRequest(int flag, int firstNumber, const char* line1, const char* line2,
                      const char* line3, const char* line4, int lastNumber) {
  PadFrame frame;
  qov::pad::BuildCatPinRequest(flag, firstNumber, line1, line2, line3, line4, lastNumber, &frame);
  gnCatState = STATE_NONE;
  return SendCatBytes(frame.bytes, frame.length);
}

// --- The export -------------------------------------------------------------------------------

namespace {

int WaitForAck() {
  SendCatReset();
  plat::Deadline until = plat::DeadlineAfter(plat::ScaledWait(kAckWaitMs));
  int unanswered = 0;
  for (;;) {
    const CatEvent read = gCatSession.Await(until);
    if (gnCatState == STATE_ACK) return qov::pad::kPadOk;
    if (read == CatEvent::HungUp) return qov::pad::kPadFault;  // no answer can come
    if (read == CatEvent::TimedOut) {
      if (++unanswered >= kResetTries) return qov::pad::kPadFault;
      SendCatReset();
      until = plat::DeadlineAfter(plat::ScaledWait(kAckWaitMs));
    }
  }
}

int WaitForPin(int timeoutSec, char* lenOut, char* dataOut) {
  // A time-out of 0 or less ends the wait once what has come is read.
  const plat::Deadline until = plat::DeadlineAfter(plat::ScaledWait(plat::SecondsToMs(timeoutSec)));
  for (;;) {
    const CatEvent read = gCatSession.Await(until);
    if (gnCatState == STATE_ACK_BC) {
      DebugTrace("(%s)(%d)gnCatState = STATE_ACK_BC : gnCatState=[STATE_ACK_BC]\n",
                 SourceBaseName(__FILE__), __LINE__);
      return qov::pad::kPadCancelled;
    }
    if (gnCatState == STATE_ACK_B3) break;
    if (read == CatEvent::TimedOut) return qov::pad::kPadTimeout;
    if (read == CatEvent::HungUp) return qov::pad::kPadFault;
  }
  // An answer without its two length characters carries no PIN.
  if (gnCatDataLen < 2) return qov::pad::kPadNoData;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", LengthDigits(gCatData));
  std::memcpy(lenOut, digits, 4);
  int n = gnCatDataLen - 2;
  std::memcpy(dataOut, gCatData + 2, static_cast<size_t>(n));
  dataOut[n] = '\0';
  qov::platform::SecureWipe(digits, sizeof digits);
  return qov::pad::kPadOk;
}

int PinNormalNoDialog(int port, const char* prompt, int timeoutSec, char* lenOut, char* dataOut) {
  // Without both output buffers a PIN could only be lost: nothing is asked of the pad.
  if (lenOut == nullptr || dataOut == nullptr) return qov::pad::kPadNoData;
  char line1[qov::pad::kPadLineBytes + 1] = {};
  if (prompt != nullptr) {
    const size_t n = strnlen(prompt, qov::pad::kPadLineBytes);
    std::memcpy(line1, prompt, n);
    qov::platform::MendCp949Cut(line1, n);
  }

  CloseCatPort();
  if (OpenCatPort(port) == 0) return qov::pad::kPadPortFailed;

  int result = WaitForAck();
  if (result == qov::pad::kPadOk) {
    plat::SleepMs(plat::ScaledWait(kPausedMs));
    SendCatPinRequest(1, 20, line1, "입력후확인키입력", "", "", 2);
    result = WaitForPin(timeoutSec, lenOut, dataOut);
  }

  SendCatReset();
  plat::SleepMs(plat::ScaledWait(kPausedMs));
  SendCatReset();
  plat::SleepMs(plat::ScaledWait(kPausedMs));
  SendCatReset();
  CloseCatPort();
  ClearCatData();
  return result;
}

}  // namespace

QOV_EXPORT int CARVIO_PinNormalNoDialog(int port, const char* prompt, int timeoutSec, char* lenOut,
                                        char* dataOut) {
  return qov::GuardHeldExport([] { return qov::pad::PadCallLock(); }, qov::pad::kPadFault,
                              [] {
                                // Still under the lock: the link is closed and its copy of an
                                // answer goes.
                                CloseCatPort();
                                ClearCatData();
                              },
                              [&](const qov::pad::PadCallLock& pad) {
                                if (!pad.Held())
                                  return qov::pad::kPadFault;  // this thread already holds the pad
                                return PinNormalNoDialog(port, prompt, timeoutSec, lenOut, dataOut);
                              });
}
