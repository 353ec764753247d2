// The pad's one receive parser, for both pad links: fed one byte at a time, it reads a frame by
// position (STX, then either 0xB1 and a short frame of six bytes, or two LEN bytes, the command,
// LEN - 2 data bytes, ETX and the check byte) and reports what it recognised. Its strictness is
// what the two links differ in: the dialog's link takes only the answer to the request it waits
// on, checks neither ETX nor the check byte and passes over any other frame by its LEN; the link
// without dialog takes every frame and reports it only when ETX and the check byte are right.
// It does no I/O and keeps no thread.
#pragma once

#include "qovdll/core/LinkBytes.h"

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

// The largest answer the dialog takes: its LEN bytes from the command on (the pad init's ACK
// with its command byte).
constexpr int kFrameBufSize = 2048;
// The largest LEN the link without dialog takes.
constexpr int kCheckedMaxLen = 2048;

enum class PadStrictness {
  Lenient,  // the dialog's link: by the request, no ETX or check byte tested
  Checked,  // the link without dialog: every frame, ETX and check byte tested
};

enum class PadEvent {
  None,            // the byte was taken, nothing to act on
  PadReady,        // PAD_REQ_INIT: the pad's ACK frame is complete
  Cancel,          // ESC to the pad init; 0xBC; EOT to a PIN request
  PointBegins,     // PAD_REQ_SIGN: a 0xB1 point frame began
  Point,           // PAD_REQ_SIGN: one point (x at most 128, y at most 64), PointX and PointY
  SignCleared,     // PAD_REQ_SIGN: 0xEE 0xEE, the signature was cleared on the pad
  SignDataBegins,  // PAD_REQ_SIGN: the pad began sending its signature data on its own
  SignDataComplete,
  PinComplete,
  PinEncComplete,
  Frame,        // Checked: a good frame with a command byte; its command is Command()
  StatusError,  // Checked: a good short frame whose two values are not both 0xEE
};

// Largest PIN text the dialog keeps (without its terminating zero).
constexpr int kMaxPinChars = 41;
// Offset of the signature text in the 0xB2 data, and the most of it the buffer can hold.
constexpr int kSignTextOffset = 18;
constexpr int kMaxSignTextInBuffer = kFrameBufSize - kSignTextOffset;  // 2030

class PadParser {
 public:
  explicit PadParser(PadStrictness strictness = PadStrictness::Lenient) : strictness_(strictness) {
    Restart(PAD_REQ_NONE);
  }
  // Clears the buffer, which may hold a PIN answer.
  ~PadParser();
  PadParser(const PadParser&) = delete;
  PadParser& operator=(const PadParser&) = delete;

  // What each command does before it writes: buffer zero-filled, count, phase and length 0,
  // and the parser waiting on the command's request (a Checked parser waits on none and takes
  // every frame).
  void Restart(int request);

  // Runs the parser on one byte.
  PadEvent Feed(unsigned char c);

  int Request() const { return m_nPadRequest; }
  int Phase() const { return m_nFramePhase; }

  // --- Reading the frame just reported (by position; it stands until the next frame begins) ---

  // The command byte of the frame.
  unsigned char Command() const { return m_FrameBuf[2]; }
  // Its data bytes (between the command byte and ETX), and their count by LEN (LEN - 2, never
  // below 0 nor past what the parser takes).
  const unsigned char* Data() const { return m_FrameBuf + 3; }
  int DataLength() const;
  // The two values of the short frame just read (a point's x and y).
  int PointX() const { return m_Short[0]; }
  int PointY() const { return m_Short[1]; }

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
  bool Checked() const { return strictness_ == PadStrictness::Checked; }
  PadEvent OnHeader(unsigned char c);
  PadEvent OnShortFrame(unsigned char c);
  PadEvent OnBody(unsigned char c);
  PadEvent OnCommand(unsigned char cmd);
  PadEvent OnFrameEnd();
  void Skip(int count);
  void Drop();
  void ClearBuffer();

  PadStrictness strictness_;
  unsigned char m_FrameBuf[qov::kFrameStoreSize];  // the frame from LEN's high byte on
  int m_nPadRequest = PAD_REQ_NONE;
  int m_nFrameCount = 0;  // bytes of the frame in m_FrameBuf
  int m_nFrameLen = 0;    // LEN of the frame being read
  int m_nFramePhase = FRAME_WAIT_STX;
  int m_nHeaderPos = 0;           // position in the frame of the byte just read (STX is 0)
  int m_nSkipLeft = 0;            // FRAME_SKIP: bytes of the frame still to pass over
  unsigned char m_Short[4] = {};  // a short frame's two values, third byte and check byte
};

}  // namespace qov::pad
