#include "qovdll/devices/RdxLink.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "platform/serial.h"

namespace plat = qov::platform;

namespace rdx {

unsigned char gRdxFrame[kRdxStoreSize];
std::atomic<int> gRdxFrameLen{0};
unsigned char gRdxData[kRdxStoreSize];
std::atomic<int> gRDXDataLen{0};
std::atomic<bool> gRdxFault{false};

namespace {

constexpr uint32_t kBaud = 38400;
// Published in place of a reply when the reader refuses: NAK in byte 1, the code "01" in 5 and 6.
constexpr unsigned char kRefusalFrame[8] = {0x6B, 0x15, 0x00, 0x02, 0x0B, 0x30, 0x31, 0x20};

plat::SerialPort gRdxPort;
bool gRdxRun = false;  // the export thread's view: open from a successful open to the close

// The reader thread's collection; reset by each opening before the thread starts.
unsigned char gRdxCollect[kRdxStoreSize];
int gRdxCollected = 0;
bool gRdxReplyDone = false;  // a reply of this opening is complete: take no further reply
bool gRdxCheckNext = false;  // the next byte is the complete reply's check byte
bool gRdxPublished = false;  // a result with data length above 0 has been published

void SendAck() {
  const char ack = static_cast<char>(kRdxAck);
  WriteRdxPort(&ack, 1);
}

// The payload count of the collected header, read through its hex digits.
int CollectedLen() {
  char hi[3], lo[3], both[5];
  std::snprintf(hi, sizeof hi, "%02x", gRdxCollect[2]);
  std::snprintf(lo, sizeof lo, "%02x", gRdxCollect[3]);
  std::snprintf(both, sizeof both, "%s%s", hi, lo);
  int len = -1;
  HexToInt(both, 4, &len);
  return len;
}

// Only the NAK that publishes is acknowledged: a reader that floods NAKs while it reads
// nothing could otherwise keep this thread (and the close that joins it) in writes for long.
void PublishRefusal() {
  if (gRdxPublished) return;
  std::memcpy(gRdxFrame, kRefusalFrame, sizeof kRefusalFrame);
  gRdxFrameLen.store(static_cast<int>(sizeof kRefusalFrame), std::memory_order_release);
  SendAck();
  gRdxPublished = true;
  gRDXDataLen.store(2, std::memory_order_release);
}

void PublishReply(int len) {
  if (!gRdxPublished) {
    std::memset(gRdxFrame, 0, sizeof gRdxFrame);
    std::memcpy(gRdxFrame, gRdxCollect, static_cast<size_t>(gRdxCollected));
    gRdxFrameLen.store(gRdxCollected, std::memory_order_release);
    std::memset(gRdxData, 0, sizeof gRdxData);
    // Only LEN + 5 bytes are collected, so the last data bytes stay zero.
    int have = gRdxCollected - 9;
    if (have > len) have = len;
    if (have > 0) std::memcpy(gRdxData, gRdxCollect + 9, static_cast<size_t>(have));
  }
  SendAck();
  if (!gRdxPublished) {
    gRdxPublished = len > 0;
    gRDXDataLen.store(len, std::memory_order_release);
  }
}

void ParseByte(unsigned char b) {
  // The check byte after a complete reply is not looked at; taken as a control byte, a check
  // byte of 0x15 would turn a good reply into a refusal.
  if (gRdxCheckNext) {
    gRdxCheckNext = false;
    return;
  }
  if (b == kRdxAck || b == kRdxStx) return;
  if (b == kRdxNak) {
    PublishRefusal();
    return;
  }
  if (gRdxCollected >= kRdxStoreSize) return;
  gRdxCollect[gRdxCollected++] = b;
  if (gRdxReplyDone || gRdxCollected < 5) return;
  int len = CollectedLen();
  if (len >= 0 && gRdxCollected == len + 5) {
    gRdxReplyDone = true;
    gRdxCheckNext = true;
    PublishReply(len);
  }
}

}  // namespace

void ResetRdxStores() {
  std::memset(gRdxFrame, 0, sizeof gRdxFrame);
  std::memset(gRdxData, 0, sizeof gRdxData);
  gRdxFrameLen.store(0, std::memory_order_release);
  gRDXDataLen.store(0, std::memory_order_release);
  gRdxFault.store(false, std::memory_order_release);
}

int OpenRdxPort(int port) {
  if (gRdxRun) CloseRdxPort();
  gRdxRun = false;
  // Every port number by the same name; PortDevice refuses numbers below 1.
  std::string device = plat::PortDevice("COM" + std::to_string(port));
  if (device.empty() || !gRdxPort.Open(device, kBaud)) return 0;
  gRdxPort.PurgeInput();  // nothing the reader sent before this call belongs to it
  std::memset(gRdxCollect, 0, sizeof gRdxCollect);
  gRdxCollected = 0;
  gRdxReplyDone = false;
  gRdxCheckNext = false;
  gRdxPublished = false;
  gRdxFault.store(false, std::memory_order_release);
  gRdxRun = true;
  bool started = gRdxPort.StartReader(
      [](const unsigned char* data, size_t len) { RdxReceived(data, static_cast<int>(len)); },
      [] { gRdxFault.store(true, std::memory_order_release); });
  if (!started) {
    CloseRdxPort();
    return 0;
  }
  return 1;
}

void CloseRdxPort() {
  if (!gRdxRun) return;
  gRdxRun = false;
  gRdxPort.Close();  // joins the reader thread before the descriptor goes
}

int WriteRdxPort(const char* bytes, int count) {
  if (bytes == nullptr || count <= 0) return 0;
  plat::SerialWrite r = gRdxPort.Write(bytes, static_cast<size_t>(count), kRdxWriteTimeoutMs);
  return r == plat::SerialWrite::Done ? count : 0;
}

int SendRdxBytes(const char* bytes, int count) {
  gRdxPort.DrainOutput(kRdxWriteTimeoutMs);
  int left = count;
  while (left > 0) {
    int n = WriteRdxPort(bytes + (count - left), left);
    if (n <= 0) break;
    left -= n;
  }
  return left;
}

void RdxReceived(const unsigned char* bytes, int count) {
  for (int i = 0; bytes != nullptr && i < count; ++i) ParseByte(bytes[i]);
}

int HexToInt(const char* text, int count, int* value) {
  int v = 0;
  for (int i = 0; i < count; ++i) {
    char c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return -1;
    v = v * 16 + d;
  }
  *value = v;
  return 0;
}

int SendRdxFrame(int length, char* frame) {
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

void CopyField(char* to, const char* field, size_t size) {
  if (field == nullptr) std::memset(to, 0, size);
  else std::memcpy(to, field, size);
}

// The 7-byte field goes first, the 10-byte field after it, then the tags.
int SendDataRequest(const char* field10, const char* field7, const unsigned char* tags, int tagCount) {
  char frame[32];
  StartFrame(frame, kRdxDataRequest);
  CopyField(frame + 5, field7, 7);
  CopyField(frame + 12, field10, 10);
  int at = 22;
  for (int i = 0; i < tagCount; ++i) {
    frame[at++] = static_cast<char>(tags[i]);
    frame[at++] = static_cast<char>(0xFF);
    frame[at++] = static_cast<char>(0xFF);
  }
  return SendRdxFrame(at, frame);
}

}  // namespace

int SendRdxLogon(const char* logonText) {
  char frame[16];
  StartFrame(frame, kRdxLogon);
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

int SendRdxLogonResponse(const char* data, int length) {
  if (length < 0 || length > kRdxMaxResponseData || (data == nullptr && length > 0)) return -1;
  char frame[1024];
  StartFrame(frame, kRdxLogonResponse);
  if (length > 0) std::memcpy(frame + 5, data, static_cast<size_t>(length));
  return SendRdxFrame(length + 5, frame);
}

}  // namespace rdx
