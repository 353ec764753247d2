#include "qovdll/devices/TermLink.h"

#include <cstring>
#include <string>

#include "platform/paths.h"
#include "platform/serial.h"
#include "platform/waits.h"
#include "qovdll/hostlink/Helpers.h"

namespace plat = qov::platform;

char gTermFrame[kTermBufSize];
std::atomic<int> gTermFrameLen{0};
std::atomic<int> gnTermState{TERM_STATE_NONE};

namespace {

constexpr unsigned char kStx = 0x02, kEtx = 0x03, kEot = 0x04, kAck = 0x06, kNak = 0x15, kFs = 0x1C;
constexpr unsigned char kLinkFailed = 0xA1, kEnded = 0xBC;
constexpr uint32_t kBaud = 9600;
constexpr uint32_t kWriteTimeoutMs = 1000;
constexpr uint32_t kCloseDrainMs = 1000;

plat::SerialPort gTermPort;
std::atomic<bool> gTermRun{false};
std::atomic<bool> gTermFailed{false};

// States in the order the reader set them: a single producer (the reader thread) and a single
// consumer (the export's thread). A repeat of the state just queued adds nothing the export
// could act on, so only changes are queued; the queue is sized so that it fills only when the
// export has stopped reading, and a state that finds it full is dropped.
constexpr uint32_t kStateQueueSize = 1024;
std::atomic<int> gStateQueue[kStateQueueSize];
std::atomic<uint32_t> gStatesIn{0};
std::atomic<uint32_t> gStatesOut{0};
int gLastQueued = TERM_STATE_NONE;  // reader thread only

// The frame parser; touched only by the reader thread of the current opening.
enum class Parse { Idle, InFrame, FrameDone };
Parse gParse = Parse::Idle;
unsigned char gCollect[kTermBufSize];
int gCollected = 0;
bool gFramePublished = false;

void SetTermState(int state) {
  gnTermState.store(state, std::memory_order_release);
  if (state == gLastQueued) return;
  uint32_t in = gStatesIn.load(std::memory_order_relaxed);
  if (in - gStatesOut.load(std::memory_order_acquire) >= kStateQueueSize) return;
  gStateQueue[in % kStateQueueSize].store(state, std::memory_order_relaxed);
  gStatesIn.store(in + 1, std::memory_order_release);
  gLastQueued = state;
}

void ParseTermByte(unsigned char b) {
  switch (gParse) {
    case Parse::Idle:
      if (b == kAck) {
        SetTermState(TERM_STATE_ACK);
      } else if (b == kNak) {
        SetTermState(TERM_STATE_NAK);
      } else if (b == kEnded) {
        SetTermState(TERM_STATE_ENDED);
      } else if (b == kLinkFailed) {
        SetTermState(TERM_STATE_LINK_FAILED);
      } else if (b == kStx) {
        if (gCollected < kTermBufSize) gCollect[gCollected++] = b;
        SetTermState(TERM_STATE_FRAME);
        gParse = Parse::InFrame;
      }
      return;
    case Parse::InFrame: {
      // A byte beyond the collection is dropped, so a frame that does not fit never matches.
      if (gCollected >= kTermBufSize) return;
      gCollect[gCollected++] = b;
      // One response frame per opening: a second one must never overwrite the frame that the
      // export may be copying.
      if (gFramePublished || gCollected < 3 || gCollect[gCollected - 2] != kEtx) return;
      if (MakeLrc(gCollect + 1, gCollected - 2) != b) return;  // collect on; a later ETX is tried again
      std::memset(gTermFrame, 0, sizeof gTermFrame);
      std::memcpy(gTermFrame, gCollect, static_cast<size_t>(gCollected - 1));
      gTermFrameLen.store(gCollected, std::memory_order_release);
      gFramePublished = true;
      SetTermState(TERM_STATE_GOOD_FRAME);
      gParse = Parse::FrameDone;
      return;
    }
    case Parse::FrameDone:
      if (b == kEot) {
        SetTermState(TERM_STATE_EOT);
        gParse = Parse::Idle;
      }
      return;
  }
}

void OnTermData(const unsigned char* data, size_t len) {
  for (size_t i = 0; i < len; ++i) ParseTermByte(data[i]);
}

void OnTermFault() { gTermFailed.store(true, std::memory_order_release); }

}  // namespace

int OpenTerminalPort(int port) {
  if (gTermRun.load(std::memory_order_acquire)) CloseTerminalPort();
  // Every port number by its device ("COM10" and above too); a number that names no port
  // gives an empty device and fails to open.
  std::string device = plat::PortDevice("COM" + std::to_string(port));
  if (device.empty() || !gTermPort.Open(device, kBaud)) return 0;
  gTermPort.Purge(kCloseDrainMs);

  // The reader of this opening starts from a clean parser and an empty frame; the thread's
  // start makes these stores visible to it.
  gParse = Parse::Idle;
  gCollected = 0;
  gFramePublished = false;
  std::memset(gCollect, 0, sizeof gCollect);
  std::memset(gTermFrame, 0, sizeof gTermFrame);
  gLastQueued = TERM_STATE_NONE;
  gStatesIn.store(0, std::memory_order_relaxed);
  gStatesOut.store(0, std::memory_order_relaxed);
  gTermFailed.store(false, std::memory_order_relaxed);

  gTermRun.store(true, std::memory_order_release);
  if (!gTermPort.StartReader(OnTermData, OnTermFault)) {
    CloseTerminalPort();
    return 0;
  }
  return 1;
}

void CloseTerminalPort() {
  if (!gTermRun.exchange(false, std::memory_order_acq_rel)) return;
  // Bytes already written still go out (a transmit purge here never drops them).
  gTermPort.Purge(kCloseDrainMs);
  gTermPort.SetDtr(false);
  gTermPort.Close();
}

int WriteTerminalPort(const char* bytes, int count) {
  if (bytes == nullptr || count <= 0) return 0;
  plat::SerialWrite r = gTermPort.Write(bytes, static_cast<size_t>(count), plat::ScaledWait(kWriteTimeoutMs));
  return r == plat::SerialWrite::Done ? count : 0;
}

int SendTerminalBytes(const char* bytes, int count) {
  if (count <= 0) return 0;
  gTermPort.DrainOutput(plat::ScaledWait(kWriteTimeoutMs));
  for (int i = 0; i < count; ++i)
    if (WriteTerminalPort(bytes + i, 1) != 1) return count - i;
  return 0;
}

int TakeTerminalState() {
  uint32_t out = gStatesOut.load(std::memory_order_relaxed);
  if (out == gStatesIn.load(std::memory_order_acquire)) return TERM_STATE_NONE;
  int state = gStateQueue[out % kStateQueueSize].load(std::memory_order_relaxed);
  gStatesOut.store(out + 1, std::memory_order_release);
  return state;
}

bool TerminalLinkFailed() { return gTermFailed.load(std::memory_order_acquire); }

namespace {

// Replaces the 9th to 12th characters; a field too short for that is masked whole.
void MaskNinthToTwelfth(char* field, int len) {
  if (len >= 12)
    std::memcpy(field + 8, "****", 4);
  else
    std::memset(field, '*', static_cast<size_t>(len));
}

// Replaces the four characters before the last four; a field too short for that is masked whole.
void MaskBeforeLastFour(char* field, int len) {
  if (len >= 8)
    std::memcpy(field + len - 8, "****", 4);
  else
    std::memset(field, '*', static_cast<size_t>(len));
}

}  // namespace

void MaskCardField(const char* code, const char* frame, int length, int index, char* output) {
  if (output == nullptr) return;
  std::memset(output, 0, 4);
  if (frame == nullptr || length <= 0) return;
  // The copy: the text up to its first zero byte, and never more than the output holds.
  int copyLen = 0;
  while (copyLen < length && copyLen < kTermBufSize - 1 && frame[copyLen] != '\0') ++copyLen;
  std::memcpy(output, frame, static_cast<size_t>(copyLen));
  output[copyLen] = '\0';
  if (code == nullptr) return;

  void (*mask)(char*, int) = nullptr;
  if (std::memcmp(code, "D1", 2) == 0 || std::memcmp(code, "D2", 2) == 0 || std::memcmp(code, "D5", 2) == 0) {
    mask = MaskNinthToTwelfth;
  } else if (std::memcmp(code, "D3", 2) == 0 || std::memcmp(code, "D4", 2) == 0) {
    mask = MaskBeforeLastFour;
  } else if (std::memcmp(code, "D6", 2) == 0 && copyLen >= 8) {
    const char* sub = frame + 4;
    if (std::memcmp(sub, "1100", 4) == 0 || std::memcmp(sub, "1104", 4) == 0)
      mask = MaskNinthToTwelfth;
    else if (std::memcmp(sub, "7100", 4) == 0 || std::memcmp(sub, "7102", 4) == 0)
      mask = MaskBeforeLastFour;
  }
  if (mask == nullptr) return;

  // The card field: after the FS of the given index, up to the next FS or the ETX, so that the
  // last field of a frame does not count the ETX and check byte as its characters, and a field
  // of any length is masked as a whole.
  int fsSeen = 0;
  int start = -1;
  for (int i = 0; i < copyLen; ++i) {
    if (static_cast<unsigned char>(output[i]) != kFs) continue;
    if (fsSeen++ == index) {
      start = i + 1;
      break;
    }
  }
  if (start < 0) return;
  int end = start;
  while (end < copyLen && static_cast<unsigned char>(output[end]) != kFs &&
         static_cast<unsigned char>(output[end]) != kEtx)
    ++end;
  if (end > start) mask(output + start, end - start);
}
