// The card reader's link (38400 baud 8N1) over the serial link: the reply parser, the session
// that owns the link and the stores, the request builders, and the port functions the exports
// use. One session per process; the exports take one call at a time.
//
// Reader frame: 0x6B, 0x00, LEN (16-bit big-endian payload count), command, LEN payload bytes,
// XOR check byte over everything before it. A reply counts as complete after LEN + 5 bytes; its
// data are the LEN bytes from frame byte 9 on.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/seriallink.h"
#include "qovdll/core/DeviceSession.h"
#include "qovdll/core/LinkBytes.h"

namespace rdx {

constexpr unsigned char kRdxHead = 0x6B;
constexpr unsigned char kRdxLogon = 0xAA, kRdxDataRequest = 0x0A, kRdxEnd = 0x0C,
                        kRdxLogonResponse = 0xAC;
constexpr unsigned char kRdxTagCardNo = 0x0B, kRdxTagMemberNo = 0x20;
constexpr int kRdxMaxResponseData = 255;
constexpr uint32_t kRdxBaud = 38400;

enum class RdxEvent {
  None,      // nothing complete yet
  Reply,     // a reply of LEN + 5 bytes is complete (Collected, Len)
  Refusal,   // the reader sent NAK
  TimedOut,  // the session's wait ended at its deadline (never from the parser)
  HungUp,    // the reader hung up and every byte before it was parsed (never from the parser)
};

// The reply parser: no I/O, no threads. ACK and STX are dropped and NAK is a refusal only
// between replies (before the first reply byte and after a complete reply); inside a reply
// every byte is collected by position, because LEN and the data are binary and may hold any
// value. The byte after a complete reply is its check byte and is not looked at. A reply of
// the opening completes once; later bytes can only be a refusal.
class RdxReplyParser {
 public:
  RdxReplyParser() { Reset(); }
  void Reset();
  RdxEvent Feed(unsigned char b);
  const unsigned char* Collected() const { return collect_; }
  int CollectedCount() const { return count_; }
  // LEN of the collected header, -1 before its four bytes are in.
  int Len() const;

 private:
  unsigned char collect_[qov::kFrameStoreSize];
  int count_ = 0;
  bool done_ = false;       // a reply of this opening is complete
  bool checkNext_ = false;  // the next byte is that reply's check byte
};

// The reader's link for one call at a time: the device session, the parser and the stores of the
// reply.
class RdxSession {
 public:
  // Opens "COM<port>" at the reader's line settings with the reader thread running, an empty
  // collection and zeroed stores; false with everything released.
  bool Open(int port);
  // Ends the link; nothing when it is closed.
  void Close();
  // Writes after any earlier output still queued, within the links' one write budget.
  bool Write(const void* bytes, size_t count);
  // Parses what the reader sends until the parser has an event, the deadline passes or the
  // reader has hung up: a complete reply is published to the stores and acknowledged, and a
  // refusal publishes the refusal frame and is acknowledged, before the event returns.
  RdxEvent Await(qov::platform::Deadline until);
  // Zeroes the stores and lengths.
  void ResetStores();
  // Clears the stores and the parser's collection: a reply holds card data.
  void WipeReply();

  // Written as replies are parsed; dataLen above 0 means the others hold the reply (or the
  // refusal frame) that decides the call.
  unsigned char frame[qov::kFrameStoreSize] = {};
  int frameLen = 0;
  unsigned char data[qov::kFrameStoreSize] = {};
  int dataLen = 0;

 private:
  void SendAck();
  void PublishReply();
  void PublishRefusal();

  qov::DeviceSession link_{kRdxBaud};
  RdxReplyParser parser_;
};

// The one session of the exports.
extern RdxSession gRdxSession;

// The module's names for the session's stores.
extern unsigned char (&gRdxFrame)[qov::kFrameStoreSize];
extern int& gRdxFrameLen;
extern unsigned char (&gRdxData)[qov::kFrameStoreSize];
extern int& gRDXDataLen;

// Zeroes the stores and lengths.
void ResetRdxStores();
// The session's WipeReply, once a call has taken what it needs of the reply.
void WipeRdxReply();

// The session's Open: 1, or 0 with everything released.
int OpenRdxPort(int port);
// Ends the link; nothing when it is closed.
void CloseRdxPort();
// Writes count bytes: the count when they all left within the write budget, else 0.
int WriteRdxPort(const char* bytes, int count);
// Writes after any earlier output still queued; the number of bytes left unwritten.
int SendRdxBytes(const char* bytes, int count);

enum class RdxWait { Published, TimedOut, Fault };
// Awaits the session's events until gRDXDataLen is above 0, the deadline, or a hang-up.
RdxWait AwaitRdxReply(qov::platform::Deadline deadline);

// Reads count hex digits: 0 with *value stored, -1 (value unchanged) at a non-digit.
int HexToInt(const char* text, int count, int* value);

// Sets byte 3 to length - 5, stores the XOR of bytes 0 .. length-1 after them and sends
// length + 1 bytes; the frame needs room for one byte more. Bytes left unwritten.
int SendRdxFrame(int length, char* frame);

// The request builders; each returns the bytes left unwritten (0 when all went out).
// The logon text is taken up to its terminator (at most 10 bytes), zero bytes after it; the
// 10-byte and 7-byte fields are taken whole, zero bytes included. A missing text or field is
// sent as zero bytes.
int SendRdxLogon(const char* logonText);
int SendRdxCardNoRequest(const char* field10, const char* field7);
int SendRdxMemberNoRequest(const char* field10, const char* field7);
int SendRdxCardMemberRequest(const char* field10, const char* field7);
int SendRdxEnd();
// length 0 to 255; any other length (or missing data) sends nothing and returns -1.
int SendRdxLogonResponse(const char* data, int length);
bool RdxLogonResponseLengthOk(const char* data, int length);

}  // namespace rdx
