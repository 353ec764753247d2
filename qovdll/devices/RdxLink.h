// The card reader's serial link (38400 baud 8N1): port, reader thread, reply parser and the
// request builders. One link per process, used by one export call at a time.
//
// Reader frame: 0x6B, 0x00, LEN (16-bit big-endian payload count), command, LEN payload bytes,
// XOR check byte over everything before it. A reply counts as complete after LEN + 5 bytes
// (ACK and STX bytes are never counted); its data are the LEN bytes from frame byte 9 on.
#pragma once
#include <atomic>

namespace rdx {

constexpr int kRdxStoreSize = 4096;
constexpr unsigned char kRdxHead = 0x6B, kRdxStx = 0x02, kRdxAck = 0x06, kRdxNak = 0x15;
constexpr unsigned char kRdxLogon = 0xAA, kRdxDataRequest = 0x0A, kRdxEnd = 0x0C,
                        kRdxLogonResponse = 0xAC;
constexpr unsigned char kRdxTagCardNo = 0x0B, kRdxTagMemberNo = 0x20;
constexpr int kRdxMaxResponseData = 255;
// Time the link gives one write to leave the port.
constexpr unsigned kRdxWriteTimeoutMs = 1000;

// Published by the reader thread, read by the export once gRDXDataLen (stored last, with
// release) is above 0. Only the first publication of an opening with data length above 0
// stands: a later reply of the same opening is acknowledged and a later NAK ignored, and
// neither changes them, so the export never reads a frame that is being rewritten.
extern unsigned char gRdxFrame[kRdxStoreSize];
extern std::atomic<int> gRdxFrameLen;
extern unsigned char gRdxData[kRdxStoreSize];
extern std::atomic<int> gRDXDataLen;
// Set by the reader thread when the reader hangs up or the port fails.
extern std::atomic<bool> gRdxFault;

// Zeroes the stores and lengths; the link must be closed.
void ResetRdxStores();

// Opens "COM<port>" and starts the reader thread: 1, or 0 with everything released.
int OpenRdxPort(int port);
// Stops the reader thread, then closes the port; nothing when the link is closed.
void CloseRdxPort();
// Writes count bytes: the count when they all left within the write time-out, else 0.
int WriteRdxPort(const char* bytes, int count);
// Waits for earlier output to leave, then writes; the number of bytes left unwritten.
int SendRdxBytes(const char* bytes, int count);
// Hands received bytes to the reply parser, in order (the reader thread's handler).
void RdxReceived(const unsigned char* bytes, int count);

// Reads count hex digits: 0 with *value stored, -1 (value unchanged) at a non-digit.
int HexToInt(const char* text, int count, int* value);

// Sets byte 3 to length - 5, stores the XOR of bytes 0 .. length-1 after them and sends
// length + 1 bytes; the frame needs room for one byte more. Bytes left unwritten.
int SendRdxFrame(int length, char* frame);

// The request builders; each returns the bytes left unwritten (0 when all went out).
// A missing text or field is sent as zero bytes.
int SendRdxLogon(const char* logonText);
int SendRdxCardNoRequest(const char* field10, const char* field7);
int SendRdxMemberNoRequest(const char* field10, const char* field7);
int SendRdxCardMemberRequest(const char* field10, const char* field7);
int SendRdxEnd();
// length 0 to 255; any other length (or missing data) sends nothing and returns -1.
int SendRdxLogonResponse(const char* data, int length);

}  // namespace rdx
