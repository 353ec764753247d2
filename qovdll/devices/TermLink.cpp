#include "qovdll/devices/TermLink.h"

#include <cstring>

#include "platform/cp949.h"
#include "platform/waits.h"
#include "qovdll/hostlink/Helpers.h"

namespace plat = qov::platform;

char gTermFrame[kTermBufSize];
int gTermFrameLen = 0;
int gnTermState = TERM_STATE_NONE;

namespace {

constexpr unsigned char kStx = 0x02, kEtx = 0x03, kEot = 0x04, kAck = 0x06, kNak = 0x15, kFs = 0x1C;
constexpr unsigned char kLinkFailed = 0xA1, kEnded = 0xBC;
constexpr uint32_t kBaud = 9600;
constexpr uint32_t kWriteTimeoutMs = 1000;

plat::SerialLink gTermLink;
TermFrameParser gTermParser;

}  // namespace

void TermFrameParser::Reset() {
  phase_ = Phase::Idle;
  std::memset(collect_, 0, sizeof collect_);
  count_ = 0;
  frameLen_ = 0;
}

int TermFrameParser::Feed(unsigned char b) {
  switch (phase_) {
    case Phase::Idle:
      switch (b) {
        case kAck: return TERM_STATE_ACK;
        case kNak: return TERM_STATE_NAK;
        case kEnded: return TERM_STATE_ENDED;
        case kLinkFailed: return TERM_STATE_LINK_FAILED;
        case kStx:
          if (count_ < kTermBufSize) collect_[count_++] = b;
          phase_ = Phase::InFrame;
          return TERM_STATE_FRAME;
        default: return TERM_STATE_NONE;
      }
    case Phase::InFrame:
      // A byte beyond the collection is dropped, so a frame that does not fit never matches.
      if (count_ >= kTermBufSize) return TERM_STATE_NONE;
      collect_[count_++] = b;
      if (frameLen_ > 0 || count_ < 3 || collect_[count_ - 2] != kEtx) return TERM_STATE_NONE;
      if (MakeLrc(collect_ + 1, count_ - 2) != b)
        return TERM_STATE_NONE;  // a later ETX is tried again
      frameLen_ = count_;
      phase_ = Phase::FrameDone;
      return TERM_STATE_GOOD_FRAME;
    case Phase::FrameDone:
      if (b != kEot) return TERM_STATE_NONE;
      phase_ = Phase::Idle;
      return TERM_STATE_EOT;
  }
  return TERM_STATE_NONE;
}

int OpenTerminalPort(int port) {
  // Each opening starts from a clean parser and an empty frame.
  gTermParser.Reset();
  std::memset(gTermFrame, 0, sizeof gTermFrame);
  return gTermLink.Open(port, kBaud) ? 1 : 0;
}

void CloseTerminalPort() {
  if (gTermLink.IsOpen()) gTermLink.Close(true);
}

int WriteTerminalPort(const char* bytes, int count) {
  if (bytes == nullptr || count <= 0) return 0;
  return gTermLink.Write(bytes, static_cast<size_t>(count), plat::ScaledWait(kWriteTimeoutMs))
             ? count
             : 0;
}

int SendTerminalBytes(const char* bytes, int count) {
  for (int i = 0; i < count; ++i)
    if (WriteTerminalPort(bytes + i, 1) != 1) return count - i;
  return 0;
}

int NextTerminalState(plat::Deadline deadline) {
  for (;;) {
    int b = gTermLink.Next(deadline);
    if (b == plat::kLinkHungUp) return plat::kLinkHungUp;
    if (b < 0) return plat::kLinkTimedOut;
    int state = gTermParser.Feed(static_cast<unsigned char>(b));
    if (state == TERM_STATE_NONE) continue;
    if (state == TERM_STATE_GOOD_FRAME) {
      const int len = gTermParser.FrameLen();
      std::memset(gTermFrame, 0, sizeof gTermFrame);
      std::memcpy(gTermFrame, gTermParser.Frame(), static_cast<size_t>(len - 1));
      gTermFrameLen = len;
    }
    gnTermState = state;
    return state;
  }
}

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
  if (copyLen < length && frame[copyLen] != '\0')
    qov::platform::MendCp949Cut(output, static_cast<size_t>(copyLen));
  output[copyLen] = '\0';
  if (code == nullptr) return;

  void (*mask)(char*, int) = nullptr;
  if (std::memcmp(code, "D1", 2) == 0 || std::memcmp(code, "D2", 2) == 0 ||
      std::memcmp(code, "D5", 2) == 0) {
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
