// The pad dialog's receive parser: fed one byte at a time, it collects the answer to the request
// it waits on and reports what it recognised. It reads a frame by position: after STX, a 0xB1
// starts a short frame of six bytes; otherwise two LEN bytes and the command byte follow, and a
// frame whose command the request does not expect is passed over whole by its LEN. It checks
// neither ETX nor the check byte of an answer. It does no I/O and keeps no thread: the dialog
// feeds it and acts on what it reports.
#pragma once

namespace qov::pad {

// The request whose answer the parser waits on (m_nPadRequest).
constexpr int PAD_REQ_NONE = 0, PAD_REQ_INIT = 1, PAD_REQ_SIGN = 2, PAD_REQ_SIGNDATA = 3,
              PAD_REQ_PIN = 4, PAD_REQ_PINENC = 5;
// Phases (m_nFramePhase): waiting for STX, reading LEN and the command, collecting an answer,
// collecting signature data the pad sends on its own, reading a short frame, passing over a
// frame not asked for, and done (an answer or a cancel was reported; bytes are passed over
// until the next Restart).
constexpr int FRAME_WAIT_STX = 0, FRAME_HEADER = 1, FRAME_BODY = 2, FRAME_SIGNDATA = 3,
              FRAME_SHORT = 4, FRAME_SKIP = 5, FRAME_DONE = 6;

constexpr int kFrameBufSize = 2048;

enum class PadOutcome {
  None,            // the byte was taken, nothing to act on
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
  CPadReceiveParser() { Restart(PAD_REQ_NONE); }
  // Clears the buffer, which may hold a PIN answer.
  ~CPadReceiveParser();
  CPadReceiveParser(const CPadReceiveParser&) = delete;
  CPadReceiveParser& operator=(const CPadReceiveParser&) = delete;

  // What each command does before it writes: buffer zero-filled, count, phase and length 0,
  // and the parser waiting on the command's request.
  void Restart(int request);

  // Runs the parser on one byte.
  PadEvent Feed(unsigned char c);

  int Request() const { return m_nPadRequest; }
  int Phase() const { return m_nFramePhase; }

  // After a complete outcome the buffer holds, from its first byte, the answer's data, ETX and
  // check byte (for PAD_REQ_INIT, the command byte first).
  const unsigned char* Buffer() const { return m_FrameBuf; }
  // Data bytes of the complete answer by its LEN (LEN - 2, never below 0 nor past the buffer).
  int DataLength() const;

  // --- Reading the complete answers (bounded by what the frame carries) ---

  // Signature data: L from data bytes 16 and 17 (big-endian) and the L bytes of text behind
  // them, copied with a terminating zero. The text must lie inside the frame and the buffer:
  // L at most LEN - 20 and at most kMaxSignTextInBuffer, and below outSize. Returns L, or -1
  // when L breaks a bound (out is then an empty text). *declaredLength receives L as sent.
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

 private:
  PadEvent OnCommand(unsigned char cmd);
  PadEvent OnShortFrame();
  void Collect(int phase, bool keepCommand, unsigned char cmd);
  void Skip(int count);
  void ClearBuffer();

  unsigned char m_FrameBuf[kFrameBufSize];
  int m_nPadRequest = PAD_REQ_NONE;
  int m_nFrameCount = 0;  // bytes in m_FrameBuf of the answer being collected
  int m_nFrameLen = 0;    // LEN of the frame being read
  int m_nFramePhase = FRAME_WAIT_STX;
  int m_nHeaderPos = 0;           // position in the frame of the byte just read (STX is 0)
  int m_nSkipLeft = 0;            // FRAME_SKIP: bytes of the frame still to pass over
  unsigned char m_Short[2] = {};  // the two value bytes of a short frame
};

}  // namespace qov::pad
