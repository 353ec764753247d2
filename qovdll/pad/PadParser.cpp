#include "qovdll/pad/PadParser.h"

#include <cstring>

#include "qovdll/hostlink/Helpers.h"
#include "qovdll/pad/PadFrames.h"
#include "platform/memory.h"

namespace qov::pad {

CPadReceiveParser::~CPadReceiveParser() { qov::platform::SecureWipe(m_FrameBuf, sizeof m_FrameBuf); }

void CPadReceiveParser::ClearBuffer() { std::memset(m_FrameBuf, 0, sizeof m_FrameBuf); }

void CPadReceiveParser::Reset() {
  ClearBuffer();
  m_nFrameCount = 0;
  m_nFramePhase = FRAME_WAIT_STX;
  m_nFrameLen = 0;
}

int CPadReceiveParser::Before(int back) const {
  int index = m_nFrameCount - 1 - back;
  return index >= 0 ? m_FrameBuf[index] : -1;
}

int CPadReceiveParser::TwoBefore() const {
  int high = Before(2), low = Before(1);
  return (high < 0 ? 0 : high) * 256 + (low < 0 ? 0 : low);
}

PadEvent CPadReceiveParser::Feed(unsigned char c) {
  PadEvent event;
  if (m_nFrameCount >= kFrameBufSize || m_nFrameCount < 0) m_nFrameCount = 0;
  m_FrameBuf[m_nFrameCount++] = c;

  if (m_nPadRequest == PAD_REQ_NONE) return event;
  if (m_nFramePhase == FRAME_WAIT_STX) {
    if (c == STX) {
      Reset();
      m_nFramePhase = FRAME_HEADER;
    }
    return event;
  }

  const bool header = m_nFramePhase == FRAME_HEADER;
  const bool body = m_nFramePhase == FRAME_BODY;
  // Starts the body of an answer whose command byte c has just arrived.
  auto startBody = [this](int phase) {
    m_nFrameLen = TwoBefore();
    ClearBuffer();
    m_nFrameCount = 0;
    m_nFramePhase = phase;
  };

  switch (m_nPadRequest) {
    case PAD_REQ_INIT:
      if (header && (c == ACK || c == ESC)) {
        m_nFrameLen = TwoBefore();
        ClearBuffer();
        m_FrameBuf[0] = c;
        m_nFrameCount = 1;
        m_nFramePhase = FRAME_BODY;
        if (c == ESC) event.outcome = PadOutcome::Cancel;
      } else if (body && m_nFrameCount == m_nFrameLen + 1 && m_FrameBuf[0] == ACK) {
        // Only the ACK makes the pad ready: an ESC frame has already given its cancel.
        event.outcome = PadOutcome::PadReady;
      }
      break;

    case PAD_REQ_SIGN:
      if (header && c == ANS_STOP) {
        m_nFrameCount = 0;
        event.outcome = PadOutcome::Cancel;
      } else if (header && c == ANS_SIGN_DATA) {
        startBody(FRAME_SIGNDATA);
        event.outcome = PadOutcome::SignDataBegins;
      } else if (m_nFramePhase == FRAME_SIGNDATA && m_nFrameCount == m_nFrameLen) {
        event.outcome = PadOutcome::SignDataComplete;
      } else if (header && c == ANS_POINT) {
        ClearBuffer();
        m_nFrameCount = 0;
        m_nFramePhase = FRAME_BODY;
        event.outcome = PadOutcome::PointBegins;
      } else if (body && c == ETX) {
        int before = Before(1);
        if (before == 0xEE) {
          event.outcome = PadOutcome::SignCleared;
        } else if (before == ANS_STOP) {
          m_nFrameCount = 0;
          event.outcome = PadOutcome::Cancel;
        } else {
          if (m_nFrameCount == 3 && m_FrameBuf[0] <= 128 && m_FrameBuf[1] <= 64) {
            event.outcome = PadOutcome::Point;
            event.x = m_FrameBuf[0];
            event.y = m_FrameBuf[1];
          }
          ClearBuffer();
          m_nFrameCount = 0;
          m_nFramePhase = FRAME_WAIT_STX;
        }
      }
      break;

    case PAD_REQ_SIGNDATA:
      if (header && c == ANS_SIGN_DATA) {
        startBody(FRAME_BODY);
      } else if (body && m_nFrameCount == m_nFrameLen) {
        event.outcome = PadOutcome::SignDataComplete;
      }
      break;

    case PAD_REQ_PIN:
      if (header && c == ANS_PIN) {
        startBody(FRAME_BODY);
      } else if (header && c == ETX && Before(1) == EOT) {
        m_nFrameCount = 0;
        event.outcome = PadOutcome::Cancel;
      } else if (header && Before(1) == ANS_STOP) {
        m_nFrameCount = 0;
        event.outcome = PadOutcome::Cancel;
      } else if (body && m_nFrameCount == m_nFrameLen) {
        event.outcome = PadOutcome::PinComplete;
      }
      break;

    case PAD_REQ_PINENC:
      if (header && c == ANS_PIN_ENC) {
        startBody(FRAME_BODY);
      } else if (header && c == ETX && Before(1) == EOT) {
        event.outcome = PadOutcome::Cancel;
      } else if (header && Before(1) == ANS_STOP) {
        event.outcome = PadOutcome::Cancel;
      } else if (body && m_nFrameCount == m_nFrameLen) {
        event.outcome = PadOutcome::PinEncComplete;
      }
      break;

    default:
      break;
  }
  return event;
}

int CPadReceiveParser::DataLength() const {
  int n = m_nFrameLen - 2;
  if (n < 0) return 0;
  return n > kFrameBufSize ? kFrameBufSize : n;
}

int CPadReceiveParser::CopySignText(char* out, int outSize, int* declaredLength) const {
  int declared = m_FrameBuf[16] * 256 + m_FrameBuf[17];
  if (declaredLength != nullptr) *declaredLength = declared;
  if (out == nullptr || outSize <= 0) return 0;
  // The text that the frame really carries after its 18 leading bytes.
  int carried = DataLength() - kSignTextOffset;
  int n = declared;
  if (n > carried) n = carried;
  if (n > kMaxSignTextInBuffer) n = kMaxSignTextInBuffer;
  if (n > outSize - 1) n = outSize - 1;
  if (n < 0) n = 0;
  std::memcpy(out, m_FrameBuf + kSignTextOffset, static_cast<size_t>(n));
  out[n] = '\0';
  return n;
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
