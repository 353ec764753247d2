// The payment-terminal link: 9600 baud 8N1, frames STX .. ETX + check byte, single bytes ACK,
// NAK, EOT, 0xA1 and 0xBC. One reader thread per opening parses what the terminal sends and
// publishes it to the export's thread; the export's thread alone writes to the port.
#pragma once
#include <atomic>
#include <cstdint>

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

// The last frame whose check byte matched, STX through ETX, zero after it.
extern char gTermFrame[kTermBufSize];
// That frame's length, its check byte included; stored before the good-frame state.
extern std::atomic<int> gTermFrameLen;
// The state the reader set last (stored with release after gTermFrame and gTermFrameLen).
extern std::atomic<int> gnTermState;

// 1 when the port is open and its reader runs; 0 after any failure, with nothing left open.
int OpenTerminalPort(int port);
// Ends the link: drains what was written, drops DTR, stops the reader, closes the port.
void CloseTerminalPort();
// The count written, 0 when the port did not take the bytes within its write time-out.
int WriteTerminalPort(const char* bytes, int count);
// Writes the bytes one at a time; the number of bytes left unwritten.
int SendTerminalBytes(const char* bytes, int count);

// The reader keeps every state it sets in order, so that the export's thread sees each one even
// when the terminal sends several in one burst (ACK and its response frame, a frame and its EOT).
// The next state in order, or TERM_STATE_NONE when none is waiting.
int TakeTerminalState();
// True once the port has hung up or failed; every state the reader set before it is then waiting.
bool TerminalLinkFailed();

// The log copy of a frame: the frame's text up to its first zero byte (at most length bytes)
// into output (kTermBufSize bytes, zero-terminated), the card field after the FS with the given
// index (0 = the first FS) masked with "****" by the rule of the command code.
void MaskCardField(const char* code, const char* frame, int length, int index, char* output);
