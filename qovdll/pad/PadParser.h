// The pad dialog's receive parser: fed one byte at a time from the port's ring, it collects the
// answer to the request it waits on and reports what it recognised. It checks neither ETX nor
// the check byte of an answer; it finds its way back into the stream at a STX in
// FRAME_WAIT_STX, at every reset (every command but QovPad_SignEnd) and when its 2048-byte
// buffer wraps.
#pragma once

namespace qov::pad {

// The request whose answer the parser waits on (m_nPadRequest).
constexpr int PAD_REQ_NONE = 0, PAD_REQ_INIT = 1, PAD_REQ_SIGN = 2, PAD_REQ_SIGNDATA = 3,
              PAD_REQ_PIN = 4, PAD_REQ_PINENC = 5;
// Phases (m_nFramePhase).
constexpr int FRAME_WAIT_STX = 0, FRAME_HEADER = 1, FRAME_BODY = 2, FRAME_SIGNDATA = 3;

constexpr int kFrameBufSize = 2048;

enum class PadOutcome {
  None,            // the byte was collected, nothing to act on
  PadReady,        // PAD_REQ_INIT: the pad's ACK frame is complete
  Cancel,          // ESC to the pad init; 0xBC; EOT to a PIN request
  PointBegins,     // PAD_REQ_SIGN: a 0xB1 point frame began
  Point,           // PAD_REQ_SIGN: one point (x at most 128, y at most 64)
  SignCleared,     // PAD_REQ_SIGN: 0xEE 0xEE, the signature was cleared on the pad
  SignDataBegins,  // PAD_REQ_SIGN: the pad began sending its signature data on its own
  SignDataComplete,
  PinComplete,
  PinEncComplete,
};

struct PadEvent {
  PadOutcome outcome = PadOutcome::None;
  int x = 0, y = 0;  // Point only
};

// Largest PIN and signature texts the dialog keeps (without their terminating zero).
constexpr int kMaxPinChars = 41;
constexpr int kMaxSignChars = 2047;
// Offset of the signature text in the 0xB2 data, and the most of it the buffer can hold.
constexpr int kSignTextOffset = 18;
constexpr int kMaxSignTextInBuffer = kFrameBufSize - kSignTextOffset;  // 2030

class CPadReceiveParser {
 public:
  CPadReceiveParser() { Reset(); }
  // Clears the buffer, which may hold a PIN answer.
  ~CPadReceiveParser();

  // Parser reset: buffer zero-filled, count, phase and length 0. The request stays.
  void Reset();
  // What each command does before it writes: Reset, then wait on its request.
  void StartRequest(int request) {
    Reset();
    m_nPadRequest = request;
  }

  // Runs the parser on one byte taken from the ring.
  PadEvent Feed(unsigned char c);

  // After a complete outcome the buffer holds, from its first byte, the answer's data, ETX and
  // check byte (for PAD_REQ_INIT, the command byte first).
  const unsigned char* Buffer() const { return m_FrameBuf; }
  // Data bytes of the complete answer by its LEN (LEN - 2, never below 0 nor past the buffer).
  int DataLength() const;

  // --- Reading the complete answers (bounded by what the frame carries) ---

  // Signature data: L from data bytes 16 and 17 (big-endian), and the text that follows, cut to
  // what the frame carries, to kMaxSignTextInBuffer and to outSize - 1; out is zero-terminated.
  // Returns the number of bytes copied; *declaredLength receives L as sent.
  int CopySignText(char* out, int outSize, int* declaredLength) const;

  // PIN answer: two digits n, then n characters. Returns n and copies the characters with a
  // terminating zero, or returns 0 and copies nothing (out stays as it was) when the answer is
  // bad: n is 0, n is more than the frame carries, or more than outSize - 1 (at most
  // kMaxPinChars for the dialog's field).
  int CopyPin(char* out, int outSize) const;

  // Encrypted PIN answer: count c (two digits, not 0), two skipped bytes, the 16-byte block.
  // Returns c and copies the 16 bytes (no terminating zero is added), or 0 when the count is 0
  // or the frame is too short to carry the block.
  int CopyPinEncBlock(unsigned char block[16]) const;

  // The state, under its own names (the dialog reads and sets them as it needs).
  unsigned char m_FrameBuf[kFrameBufSize];
  int m_nPadRequest = PAD_REQ_NONE;
  int m_nFrameCount = 0;
  int m_nFrameLen = 0;
  int m_nFramePhase = FRAME_WAIT_STX;

 private:
  int Before(int back) const;      // the byte stored back places before the newest, -1 if none
  int TwoBefore() const;           // the two bytes before the newest as a big-endian value
  void ClearBuffer();
};

}  // namespace qov::pad
