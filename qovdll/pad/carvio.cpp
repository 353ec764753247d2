// CARVIO_PinNormalNoDialog: the pad's PIN without a window, through the Cat link. Nothing of the
// PIN answer reaches the log or the trace, and the link's copies of it are cleared when the call
// ends.
#include "qovdll/pad/carvio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/serial.h"
#include "platform/waits.h"
#include "qovdll/hostlink/Helpers.h"
#include "qovdll/pad/PadFrames.h"
#include "qovdll/pad/PadLock.h"
#include "platform/memory.h"

namespace plat = qov::platform;
using qov::pad::PadFrame;

std::atomic<int> gnCatState{STATE_NONE};
std::atomic<int> gnCatRun{0};
unsigned char gCatData[kCatDataSize];
int gnCatDataLen = 0;
std::mutex gCatDataLock;

namespace {

plat::SerialPort gCatPort;
CCatParser gCatParser;
std::atomic<int> gnCatFault{0};

constexpr uint32_t kCatBaud = 38400;
constexpr uint32_t kCatWriteMs = 1000;
constexpr uint32_t kCheckMs = 50, kAckWaitMs = 1000, kPausedMs = 100;
constexpr int kResetTries = 3;

const char* SourceName() {
  const char* file = __FILE__;
  const char* slash = std::strrchr(file, '/');
  return slash != nullptr ? slash + 1 : file;
}

// The first two characters as a number: leading blanks and a sign taken, ends at a non-digit.
int LengthDigits(const unsigned char* p) {
  char two[3] = {static_cast<char>(p[0]), static_cast<char>(p[1]), '\0'};
  return std::atoi(two);
}

void ClearCatData() {
  std::lock_guard<std::mutex> lock(gCatDataLock);
  qov::platform::SecureWipe(gCatData, sizeof gCatData);
  gnCatDataLen = 0;
}

}  // namespace

// --- The reader's parser ------------------------------------------------------------------

CCatParser::~CCatParser() { qov::platform::SecureWipe(frame_, sizeof frame_); }

void CCatParser::Reset() {
  qov::platform::SecureWipe(frame_, static_cast<size_t>(count_ < kCatDataSize ? count_ : kCatDataSize));
  phase_ = HUNTING;
  count_ = 0;
  len_ = 0;
}

int CCatParser::Feed(unsigned char c) {
  switch (phase_) {
    case HUNTING:
      if (c == qov::pad::STX) {
        Reset();  // the last frame's data goes as the next one begins
        phase_ = LENGTH;
      }
      return STATE_NONE;
    case LENGTH:
      frame_[count_++] = c;
      if (count_ == 1 && c == qov::pad::ANS_POINT) {
        phase_ = SHORT_STATUS;
      } else if (count_ == 2) {
        len_ = frame_[0] * 256 + frame_[1];
        if (len_ == 0 || len_ > kCatMaxLen)
          Reset();
        else
          phase_ = BODY;
      }
      return STATE_NONE;
    case BODY:
      // The command byte and LEN - 2 data bytes, then ETX.
      if (count_ < 2 + len_ - 1) {
        frame_[count_++] = c;
      } else if (c == qov::pad::ETX) {
        frame_[count_++] = c;
        phase_ = CHECK;
      } else {
        Reset();
      }
      return STATE_NONE;
    case CHECK: {
      unsigned char x = 0;
      for (int i = 0; i < count_; ++i) x ^= frame_[i];
      phase_ = HUNTING;  // the frame stays readable until the next STX
      return x == c ? Act() : STATE_NONE;
    }
    case SHORT_STATUS: {
      frame_[count_++] = c;
      if (count_ < 5) return STATE_NONE;
      const unsigned char x = frame_[0] ^ frame_[1] ^ frame_[2] ^ frame_[3];
      const bool error = x == frame_[4] && !(frame_[1] == 0xEE && frame_[2] == 0xEE);
      Reset();
      return error ? STATE_STATUS_ERR : STATE_NONE;
    }
  }
  return STATE_NONE;
}

int CCatParser::Act() const {
  // frame_: LEN high, LEN low, command, data, ETX. With LEN 1 there is no command byte.
  if (len_ < 2) return STATE_NONE;
  switch (frame_[2]) {
    case 0x04: return STATE_EOT;
    case 0x06: return STATE_ACK;
    case 0x15: return STATE_NAK;
    case 0x1B: return STATE_ESC;
    case 0xB3: return STATE_ACK_B3;
    case 0xB5: return STATE_ACK_B5;
    case 0xBC: return STATE_ACK_BC;
    default: return STATE_NONE;
  }
}

namespace {

// The reader's work: every byte goes through the parser in order, and each state a good frame
// gives is published, a PIN answer's data before its state.
void ApplyCatState(int state, const CCatParser& parser) {
  if (state == STATE_NONE) return;
  if (state == STATE_ACK_B3) {
    std::lock_guard<std::mutex> lock(gCatDataLock);
    std::memset(gCatData, 0, sizeof gCatData);
    gnCatDataLen = parser.DataLength();
    std::memcpy(gCatData, parser.Data(), static_cast<size_t>(gnCatDataLen));
  }
  gnCatState.store(state, std::memory_order_release);
}

void CatReadThread(const unsigned char* data, size_t len) {
  for (size_t i = 0; i < len && gnCatRun.load(std::memory_order_acquire) != 0; ++i)
    ApplyCatState(gCatParser.Feed(data[i]), gCatParser);
}

}  // namespace

// --- The Cat link ---------------------------------------------------------------------------

int OpenCatPort(int port) {
  if (gnCatRun.load(std::memory_order_acquire) != 0) CloseCatPort();
  gnCatRun.store(0, std::memory_order_release);
  gnCatFault.store(0, std::memory_order_release);
  if (port < 1 || port > 9999) return 0;
  char name[16];
  std::snprintf(name, sizeof name, port < 10 ? "COM%d" : "//./COM%d", port);
  std::string device = plat::PortDevice(name);
  if (device.empty() || !gCatPort.Open(device, kCatBaud)) return 0;
  gCatPort.Purge(kCatWriteMs);
  gCatParser.Reset();
  gnCatRun.store(1, std::memory_order_release);
  bool started = false;
  try {
    started =
        gCatPort.StartReader(CatReadThread, [] { gnCatFault.store(1, std::memory_order_release); });
  } catch (const std::system_error&) {
    started = false;  // no thread could be started: a port that did not open
  }
  if (!started) {
    CloseCatPort();
    return 0;
  }
  return 1;
}

void CloseCatPort() {
  if (gnCatRun.load(std::memory_order_acquire) == 0 && !gCatPort.IsOpen()) return;
  gnCatRun.store(0, std::memory_order_release);
  gCatPort.DrainOutput(kCatWriteMs);
  gCatPort.PurgeInput();
  gCatPort.Close();  // the reader has ended when this returns
  gCatParser.Reset();
}

int WriteCatPort(const unsigned char* bytes, int count) {
  if (bytes == nullptr || count <= 0) return 0;
  return gCatPort.Write(bytes, static_cast<size_t>(count), kCatWriteMs) == plat::SerialWrite::Done ? count : 0;
}

int SendCatBytes(const unsigned char* bytes, int count) {
  // A transmit purge here never drops what was written before: it waits for it to go out.
  gCatPort.DrainOutput(kCatWriteMs);
  int left = count;
  while (left > 0) {
    int n = WriteCatPort(bytes + (count - left), left);
    if (n <= 0) break;
    left -= n;
  }
  return left;
}

int ReadCatPort(unsigned char* buffer, int maximum) {
  if (buffer == nullptr || maximum <= 0) return 0;
  long n = gCatPort.ReadAvailable(buffer, static_cast<size_t>(maximum));
  return n > 0 ? static_cast<int>(n) : 0;
}

int SendCatReset() {
  PadFrame frame;
  qov::pad::BuildCatReset(&frame);
  gnCatState.store(STATE_NONE, std::memory_order_release);
  return SendCatBytes(frame.bytes, frame.length);
}

int SendCatPinRequest(int flag, int firstNumber, const char* line1, const char* line2, const char* line3,
                      const char* line4, int lastNumber) {
  PadFrame frame;
  qov::pad::BuildCatPinRequest(flag, firstNumber, line1, line2, line3, line4, lastNumber, &frame);
  gnCatState.store(STATE_NONE, std::memory_order_release);
  return SendCatBytes(frame.bytes, frame.length);
}

// --- The export -------------------------------------------------------------------------------

namespace {

bool Faulted() { return gnCatFault.load(std::memory_order_acquire) != 0; }

int WaitForAck() {
  SendCatReset();
  uint32_t sent = plat::TickCount();
  int unanswered = 0;
  for (;;) {
    plat::SleepMs(plat::ScaledWait(kCheckMs));
    if (gnCatState.load(std::memory_order_acquire) == STATE_ACK) return PAD_OK;
    if (Faulted()) return PAD_FAULT;  // the device hung up: no answer can come
    if (plat::TickCount() - sent >= plat::ScaledWait(kAckWaitMs)) {
      if (++unanswered >= kResetTries) return PAD_FAULT;
      SendCatReset();
      sent = plat::TickCount();
    }
  }
}

int WaitForPin(int timeoutSec, char* lenOut, char* dataOut) {
  // A negative time-out is taken as none at all; the limit is kept below the tick count's wrap.
  uint64_t limitMs = timeoutSec > 0 ? static_cast<uint64_t>(timeoutSec) * 1000u : 0;
  if (limitMs > 0xFFFFFFF0u) limitMs = 0xFFFFFFF0u;
  const uint32_t limit = plat::ScaledWait(static_cast<uint32_t>(limitMs));
  const uint32_t sent = plat::TickCount();
  for (;;) {
    plat::SleepMs(plat::ScaledWait(kCheckMs));
    int state = gnCatState.load(std::memory_order_acquire);
    if (state == STATE_ACK_BC) {
      DebugTrace("(%s)(%d)gnCatState = STATE_ACK_BC : gnCatState=[STATE_ACK_BC]\n", SourceName(), __LINE__);
      return PAD_CANCELLED;
    }
    if (state == STATE_ACK_B3) break;
    if (plat::TickCount() - sent >= limit) return PAD_TIMEOUT;
    if (Faulted()) return PAD_FAULT;
  }
  std::lock_guard<std::mutex> lock(gCatDataLock);
  // An answer without its two length characters carries no PIN.
  if (gnCatDataLen < 2) return PAD_NO_DATA;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", LengthDigits(gCatData));
  std::memcpy(lenOut, digits, 4);
  int n = gnCatDataLen - 2;
  std::memcpy(dataOut, gCatData + 2, static_cast<size_t>(n));
  dataOut[n] = '\0';
  qov::platform::SecureWipe(digits, sizeof digits);
  return PAD_OK;
}

int PinNormalNoDialog(int port, const char* prompt, int timeoutSec, char* lenOut, char* dataOut) {
  // Without both output buffers a PIN could only be lost: nothing is asked of the pad.
  if (lenOut == nullptr || dataOut == nullptr) return PAD_NO_DATA;
  char line1[qov::pad::kPadLineBytes + 1] = {};
  if (prompt != nullptr) std::memcpy(line1, prompt, strnlen(prompt, qov::pad::kPadLineBytes));

  CloseCatPort();
  if (OpenCatPort(port) == 0) return PAD_PORT_FAILED;

  int result = WaitForAck();
  if (result == PAD_OK) {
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

extern "C" __attribute__((visibility("default"))) int CARVIO_PinNormalNoDialog(
    int port, const char* prompt, int timeoutSec, char* lenOut, char* dataOut) {
  try {
    qov::pad::PadCallLock pad;
    if (!pad.Held()) return PAD_FAULT;  // this thread already holds the pad
    try {
      return PinNormalNoDialog(port, prompt, timeoutSec, lenOut, dataOut);
    } catch (...) {
      // Still under the lock: the link is closed and its copy of an answer goes.
      CloseCatPort();
      ClearCatData();
      return PAD_FAULT;
    }
  } catch (...) {
    return PAD_FAULT;
  }
}
