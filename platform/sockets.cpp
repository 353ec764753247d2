/*
 * Wraps POSIX TCP client calls for the host link: a socket is opened, connected with a bounded
 * wait, waited on until readable, read one byte at a time, written with single sends and closed.
 * Connect makes the descriptor non-blocking only for the connect and puts it back in blocking mode
 * afterwards, so later send and recv calls block. Poll waits and interrupted sends and receives
 * retry after signals.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock.h"

namespace qov::platform {
namespace {

bool SetNonBlocking(int fd, bool on) {
  int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(fd, F_SETFL, flags) == 0;
}

// poll() that resumes after signals with the time that is left.
int PollFor(int fd, short events, uint32_t timeoutMs, short* revents) {
  uint32_t start = TickCount();
  for (;;) {
    uint32_t spent = TickCount() - start;
    // The time still left for the retry. With timeoutMs 1000 and 300 ms spent, 700 remains; once
    // spent reaches the time-out, poll runs once with 0 and does not wait. The unsigned
    // subtraction keeps spent right across a wrap of the tick count.
    int left = spent >= timeoutMs ? 0 : static_cast<int>(timeoutMs - spent);
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, left);
    if (r < 0 && errno == EINTR) continue;
    if (r > 0 && revents != nullptr) *revents = p.revents;
    return r;
  }
}

}  // namespace

int SocketOpenTcp() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP); }

int SocketConnect(int fd, const char* dottedIpv4, uint16_t port, uint32_t timeoutMs,
                  const char** why) {
  const char* unused = nullptr;
  if (why == nullptr) why = &unused;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (dottedIpv4 == nullptr || ::inet_pton(AF_INET, dottedIpv4, &addr.sin_addr) != 1) {
    *why = "connect fail\n";
    return 0;
  }
  if (!SetNonBlocking(fd, true)) {
    *why = "ioctlsocket fail 1\n";
    return 0;
  }
  int result = 1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // EINPROGRESS is the normal answer of a non-blocking connect, and EINTR or EALREADY also leave
    // it under way, so these wait for the socket to become writable. EISCONN means it is already
    // connected and needs no wait.
    if (errno != EINPROGRESS && errno != EALREADY && errno != EISCONN && errno != EINTR) {
      *why = "connect fail\n";
      result = 0;
    } else if (errno != EISCONN) {
      short revents = 0;
      int r = PollFor(fd, POLLOUT, timeoutMs, &revents);
      if (r < 0) {
        *why = "select fail\n";
        result = 0;
      } else if (r == 0) {
        *why = "TIMEOUT\n";
        result = 0;
      } else {
        int err = 0;
        socklen_t len = sizeof err;
        // A writable socket only says the attempt ended; SO_ERROR holds its outcome, and a refused
        // connection shows here as a nonzero err.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
          *why = "except fd set\n";
          result = 0;
        }
      }
    }
  }
  // Runs on every path past the first switch, so the socket is back in blocking mode even after a
  // failed connect; failing here turns a success into 0.
  if (!SetNonBlocking(fd, false)) {
    *why = "ioctlsocket fail 2\n";
    result = 0;
  }
  return result;
}

int SocketWaitReadable(int fd, uint32_t timeoutMs) {
  short revents = 0;
  int r = PollFor(fd, POLLIN, timeoutMs, &revents);
  if (r < 0) return -1;
  return r == 0 ? 0 : 1;
}

long SocketSend(int fd, const void* data, size_t len) {
  for (;;) {
    ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

int SocketRecvByte(int fd, unsigned char* byte) {
  for (;;) {
    ssize_t n = ::recv(fd, byte, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    return n == 0 ? 0 : 1;
  }
}

void SocketClose(int& fd) {
  if (fd < 0) return;
  int closing = fd;
  // The caller's descriptor is cleared before close, so a second SocketClose on it does nothing.
  fd = -1;
  ::close(closing);
}

}  // namespace qov::platform
