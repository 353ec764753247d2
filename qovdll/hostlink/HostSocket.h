// The host link's socket, its frame reader and the session that the exchange and its reversal
// both run their steps through.
#pragma once
#include <cstddef>
#include <cstdint>

#include "qovdll/hostlink/HostFrame.h"
#include "qovdll/core/LinkBytes.h"

// One set per thread, so that calls from different threads run their exchanges side by side.
// gHostSocket: the running exchange's socket, -1 when none; gHostRecvBuf: the last frame
// received; gnHostRecvLen: its length (1 to 4096).
extern thread_local int gHostSocket;
extern thread_local unsigned char gHostRecvBuf[qov::kFrameStoreSize];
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
// Reads one frame byte by byte through parser into gHostRecvBuf once the socket is readable.
// Once the first byte is in, the frame must end within windowMs; a frame that does not is a
// receive failure, except a greeting run of one or two ENQ (enqRunMayEndByTime), which the
// window then ends. On failure the socket is closed (gHostSocket -1) and gHostRecvBuf is
// unchanged.
int ReceiveHostFrame(qov::HostFrameParser& parser, uint32_t windowMs, bool enqRunMayEndByTime);
// Closes gHostSocket if open and sets it to -1.
void CloseHostSocket();

namespace qov {

// What one step of the link came to.
enum class HostReply {
  SendFailed,     // the frame did not go out (the socket is closed)
  TimedOut,       // nothing became readable within the wait
  ReceiveFailed,  // the host closed, or a frame did not end within its window
  Ack,
  Nak,
  Eot,
  Frame,       // a frame whose check byte is right
  CheckError,  // any other unit
};

// Whether the reply brought a unit into gHostRecvBuf.
inline bool Received(HostReply reply) {
  return reply != HostReply::SendFailed && reply != HostReply::TimedOut &&
         reply != HostReply::ReceiveFailed;
}

// A frame to send: its zero-terminated wire text and the copy of it the log shows, with the
// log lines of its send (each with one "%.*s" for the shown copy).
struct HostOutgoing {
  const char* text;
  const unsigned char* shown;
  int shownLen;
  const char* sentLine;
  const char* failedLine;
};

// One connection to the host on this thread's gHostSocket: the exchange and the reversal each
// run one. Its steps store what they receive in gHostRecvBuf and gnHostRecvLen; the socket is
// closed when the session ends, so that no way out of a call keeps it.
class HostSession {
 public:
  HostSession() = default;
  // A session that never started leaves this thread's socket as it found it.
  ~HostSession() {
    if (started_) Close();
  }
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  bool Start() {
    started_ = true;
    return StartSockets() != 0;
  }
  bool Open(const char* hostAddress, long port) { return OpenHostSocket(hostAddress, port) != 0; }
  void Close() {
    CloseHostSocket();
    StopSockets();
  }
  // Waits up to waitMs for the greeting: true when it came and begins with ENQ.
  bool Greeted(uint32_t waitMs);
  // Sends out (when given), then waits up to waitMs for the next unit and classifies it by its
  // first byte and its check byte.
  HostReply Step(const HostOutgoing* out, uint32_t waitMs);
  void SendBytes(const unsigned char* bytes, size_t len) { SendHostBytes(bytes, len); }

 private:
  HostReply Receive(uint32_t waitMs, bool greeting);

  HostFrameParser parser_;
  bool started_ = false;
};

}  // namespace qov
