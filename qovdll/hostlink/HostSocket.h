// The host link's socket and frame reader, shared by the exchange and its reversal.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr unsigned char STX = 0x02, ETX = 0x03, EOT = 0x04, ENQ = 0x05, ACK = 0x06, LF = 0x0A,
                        NAK = 0x15, FS = 0x1C;
constexpr int kHostBufSize = 4096;

// One set per thread, so that calls from different threads run their exchanges side by side.
// gHostSocket: the running exchange's socket, -1 when none; gHostRecvBuf: the last frame
// received; gnHostRecvLen: its length (1 to 4096).
extern thread_local int gHostSocket;
extern thread_local unsigned char gHostRecvBuf[kHostBufSize];
extern thread_local int gnHostRecvLen;

// Sets gHostSocket to -1 (closing a socket this thread left open); the socket layer needs no
// start on this platform. Always 1.
int StartSockets();
// Counterpart of StartSockets; nothing to stop on this platform.
void StopSockets();
// Creates the socket into gHostSocket and connects it within 15 s: 1 when connected, else 0.
int OpenHostSocket(const char* hostAddress, long port);
// Non-blocking connect with a time-out; the socket is blocking again afterwards.
int ConnectWithTimeout(int sock, const char* hostAddress, long port, uint32_t timeoutMs);
// Sends the zero-terminated text in one call; on an empty text or a short or failed send the
// socket is closed (gHostSocket becomes -1) and the result is 0.
int SendHostFrame(const char* text);
// Sends raw bytes (acknowledgements); the outcome is the caller's to ignore.
void SendHostBytes(const unsigned char* bytes, size_t len);
// Reads one frame byte by byte into gHostRecvBuf once the socket is readable. Once the first
// byte is in, the frame must end within windowMs; a frame that does not is a receive failure,
// except a greeting run of one or two ENQ (enqRunMayEndByTime), which the window then ends.
// On failure the socket is closed (gHostSocket -1) and gHostRecvBuf is unchanged.
int ReceiveHostFrame(uint32_t windowMs, bool enqRunMayEndByTime);
// Closes gHostSocket if open and sets it to -1.
void CloseHostSocket();

// Closes gHostSocket when it goes out of scope, so that no way out of a call keeps a socket.
class HostSocketScope {
 public:
  HostSocketScope() = default;
  ~HostSocketScope() { CloseHostSocket(); }
  HostSocketScope(const HostSocketScope&) = delete;
  HostSocketScope& operator=(const HostSocketScope&) = delete;
};
