#include "qovdll/hostlink/HostSocket.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/sockets.h"
#include "platform/waits.h"
#include "qovdll/hostlink/Helpers.h"

thread_local int gHostSocket = -1;
thread_local unsigned char gHostRecvBuf[kHostBufSize];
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

int ReceiveHostFrame(uint32_t windowMs, bool enqRunMayEndByTime) {
  unsigned char frame[kHostBufSize];
  int stored = 0;
  uint32_t firstTick = 0;
  for (;;) {
    if (stored > 0) {
      uint32_t spent = plat::TickCount() - firstTick;
      int ready = spent >= windowMs ? 0 : plat::SocketWaitReadable(gHostSocket, windowMs - spent);
      if (ready != 1) {
        bool onlyEnq = enqRunMayEndByTime && ready == 0;
        for (int i = 0; onlyEnq && i < stored; ++i) onlyEnq = frame[i] == ENQ;
        if (onlyEnq) break;
        CloseHostSocket();
        return 0;
      }
    }
    unsigned char byte = 0;
    if (plat::SocketRecvByte(gHostSocket, &byte) != 1) {
      CloseHostSocket();
      return 0;
    }
    if (stored == 0) firstTick = plat::TickCount();
    if (stored >= kHostBufSize) break;  // the frame is full: this byte is dropped
    frame[stored++] = byte;
    if (byte == ACK || byte == NAK || byte == LF || byte == EOT) break;
    if (stored == 3 && frame[0] == ENQ && frame[1] == ENQ && frame[2] == ENQ) break;
    if (stored >= 2 && frame[stored - 2] == ETX) break;
  }
  std::memset(gHostRecvBuf, 0, sizeof gHostRecvBuf);
  std::memcpy(gHostRecvBuf, frame, static_cast<size_t>(stored));
  gnHostRecvLen = stored;
  return 1;
}
