// The payment-terminal link: 9600 baud 8N1, frames STX .. ETX + check byte, single bytes ACK,
// NAK, EOT, 0xA1 and 0xBC, over the serial link. The export's thread writes to the port and
// parses what the terminal sends.
#pragma once
#include <cstdint>

#include "platform/seriallink.h"

constexpr int kTermBufSize = 4096;

// What the terminal last sent (gnTermState).
enum : int {
  TERM_STATE_NONE = 0,
  TERM_STATE_ACK = 1,
  TERM_STATE_NAK = 3,
  TERM_STATE_EOT = 4,
  TERM_STATE_FRAME = 5,
  TERM_STATE_GOOD_FRAME = 6,
  TERM_STATE_ENDED = 7,
  TERM_STATE_LINK_FAILED = 8,
};

// The terminal's byte parser: no I/O, no threads. Feed returns the state a byte sets, or
// TERM_STATE_NONE. Outside a frame the single bytes are states and STX starts a frame; inside
// one every byte is collected, and a byte after an ETX is tried as the check byte over
// everything since STX (a wrong one leaves the frame open). After a good frame only EOT counts.
// An opening carries one response frame: the collection is not reset.
class TermFrameParser {
 public:
  TermFrameParser() { Reset(); }
  void Reset();
  int Feed(unsigned char b);
  // The good frame, STX through ETX, and its length with the check byte (after GOOD_FRAME).
  const unsigned char* Frame() const { return collect_; }
  int FrameLen() const { return frameLen_; }

 private:
  enum class Phase { Idle, InFrame, FrameDone };
  Phase phase_ = Phase::Idle;
  unsigned char collect_[kTermBufSize];
  int count_ = 0;
  int frameLen_ = 0;
};

// The last frame whose check byte matched, STX through ETX, zero after it.
extern char gTermFrame[kTermBufSize];
// That frame's length, its check byte included.
extern int gTermFrameLen;
// The state the terminal set last.
extern int gnTermState;

// 1 when the port is open and its reader runs; 0 after any failure, with nothing left open.
int OpenTerminalPort(int port);
// Ends the link: drops DTR, stops the reader, closes the port.
void CloseTerminalPort();
// The count written, 0 when the port did not take the bytes within its write time-out.
int WriteTerminalPort(const char* bytes, int count);
// Writes the bytes one at a time; the number of bytes left unwritten.
int SendTerminalBytes(const char* bytes, int count);

// Parses what the terminal sends until a byte sets a state (stored in gnTermState, a good
// frame in gTermFrame first) and returns it; qov::platform::kLinkTimedOut at the deadline,
// kLinkHungUp once the terminal has hung up and everything before it was parsed.
int NextTerminalState(qov::platform::Deadline deadline);

// The log copy of a frame: the frame's text up to its first zero byte (at most length bytes)
// into output (kTermBufSize bytes, zero-terminated), the card field after the FS with the given
// index (0 = the first FS) masked with "****" by the rule of the command code.
void MaskCardField(const char* code, const char* frame, int length, int index, char* output);
