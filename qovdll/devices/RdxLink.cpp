/*
 * Runs each reader call over one process-wide session. Opening clears the parser and the stores,
 * and a request frame built here is sent. AwaitRdxReply then lets the session feed received bytes
 * to the parser until a complete reply or a NAK has been published into the frame and data stores
 * and acknowledged. The g-names are references into the session's fields, so the exports read
 * exactly what the Publish methods wrote. Outgoing frames all pass through SendRdxFrame, which
 * fills the length byte and appends the XOR check.
 */
#include "qovdll/devices/RdxLink.h"

#include <cstring>

#include "platform/memory.h"

namespace plat = qov::platform;

namespace rdx {

RdxSession gRdxSession;
// These are references: a write through gRdxFrame or gRDXDataLen lands in gRdxSession's own
// fields. ResetStores or WipeReply on the session clears what these names show.
unsigned char (&gRdxFrame)[qov::kFrameStoreSize] = gRdxSession.frame;
int& gRdxFrameLen = gRdxSession.frameLen;
unsigned char (&gRdxData)[qov::kFrameStoreSize] = gRdxSession.data;
int& gRDXDataLen = gRdxSession.dataLen;

namespace {

// Published in place of a reply when the reader refuses: NAK in byte 1, the code "01" in 5 and 6.
constexpr unsigned char kRefusalFrame[8] = {0x6B, qov::kNak, 0x00, 0x02, 0x0B, 0x30, 0x31, 0x20};

}  // namespace

// The collection is wiped and not only abandoned, because it holds raw reply bytes. Clearing done_
// lets the next opening complete a reply again.
void RdxReplyParser::Reset() {
  plat::SecureWipe(collect_, sizeof collect_);
  count_ = 0;
  done_ = false;
  checkNext_ = false;
}

// LEN is bytes 2 and 3, big-endian. For example, 0x00 0x3C gives 60, so the reply completes at 65
// collected bytes.
int RdxReplyParser::Len() const {
  if (count_ < 4) return -1;
  return (collect_[2] << 8) | collect_[3];
}

RdxEvent RdxReplyParser::Feed(unsigned char b) {
  // This runs before any other test, so a check byte that happens to equal NAK, ACK or STX is
  // skipped and not taken as a refusal.
  if (checkNext_) {
    checkNext_ = false;
    return RdxEvent::None;
  }
  if (count_ == 0 || done_) {
    if (b == qov::kAck || b == qov::kStx) return RdxEvent::None;
    if (b == qov::kNak) return RdxEvent::Refusal;
    if (done_) return RdxEvent::None;
  }
  // A reply longer than the collection never completes.
  if (count_ >= qov::kFrameStoreSize) return RdxEvent::None;
  collect_[count_++] = b;
  // With LEN 0 a reply completes at its fifth byte.
  if (count_ < 5 || count_ != Len() + 5) return RdxEvent::None;
  done_ = true;
  checkNext_ = true;
  return RdxEvent::Reply;
}

// The parser and the stores are cleared before the link opens, so even a failed opening leaves
// nothing of an earlier call to read.
bool RdxSession::Open(int port) {
  parser_.Reset();  // each opening starts with an empty collection
  ResetStores();
  return link_.Open(port);
}

void RdxSession::Close() { link_.Close(); }

bool RdxSession::Write(const void* bytes, size_t count) { return link_.Write(bytes, count); }

void RdxSession::ResetStores() {
  std::memset(frame, 0, sizeof frame);
  std::memset(data, 0, sizeof data);
  frameLen = 0;
  dataLen = 0;
}

// Unlike ResetStores, this uses SecureWipe and also resets the parser.
void RdxSession::WipeReply() {
  plat::SecureWipe(frame, sizeof frame);
  plat::SecureWipe(data, sizeof data);
  frameLen = 0;
  dataLen = 0;
  parser_.Reset();
}

void RdxSession::SendAck() { Write(&qov::kAck, 1); }

// dataLen is written last, after the frame is in place and the ACK has gone out. Its value of 2 is
// what stops AwaitRdxReply, and the exports read the code from frame bytes 5 and 6.
void RdxSession::PublishRefusal() {
  std::memcpy(frame, kRefusalFrame, sizeof kRefusalFrame);
  frameLen = static_cast<int>(sizeof kRefusalFrame);
  SendAck();
  dataLen = 2;
}

void RdxSession::PublishReply() {
  const int len = parser_.Len();
  std::memset(frame, 0, sizeof frame);
  std::memcpy(frame, parser_.Collected(), static_cast<size_t>(parser_.CollectedCount()));
  frameLen = parser_.CollectedCount();
  std::memset(data, 0, sizeof data);
  // Only LEN + 5 bytes are collected, so the last data bytes stay zero.
  int have = parser_.CollectedCount() - 9;
  // For example, LEN 60 collects 65 bytes and copies 56 of them, leaving the last 4 of the 60 data
  // bytes zero. With LEN below 5 nothing is copied. A LEN of 0 leaves dataLen at 0, so
  // AwaitRdxReply keeps waiting.
  if (have > len) have = len;
  if (have > 0) std::memcpy(data, parser_.Collected() + 9, static_cast<size_t>(have));
  SendAck();
  dataLen = len;
}

RdxEvent RdxSession::Await(plat::Deadline until) {
  RdxEvent e = RdxEvent::None;
  // The stores are published before feed returns, so they already hold the reply or refusal when
  // the event comes back.
  const auto feed = [&](unsigned char b) {
    e = parser_.Feed(b);
    if (e == RdxEvent::Reply) PublishReply();
    if (e == RdxEvent::Refusal) PublishRefusal();
    return e != RdxEvent::None;
  };
  const qov::SessionEnd end = link_.Await(until, feed);  // sets e first
  return qov::SessionEvent(end, e);
}

void ResetRdxStores() { gRdxSession.ResetStores(); }
void WipeRdxReply() { gRdxSession.WipeReply(); }

int OpenRdxPort(int port) { return gRdxSession.Open(port) ? 1 : 0; }

void CloseRdxPort() { gRdxSession.Close(); }

int WriteRdxPort(const char* bytes, int count) {
  if (bytes == nullptr || count <= 0) return 0;
  return gRdxSession.Write(bytes, static_cast<size_t>(count)) ? count : 0;
}

// This is count minus what was written. A failed write of 7 bytes returns 7, and a count of 0 or
// less returns the count itself.
int SendRdxBytes(const char* bytes, int count) { return count - WriteRdxPort(bytes, count); }

RdxWait AwaitRdxReply(plat::Deadline deadline) {
  for (;;) {
    switch (gRdxSession.Await(deadline)) {
      case RdxEvent::HungUp: return RdxWait::Fault;
      case RdxEvent::TimedOut: return RdxWait::TimedOut;
      default: break;
    }
    // An event that published nothing, such as a reply with LEN 0 or no event at all, loops and
    // waits again until the same deadline.
    if (gRDXDataLen > 0) return RdxWait::Published;
  }
}

int HexToInt(const char* text, int count, int* value) {
  int v = 0;
  for (int i = 0; i < count; ++i) {
    char c = text[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return -1;
    // Digits are read most significant first, so "1F" gives 1*16+15 = 31. A count of 0 stores 0.
    v = v * 16 + d;
  }
  *value = v;
  return 0;
}

int SendRdxFrame(int length, char* frame) {
  // Byte 2 stays as StartFrame set it. For example, SendRdxEnd's 5-byte frame gets byte 3 = 0 and
  // its check byte at index 5, so 6 bytes go out.
  frame[3] = static_cast<char>(length - 5);
  unsigned char x = 0;
  for (int i = 0; i < length; ++i) x ^= static_cast<unsigned char>(frame[i]);
  frame[length] = static_cast<char>(x);
  return SendRdxBytes(frame, length + 1);
}

namespace {

void StartFrame(char* frame, unsigned char command) {
  frame[0] = static_cast<char>(kRdxHead);
  frame[1] = frame[2] = frame[3] = 0;
  frame[4] = static_cast<char>(command);
}

// A field is binary: its full width goes out as the caller gave it, zero bytes included.
void CopyField(char* to, const char* field, size_t size) {
  // A null field still takes up its full width as zeros, so the offsets of the later fields do not
  // move.
  if (field == nullptr)
    std::memset(to, 0, size);
  else
    std::memcpy(to, field, size);
}

// The 7-byte field goes first, the 10-byte field after it, then the tags.
int SendDataRequest(const char* field10, const char* field7, const unsigned char* tags,
                    int tagCount) {
  // This needs 22 bytes of header and fields, two tags of three bytes (28 in all), and one check
  // byte.
  char frame[32];
  StartFrame(frame, kRdxDataRequest);
  CopyField(frame + 5, field7, 7);
  CopyField(frame + 12, field10, 10);
  int at = 22;
  for (int i = 0; i < tagCount; ++i) {
    frame[at++] = static_cast<char>(tags[i]);
    // Each tag goes out followed by 0xFF 0xFF.
    frame[at++] = static_cast<char>(0xFF);
    frame[at++] = static_cast<char>(0xFF);
  }
  return SendRdxFrame(at, frame);
}

}  // namespace

int SendRdxLogon(const char* logonText) {
  char frame[16];
  StartFrame(frame, kRdxLogon);
  // The frame is zeroed first, so a text shorter than 10 bytes is padded with zero bytes.
  std::memset(frame + 5, 0, 10);
  // At most 10 bytes, never past the text's terminator.
  if (logonText != nullptr) std::memcpy(frame + 5, logonText, strnlen(logonText, 10));
  return SendRdxFrame(15, frame);
}

int SendRdxCardNoRequest(const char* field10, const char* field7) {
  const unsigned char tags[] = {kRdxTagCardNo};
  return SendDataRequest(field10, field7, tags, 1);
}

int SendRdxMemberNoRequest(const char* field10, const char* field7) {
  const unsigned char tags[] = {kRdxTagMemberNo};
  return SendDataRequest(field10, field7, tags, 1);
}

int SendRdxCardMemberRequest(const char* field10, const char* field7) {
  const unsigned char tags[] = {kRdxTagCardNo, kRdxTagMemberNo};
  return SendDataRequest(field10, field7, tags, 2);
}

int SendRdxEnd() {
  char frame[6];
  StartFrame(frame, kRdxEnd);
  return SendRdxFrame(5, frame);
}

bool RdxLogonResponseLengthOk(const char* data, int length) {
  // data may be null only when length is 0.
  return length >= 0 && length <= kRdxMaxResponseData && (data != nullptr || length == 0);
}

int SendRdxLogonResponse(const char* data, int length) {
  if (!RdxLogonResponseLengthOk(data, length)) return -1;
  // The largest frame is 5 header bytes, 255 payload bytes and 1 check byte, which is 261 bytes.
  // With 255 payload bytes, SendRdxFrame sets byte 3 to 255.
  char frame[1024];
  StartFrame(frame, kRdxLogonResponse);
  if (length > 0) std::memcpy(frame + 5, data, static_cast<size_t>(length));
  return SendRdxFrame(length + 5, frame);
}

}  // namespace rdx
