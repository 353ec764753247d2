#include "qovdll/pad/PadParser.h"

#include <cstring>

#include "platform/memory.h"
#include "qovdll/hostlink/Helpers.h"
#include "qovdll/pad/PadFrames.h"

namespace qov::pad {

namespace {
// Position of the ETX in a short frame (STX, 0xB1, two values, ETX, check byte).
constexpr int kShortEtxPos = 4, kShortLastPos = 5;
}  // namespace

CPadReceiveParser::~CPadReceiveParser() {
  qov::platform::SecureWipe(m_FrameBuf, sizeof m_FrameBuf);
}

void CPadReceiveParser::ClearBuffer() { std::memset(m_FrameBuf, 0, sizeof m_FrameBuf); }

void CPadReceiveParser::Restart(int request) {
  ClearBuffer();
  m_nPadRequest = request;
  m_nFrameCount = 0;
  m_nFrameLen = 0;
  m_nFramePhase = FRAME_WAIT_STX;
  m_nHeaderPos = 0;
  m_nSkipLeft = 0;
}

void CPadReceiveParser::Skip(int count) {
  m_nSkipLeft = count;
  m_nFramePhase = count > 0 ? FRAME_SKIP : FRAME_WAIT_STX;
}

void CPadReceiveParser::Collect(int phase, bool keepCommand, unsigned char cmd) {
  ClearBuffer();
  m_nFrameCount = 0;
  if (keepCommand) m_FrameBuf[m_nFrameCount++] = cmd;
  m_nFramePhase = phase;
}

PadEvent CPadReceiveParser::Feed(unsigned char c) {
  PadEvent event;
  if (m_nPadRequest == PAD_REQ_NONE) return event;
  switch (m_nFramePhase) {
    case FRAME_WAIT_STX:
      if (c == STX) {
        m_nFramePhase = FRAME_HEADER;
        m_nHeaderPos = 0;
        m_nFrameLen = 0;
      }
      return event;

    case FRAME_HEADER:
      ++m_nHeaderPos;
      if (m_nHeaderPos == 1 && c == ANS_POINT) {
        m_nFramePhase = FRAME_SHORT;
        if (m_nPadRequest == PAD_REQ_SIGN) event.outcome = PadOutcome::PointBegins;
      } else if (m_nHeaderPos == 1) {
        m_nFrameLen = c << 8;
      } else if (m_nHeaderPos == 2) {
        m_nFrameLen |= c;
      } else {
        event = OnCommand(c);
      }
      return event;

    case FRAME_SHORT:
      ++m_nHeaderPos;
      if (m_nHeaderPos == 2 || m_nHeaderPos == 3) {
        m_Short[m_nHeaderPos - 2] = c;
      } else if (m_nHeaderPos == kShortEtxPos) {
        if (m_nPadRequest == PAD_REQ_SIGN) event = OnShortFrame();
      } else if (m_nHeaderPos >= kShortLastPos) {
        m_nFramePhase = FRAME_WAIT_STX;  // the check byte, passed over by its place
      }
      return event;

    case FRAME_BODY:
    case FRAME_SIGNDATA: {
      m_FrameBuf[m_nFrameCount++] = c;
      // The ACK of the pad init is kept with its command byte in front.
      const int whole = m_nPadRequest == PAD_REQ_INIT ? m_nFrameLen + 1 : m_nFrameLen;
      if (m_nFrameCount < whole) return event;
      m_nFramePhase = FRAME_DONE;
      switch (m_nPadRequest) {
        case PAD_REQ_INIT: event.outcome = PadOutcome::PadReady; break;
        case PAD_REQ_SIGN:
        case PAD_REQ_SIGNDATA: event.outcome = PadOutcome::SignDataComplete; break;
        case PAD_REQ_PIN: event.outcome = PadOutcome::PinComplete; break;
        case PAD_REQ_PINENC: event.outcome = PadOutcome::PinEncComplete; break;
        default: break;
      }
      return event;
    }

    case FRAME_SKIP:
      if (--m_nSkipLeft <= 0) m_nFramePhase = FRAME_WAIT_STX;
      return event;

    default:  // FRAME_DONE: the answer stands until the next command
      return event;
  }
}

PadEvent CPadReceiveParser::OnShortFrame() {
  PadEvent event;
  const int x = m_Short[0], y = m_Short[1];
  if (x == 0xEE && y == 0xEE) {
    event.outcome = PadOutcome::SignCleared;
  } else if (x <= 128 && y <= 64) {
    event.outcome = PadOutcome::Point;
    event.x = x;
    event.y = y;
  }
  return event;
}

PadEvent CPadReceiveParser::OnCommand(unsigned char cmd) {
  PadEvent event;
  const int len = m_nFrameLen;
  // A frame without its command byte: nothing to pass over by, so the next STX is awaited.
  if (len < 2) {
    m_nFramePhase = FRAME_WAIT_STX;
    return event;
  }
  // An answer the buffer cannot hold whole is passed over like one not asked for.
  const bool fits = len <= kFrameBufSize;
  bool collect = false, cancel = false;
  int phase = FRAME_BODY;
  switch (m_nPadRequest) {
    case PAD_REQ_INIT:
      collect = cmd == ACK && len + 1 <= kFrameBufSize;
      cancel = cmd == ESC;
      break;
    case PAD_REQ_SIGN:
      cancel = cmd == ANS_STOP;
      collect = cmd == ANS_SIGN_DATA && fits;
      phase = FRAME_SIGNDATA;
      if (collect) event.outcome = PadOutcome::SignDataBegins;
      break;
    case PAD_REQ_SIGNDATA: collect = cmd == ANS_SIGN_DATA && fits; break;
    case PAD_REQ_PIN:
    case PAD_REQ_PINENC:
      collect = cmd == (m_nPadRequest == PAD_REQ_PIN ? ANS_PIN : ANS_PIN_ENC) && fits;
      cancel = cmd == EOT || cmd == ANS_STOP;
      break;
    default: break;
  }
  if (collect) {
    Collect(phase, m_nPadRequest == PAD_REQ_INIT, cmd);
  } else if (cancel) {
    m_nFrameCount = 0;
    m_nFramePhase = FRAME_DONE;
    event.outcome = PadOutcome::Cancel;
  } else {
    Skip(len);  // its LEN - 2 data bytes, ETX and check byte
  }
  return event;
}

int CPadReceiveParser::DataLength() const {
  int n = m_nFrameLen - 2;
  if (n < 0) return 0;
  return n > kFrameBufSize ? kFrameBufSize : n;
}

int CPadReceiveParser::CopySignText(char* out, int outSize, int* declaredLength) const {
  const int declared = m_FrameBuf[16] * 256 + m_FrameBuf[17];
  if (declaredLength != nullptr) *declaredLength = declared;
  if (out != nullptr && outSize > 0) out[0] = '\0';
  // The text the frame really carries behind its 18 leading data bytes: LEN - 20.
  const int carried = m_nFrameLen - 2 - kSignTextOffset;
  if (out == nullptr || declared > carried || declared > kMaxSignTextInBuffer ||
      declared > outSize - 1)
    return -1;
  std::memcpy(out, m_FrameBuf + kSignTextOffset, static_cast<size_t>(declared));
  out[declared] = '\0';
  return declared;
}

int CPadReceiveParser::CopyPin(char* out, int outSize) const {
  int data = DataLength();
  if (out == nullptr || data < 2) return 0;
  int n = DigitsToInt(reinterpret_cast<const char*>(m_FrameBuf), 2);
  // The two length digits and n characters must lie inside the data, before ETX.
  if (n <= 0 || n > data - 2 || n > outSize - 1) return 0;
  std::memcpy(out, m_FrameBuf + 2, static_cast<size_t>(n));
  out[n] = '\0';
  return n;
}

int CPadReceiveParser::CopyPinEncBlock(unsigned char block[16]) const {
  int count = DigitsToInt(reinterpret_cast<const char*>(m_FrameBuf), 2);
  // Count, two skipped bytes and the 16-byte block: 20 data bytes before ETX.
  if (block == nullptr || count == 0 || DataLength() < 20) return 0;
  std::memcpy(block, m_FrameBuf + 4, 16);
  return count;
}

}  // namespace qov::pad
