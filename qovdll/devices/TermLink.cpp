#include "qovdll/devices/TermLink.h"

#include <cstring>

#include "platform/cp949.h"
#include "qovdll/core/Helpers.h"

namespace plat = qov::platform;

TermSession gTermSession;
char (&gTermFrame)[qov::kFrameStoreSize] = gTermSession.frame;
int& gTermFrameLen = gTermSession.frameLen;
int& gnTermState = gTermSession.state;

namespace {

// The terminal's own single bytes.
constexpr unsigned char kLinkFailed = 0xA1, kEnded = 0xBC;

}  // namespace

void TermFrameParser::Reset() {
  phase_ = Phase::Idle;
  std::memset(collect_, 0, sizeof collect_);
  count_ = 0;
  frameLen_ = 0;
}

TermEvent TermFrameParser::Feed(unsigned char b) {
  switch (phase_) {
    case Phase::Idle:
      switch (b) {
        case qov::kAck: return TermEvent::Ack;
        case qov::kNak: return TermEvent::Nak;
        case kEnded: return TermEvent::Ended;
        case kLinkFailed: return TermEvent::LinkFailed;
        case qov::kStx:
          if (count_ < qov::kFrameStoreSize) collect_[count_++] = b;
          phase_ = Phase::InFrame;
          return TermEvent::Frame;
        default: return TermEvent::None;
      }
    case Phase::InFrame:
      // A byte beyond the collection is dropped, so a frame that does not fit never matches.
      if (count_ >= qov::kFrameStoreSize) return TermEvent::None;
      collect_[count_++] = b;
      if (frameLen_ > 0 || count_ < 3 || collect_[count_ - 2] != qov::kEtx) return TermEvent::None;
      if (MakeLrc(collect_ + 1, count_ - 2) != b)
        return TermEvent::None;  // a later ETX is tried again
      frameLen_ = count_;
      phase_ = Phase::FrameDone;
      return TermEvent::GoodFrame;
    case Phase::FrameDone:
      if (b != qov::kEot) return TermEvent::None;
      phase_ = Phase::Idle;
      return TermEvent::Eot;
  }
  return TermEvent::None;
}

bool TermSession::Open(int port) {
  // Each opening starts from a clean parser and empty stores.
  parser_.Reset();
  std::memset(frame, 0, sizeof frame);
  frameLen = 0;
  state = static_cast<int>(TermEvent::None);
  return link_.Open(port);
}

void TermSession::Close() { link_.Close(); }

bool TermSession::Write(const void* bytes, size_t count) { return link_.Write(bytes, count); }

TermEvent TermSession::Await(plat::Deadline until) {
  TermEvent e = TermEvent::None;
  const auto feed = [&](unsigned char b) {
    e = parser_.Feed(b);
    if (e == TermEvent::None) return false;
    if (e == TermEvent::GoodFrame) StoreFrame();
    state = static_cast<int>(e);
    return true;
  };
  const qov::SessionEnd end = link_.Await(until, feed);  // sets e first
  return qov::SessionEvent(end, e);
}

// The good frame without its check byte, zero after it.
void TermSession::StoreFrame() {
  const int len = parser_.FrameLen();
  std::memset(frame, 0, sizeof frame);
  std::memcpy(frame, parser_.Frame(), static_cast<size_t>(len - 1));
  frameLen = len;
}

int OpenTerminalPort(int port) { return gTermSession.Open(port) ? 1 : 0; }

void CloseTerminalPort() { gTermSession.Close(); }

int WriteTerminalPort(const char* bytes, int count) {
  if (bytes == nullptr || count <= 0) return 0;
  return gTermSession.Write(bytes, static_cast<size_t>(count)) ? count : 0;
}

int SendTerminalBytes(const char* bytes, int count) {
  for (int i = 0; i < count; ++i)
    if (WriteTerminalPort(bytes + i, 1) != 1) return count - i;
  return 0;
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
  while (copyLen < length && copyLen < qov::kFrameStoreSize - 1 && frame[copyLen] != '\0')
    ++copyLen;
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
    if (static_cast<unsigned char>(output[i]) != qov::kFs) continue;
    if (fsSeen++ == index) {
      start = i + 1;
      break;
    }
  }
  if (start < 0) return;
  int end = start;
  while (end < copyLen && static_cast<unsigned char>(output[end]) != qov::kFs &&
         static_cast<unsigned char>(output[end]) != qov::kEtx)
    ++end;
  if (end > start) mask(output + start, end - start);
}
