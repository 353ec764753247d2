/*
 * Runs this thread's host socket: a connect with a time limit, whole-frame sends, and a receive
 * that reads single bytes through a HostFrameParser into the thread-local receive buffer.
 * HostSession::Step sends a frame, then Receive waits until the socket is readable, reads one unit
 * and classifies it. Any send or receive failure closes the socket, so later sends on it do
 * nothing.
 */
#include "qovdll/hostlink/HostSocket.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/sockets.h"
#include "platform/waits.h"
#include "qovdll/core/Helpers.h"
#include "qovdll/hostlink/HostFrame.h"
#include "qovdll/core/Log.h"

thread_local int gHostSocket = -1;
thread_local unsigned char gHostRecvBuf[qov::kFrameStoreSize];
thread_local int gnHostRecvLen = 0;

namespace plat = qov::platform;

int StartSockets() {
  CloseHostSocket();
  return 1;
}

void StopSockets() {}

void CloseHostSocket() { plat::SocketClose(gHostSocket); }

int ConnectWithTimeout(int sock, const char* hostAddress, long port, uint32_t timeoutMs) {
  const char* why = nullptr;
  int ok =
      plat::SocketConnect(sock, hostAddress, static_cast<uint16_t>(port & 0xFFFF), timeoutMs, &why);
  if (!ok && why != nullptr) DebugTrace("%s", why);
  return ok;
}

int OpenHostSocket(const char* hostAddress, long port) {
  gHostSocket = plat::SocketOpenTcp();
  if (gHostSocket < 0) return 0;
  return ConnectWithTimeout(gHostSocket, hostAddress, port, plat::ScaledWait(15000));
}

int SendHostFrame(const char* text) {
  size_t len = std::strlen(text);
  if (len == 0 || gHostSocket < 0 ||
      plat::SocketSend(gHostSocket, text, len) != static_cast<long>(len)) {
    CloseHostSocket();
    return 0;
  }
  return 1;
}

void SendHostBytes(const unsigned char* bytes, size_t len) {
  if (gHostSocket >= 0) plat::SocketSend(gHostSocket, bytes, len);
}

// The first byte is read with no wait of its own, because Receive has already seen the socket
// readable. The window starts at that byte's tick, and the unsigned difference stays right across
// a tick wrap.
int ReceiveHostFrame(qov::HostFrameParser& parser, uint32_t windowMs, bool enqRunMayEndByTime) {
  parser.Restart();
  uint32_t firstTick = 0;
  for (;;) {
    if (parser.Length() > 0) {
      const uint32_t spent = plat::TickCount() - firstTick;
      const int ready =
          spent >= windowMs ? 0 : plat::SocketWaitReadable(gHostSocket, windowMs - spent);
      if (ready != 1) {
        // Only a window that ran out (ready 0), not a wait error, may end an ENQ run.
        if (enqRunMayEndByTime && ready == 0 && parser.IsEnqRun()) break;
        CloseHostSocket();
        return 0;
      }
    }
    unsigned char byte = 0;
    if (plat::SocketRecvByte(gHostSocket, &byte) != 1) {
      CloseHostSocket();
      return 0;
    }
    if (parser.Length() == 0) firstTick = plat::TickCount();
    if (parser.Feed(byte) != qov::HostFrameEvent::More) break;
  }
  // Clearing the buffer first keeps no tail of a longer earlier frame behind the new one.
  std::memset(gHostRecvBuf, 0, sizeof gHostRecvBuf);
  std::memcpy(gHostRecvBuf, parser.Bytes(), static_cast<size_t>(parser.Length()));
  gnHostRecvLen = parser.Length();
  return 1;
}

namespace {

bool CheckByteRight(const unsigned char* frame, int len) {
  // For STX 'A' ETX c, the check byte c must equal MakeLrc over 'A' ETX, that is every byte after
  // the first except the last.
  return len >= 2 && frame[len - 1] == MakeLrc(frame + 1, len - 2);
}

}  // namespace

namespace qov {

HostReply HostSession::Receive(uint32_t waitMs, bool greeting) {
  const uint32_t scaledMs = plat::ScaledWait(waitMs);
  if (plat::SocketWaitReadable(gHostSocket, scaledMs) != 1) return HostReply::TimedOut;
  if (!ReceiveHostFrame(parser_, scaledMs, greeting)) return HostReply::ReceiveFailed;
  // A unit that starts with ACK, NAK or EOT ended on that byte. Any other unit, a greeting too, is
  // judged by its check byte.
  switch (gHostRecvBuf[0]) {
    case kAck: return HostReply::Ack;
    case kNak: return HostReply::Nak;
    case kEot: return HostReply::Eot;
    default:
      return CheckByteRight(gHostRecvBuf, gnHostRecvLen) ? HostReply::Frame : HostReply::CheckError;
  }
}

bool HostSession::Greeted(uint32_t waitMs) {
  // A run of ENQ never matches a check byte, which MakeLrc ORs with 0x20, so it comes back as
  // CheckError. That still counts as received, so only the first byte decides.
  return Received(Receive(waitMs, true)) && gHostRecvBuf[0] == kEnq;
}

HostReply HostSession::Step(const HostOutgoing* out, uint32_t waitMs) {
  if (out != nullptr) {
    if (!SendHostFrame(out->text)) {
      LogFrame(out->failedLine, out->shownLen, out->shown);
      return HostReply::SendFailed;
    }
    LogFrame(out->sentLine, out->shownLen, out->shown);
  }
  return Receive(waitMs, false);
}

}  // namespace qov
