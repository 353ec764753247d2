#include "qovdll/pad/PadParser.h"

#include <cstring>

#include "platform/memory.h"
#include "qovdll/core/Helpers.h"
#include "qovdll/pad/PadFrames.h"

namespace qov::pad {

namespace {
// Positions in a short frame (STX, 0xB1, two values, ETX, check byte).
constexpr int kShortEtxPos = 4, kShortLastPos = 5;
// Frame bytes before the data: LEN's two bytes and the command.
constexpr int kHeadBytes = 3;
}  // namespace

PadParser::~PadParser() { qov::platform::SecureWipe(m_FrameBuf, sizeof m_FrameBuf); }

void PadParser::ClearBuffer() { std::memset(m_FrameBuf, 0, sizeof m_FrameBuf); }

void PadParser::Restart(int request) {
  ClearBuffer();
  m_nPadRequest = request;
  m_nFrameCount = 0;
  m_nFrameLen = 0;
  m_nFramePhase = FRAME_WAIT_STX;
  m_nHeaderPos = 0;
  m_nSkipLeft = 0;
}

void PadParser::Drop() {
  qov::platform::SecureWipe(m_FrameBuf, static_cast<size_t>(m_nFrameCount));
  m_nFrameCount = 0;
  m_nFrameLen = 0;
  m_nFramePhase = FRAME_WAIT_STX;
}

void PadParser::Skip(int count) {
  m_nSkipLeft = count;
  m_nFramePhase = count > 0 ? FRAME_SKIP : FRAME_WAIT_STX;
}

PadEvent PadParser::Feed(unsigned char c) {
  if (!Checked() && m_nPadRequest == PAD_REQ_NONE) return PadEvent::None;
  switch (m_nFramePhase) {
    case FRAME_WAIT_STX:
      if (c == qov::kStx) {
        if (Checked()) Drop();  // the last frame goes as the next one begins
        m_nFramePhase = FRAME_HEADER;
        m_nHeaderPos = 0;
        m_nFrameLen = 0;
        m_nFrameCount = 0;
      }
      return PadEvent::None;
    case FRAME_HEADER: return OnHeader(c);
    case FRAME_SHORT: return OnShortFrame(c);
    case FRAME_BODY:
    case FRAME_SIGNDATA: return OnBody(c);
    case FRAME_SKIP:
      if (--m_nSkipLeft <= 0) m_nFramePhase = FRAME_WAIT_STX;
      return PadEvent::None;
    default:  // FRAME_DONE: the answer stands until the next command
      return PadEvent::None;
  }
}

PadEvent PadParser::OnHeader(unsigned char c) {
  ++m_nHeaderPos;
  if (m_nHeaderPos == 1 && c == ANS_POINT) {
    m_nFramePhase = FRAME_SHORT;
    return !Checked() && m_nPadRequest == PAD_REQ_SIGN ? PadEvent::PointBegins : PadEvent::None;
  }
  if (m_nHeaderPos > 2) return OnCommand(c);
  m_FrameBuf[m_nFrameCount++] = c;
  m_nFrameLen = m_nHeaderPos == 1 ? c << 8 : m_nFrameLen | c;
  if (m_nHeaderPos == 2 && Checked()) {
    if (m_nFrameLen == 0 || m_nFrameLen > kCheckedMaxLen)
      Drop();
    else
      m_nFramePhase = FRAME_BODY;
  }
  return PadEvent::None;
}

PadEvent PadParser::OnShortFrame(unsigned char c) {
  ++m_nHeaderPos;
  if (m_nHeaderPos <= kShortLastPos) m_Short[m_nHeaderPos - 2] = c;
  const int x = m_Short[0], y = m_Short[1];
  if (Checked()) {
    if (m_nHeaderPos < kShortLastPos) return PadEvent::None;
    const bool good = (ANS_POINT ^ m_Short[0] ^ m_Short[1] ^ m_Short[2]) == m_Short[3];
    Drop();
    return good && !(x == 0xEE && y == 0xEE) ? PadEvent::StatusError : PadEvent::None;
  }
  if (m_nHeaderPos >= kShortLastPos) {
    m_nFramePhase = FRAME_WAIT_STX;  // the check byte, passed over by its place
  } else if (m_nHeaderPos == kShortEtxPos && m_nPadRequest == PAD_REQ_SIGN) {
    if (x == 0xEE && y == 0xEE) return PadEvent::SignCleared;
    if (x <= 128 && y <= 64) return PadEvent::Point;
  }
  return PadEvent::None;
}

// The command byte, then LEN - 2 data bytes, ETX and the check byte: LEN + 3 bytes in all from
// LEN's high byte on.
PadEvent PadParser::OnBody(unsigned char c) {
  const int at = m_nFrameCount;
  const int etxAt = m_nFrameLen + 1;
  if (Checked() && at == etxAt && c != qov::kEtx) {
    Drop();
    return PadEvent::None;
  }
  m_FrameBuf[m_nFrameCount++] = c;
  if (m_nFrameCount < m_nFrameLen + kHeadBytes) return PadEvent::None;
  if (Checked()) {
    unsigned char x = 0;
    for (int i = 0; i <= etxAt; ++i) x ^= m_FrameBuf[i];
    m_nFramePhase = FRAME_WAIT_STX;  // the frame stays readable until the next STX
    // With LEN 1 there is no command byte.
    return x == c && m_nFrameLen >= 2 ? PadEvent::Frame : PadEvent::None;
  }
  return OnFrameEnd();
}

PadEvent PadParser::OnFrameEnd() {
  m_nFramePhase = FRAME_DONE;
  switch (m_nPadRequest) {
    case PAD_REQ_INIT: return PadEvent::PadReady;
    case PAD_REQ_SIGN:
    case PAD_REQ_SIGNDATA: return PadEvent::SignDataComplete;
    case PAD_REQ_PIN: return PadEvent::PinComplete;
    case PAD_REQ_PINENC: return PadEvent::PinEncComplete;
    default: return PadEvent::None;
  }
}

// The command byte of a frame the dialog's link reads: the request decides whether its answer
// is collected, ends the wait as a cancel or is passed over by its LEN.
PadEvent PadParser::OnCommand(unsigned char cmd) {
  const int len = m_nFrameLen;
  // A frame without its command byte: nothing to pass over by, so the next STX is awaited.
  if (len < 2) {
    m_nFramePhase = FRAME_WAIT_STX;
    return PadEvent::None;
  }
  // An answer the buffer cannot hold whole is passed over like one not asked for.
  const bool fits = len <= kFrameBufSize;
  bool collect = false, cancel = false;
  int phase = FRAME_BODY;
  PadEvent event = PadEvent::None;
  switch (m_nPadRequest) {
    case PAD_REQ_INIT:
      collect = cmd == qov::kAck && len + 1 <= kFrameBufSize;
      cancel = cmd == qov::kEsc;
      break;
    case PAD_REQ_SIGN:
      cancel = cmd == ANS_STOP;
      collect = cmd == ANS_SIGN_DATA && fits;
      phase = FRAME_SIGNDATA;
      if (collect) event = PadEvent::SignDataBegins;
      break;
    case PAD_REQ_SIGNDATA: collect = cmd == ANS_SIGN_DATA && fits; break;
    case PAD_REQ_PIN:
    case PAD_REQ_PINENC:
      collect = cmd == (m_nPadRequest == PAD_REQ_PIN ? ANS_PIN : ANS_PIN_ENC) && fits;
      cancel = cmd == qov::kEot || cmd == ANS_STOP;
      break;
    default: break;
  }
  if (collect) {
    ClearBuffer();
    m_FrameBuf[0] = static_cast<unsigned char>(len >> 8);
    m_FrameBuf[1] = static_cast<unsigned char>(len & 0xFF);
    m_FrameBuf[2] = cmd;
    m_nFrameCount = kHeadBytes;
    m_nFramePhase = phase;
  } else if (cancel) {
    m_nFrameCount = 0;
    m_nFramePhase = FRAME_DONE;
    event = PadEvent::Cancel;
  } else {
    Skip(len);  // its LEN - 2 data bytes, ETX and check byte
  }
  return event;
}

int PadParser::DataLength() const {
  int n = m_nFrameLen - 2;
  if (n < 0) return 0;
  return n > kFrameBufSize ? kFrameBufSize : n;
}

int PadParser::CopySignText(char* out, int outSize, int* declaredLength) const {
  const unsigned char* data = Data();
  const int declared = data[16] * 256 + data[17];
  if (declaredLength != nullptr) *declaredLength = declared;
  if (out != nullptr && outSize > 0) out[0] = '\0';
  // The text the frame really carries behind its 18 leading data bytes: LEN - 20.
  const int carried = m_nFrameLen - 2 - kSignTextOffset;
  if (out == nullptr || declared > carried || declared > kMaxSignTextInBuffer ||
      declared > outSize - 1)
    return -1;
  std::memcpy(out, data + kSignTextOffset, static_cast<size_t>(declared));
  out[declared] = '\0';
  return declared;
}

int PadParser::CopyPin(char* out, int outSize) const {
  int data = DataLength();
  if (out == nullptr || data < 2) return 0;
  int n = DigitsToInt(reinterpret_cast<const char*>(Data()), 2);
  // The two length digits and n characters must lie inside the data, before ETX.
  if (n <= 0 || n > data - 2 || n > outSize - 1) return 0;
  std::memcpy(out, Data() + 2, static_cast<size_t>(n));
  out[n] = '\0';
  return n;
}

int PadParser::CopyPinEncBlock(unsigned char block[16]) const {
  int count = DigitsToInt(reinterpret_cast<const char*>(Data()), 2);
  // Count, two skipped bytes and the 16-byte block: 20 data bytes before ETX.
  if (block == nullptr || count == 0 || DataLength() < 20) return 0;
  std::memcpy(block, Data() + 4, 16);
  return count;
}

}  // namespace qov::pad
