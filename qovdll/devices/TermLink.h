// The payment-terminal link: 9600 baud 8N1, frames STX .. ETX + check byte, single bytes ACK,
// NAK, EOT, 0xA1 and 0xBC, over the serial link. The export's thread writes to the port and
// parses what the terminal sends, through the one session.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/seriallink.h"
#include "qovdll/core/DeviceSession.h"
#include "qovdll/core/LinkBytes.h"

constexpr uint32_t kTermBaud = 9600;

// What the terminal sent. The parser's events have the values gnTermState keeps; the session
// adds the ends of its wait, which are never stored there.
enum class TermEvent : int {
  None = 0,        // nothing that sets a state
  Ack = 1,         // ACK
  Nak = 3,         // NAK
  Eot = 4,         // EOT after a good frame
  Frame = 5,       // STX: a frame begins
  GoodFrame = 6,   // a frame whose check byte matched
  Ended = 7,       // 0xBC: the terminal ended the call
  LinkFailed = 8,  // 0xA1: the terminal's approval link failed
  TimedOut = -1,   // the deadline passed
  HungUp = -2,     // the terminal hung up and everything before it was parsed
};

// The terminal's byte parser: no I/O, no threads. Feed returns the event a byte sets, or None.
// Outside a frame the single bytes are events and STX starts a frame; inside one every byte is
// collected, and a byte after an ETX is tried as the check byte over everything since STX (a
// wrong one leaves the frame open). After a good frame only EOT counts. An opening carries one
// response frame: the collection is not reset.
class TermFrameParser {
 public:
  TermFrameParser() { Reset(); }
  void Reset();
  TermEvent Feed(unsigned char b);
  // The good frame, STX through ETX, and its length with the check byte (after GoodFrame).
  const unsigned char* Frame() const { return collect_; }
  int FrameLen() const { return frameLen_; }

 private:
  enum class Phase { Idle, InFrame, FrameDone };
  Phase phase_ = Phase::Idle;
  unsigned char collect_[qov::kFrameStoreSize];
  int count_ = 0;
  int frameLen_ = 0;
};

// The terminal's link for one call at a time: the device session, the parser and the stores.
class TermSession {
 public:
  // Opens "COM<port>" at the terminal's line settings with its reader running, a clean parser
  // and an empty frame store; false after any failure, with nothing left open.
  bool Open(int port);
  // Ends the link: drops DTR, stops the reader, closes the port.
  void Close();
  // Writes after any earlier output still queued, within the links' one write budget.
  bool Write(const void* bytes, size_t count);
  // Parses what the terminal sends until a byte sets a state (a good frame stored first, then
  // the state), the deadline passes or the terminal has hung up.
  TermEvent Await(qov::platform::Deadline until);

  // The last frame whose check byte matched, STX through ETX, zero after it.
  char frame[qov::kFrameStoreSize] = {};
  // That frame's length, its check byte included.
  int frameLen = 0;
  // The state the terminal set last (a TermEvent value from the parser).
  int state = 0;

 private:
  void StoreFrame();

  qov::DeviceSession link_{kTermBaud, qov::DtrOnClose::Drop};
  TermFrameParser parser_;
};

// The one session of the exports.
extern TermSession gTermSession;

// The module's names for the session's stores.
extern char (&gTermFrame)[qov::kFrameStoreSize];
extern int& gTermFrameLen;
extern int& gnTermState;

// 1 when the port is open and its reader runs; 0 after any failure, with nothing left open.
int OpenTerminalPort(int port);
// Ends the link: drops DTR, stops the reader, closes the port.
void CloseTerminalPort();
// The count written, 0 when the port did not take the bytes within the write budget.
int WriteTerminalPort(const char* bytes, int count);
// Writes the bytes one at a time; the number of bytes left unwritten.
int SendTerminalBytes(const char* bytes, int count);

// The log copy of a frame: the frame's text up to its first zero byte (at most length bytes)
// into output (qov::kFrameStoreSize bytes, zero-terminated), the card field after the FS with
// the given index (0 = the first FS) masked with "****" by the rule of the command code.
void MaskCardField(const char* code, const char* frame, int length, int index, char* output);
