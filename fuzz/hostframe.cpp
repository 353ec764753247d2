// The host link's frame reader on any bytes from the host. The first byte says whether a
// greeting run of ENQ may end by time; the rest arrives on the socket, which the host then
// closes. Every frame read is the next run of the stream (a byte after a full 4096-byte frame
// dropped), never longer than the buffer, and once the stream ends the socket is closed.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qovdll/hostlink/HostSocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const bool greeting = (data[0] & 1) != 0;
  ++data;
  --size;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
  int buffer = 1 << 20;
  ::setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  ::setsockopt(pair[0], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  if (size > 0 && ::send(pair[1], data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size))
    std::abort();
  ::shutdown(pair[1], SHUT_WR);
  gHostSocket = pair[0];

  size_t pos = 0;
  while (ReceiveHostFrame(5, greeting) == 1) {
    const size_t len = static_cast<size_t>(gnHostRecvLen);
    if (len < 1 || len > static_cast<size_t>(kHostBufSize) || pos + len > size) std::abort();
    if (std::memcmp(gHostRecvBuf, data + pos, len) != 0) std::abort();
    pos += len == static_cast<size_t>(kHostBufSize) ? len + 1 : len;
  }
  if (gHostSocket != -1) std::abort();
  ::close(pair[1]);
  return 0;
}
