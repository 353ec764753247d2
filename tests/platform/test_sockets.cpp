/*
 * Checks the platform socket calls against plain POSIX sockets on loopback: a refused connect
 * returns at once despite a long timeout, only dotted IPv4 text is taken as an address, and a
 * connected socket sends, waits, receives, sees its peer close, and reports a failed send rather
 * than dying of SIGPIPE.
 */
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include "platform/clock.h"
#include "platform/sockets.h"

namespace plat = qov::platform;

namespace {

// A listening socket on an ephemeral loopback port.
int Listen(uint16_t* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port is left at 0, so bind takes a free one and getsockname reads it back.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, 4);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

}  // namespace

TEST(Sockets, RefusedConnectFailsAtOnce) {
  uint16_t port = 0;
  int l = Listen(&port);
  ::close(l);  // nobody listens there now
  int fd = plat::SocketOpenTcp();
  const char* why = nullptr;
  uint32_t before = plat::TickCount();
  // The timeout is 15000 ms; finishing within 2000 shows that a refusal ends the wait at once.
  EXPECT_EQ(plat::SocketConnect(fd, "127.0.0.1", port, 15000, &why), 0);
  EXPECT_LT(plat::TickCount() - before, 2000u);
  plat::SocketClose(fd);
  // SocketClose must leave the caller's descriptor at -1.
  EXPECT_EQ(fd, -1);
}

TEST(Sockets, OnlyDottedIpv4AddressesAreTaken) {
  for (const char* bad : {"localhost", "", "127.0.0.1 ", "::1", "1.2.3", "300.1.1.1"}) {
    int fd = plat::SocketOpenTcp();
    EXPECT_EQ(plat::SocketConnect(fd, bad, 1, 100, nullptr), 0) << bad;
    plat::SocketClose(fd);
  }
}

TEST(Sockets, ConnectSendAndReceiveBytes) {
  uint16_t port = 0;
  int l = Listen(&port);
  int fd = plat::SocketOpenTcp();
  ASSERT_EQ(plat::SocketConnect(fd, "127.0.0.1", port, 2000, nullptr), 1);
  int peer = ::accept(l, nullptr, nullptr);
  EXPECT_EQ(plat::SocketSend(fd, "ab", 2), 2);
  char got[2];
  EXPECT_EQ(::recv(peer, got, 2, MSG_WAITALL), 2);
  EXPECT_EQ(plat::SocketWaitReadable(fd, 50), 0);
  ::send(peer, "z", 1, 0);
  EXPECT_EQ(plat::SocketWaitReadable(fd, 2000), 1);
  unsigned char b = 0;
  EXPECT_EQ(plat::SocketRecvByte(fd, &b), 1);
  EXPECT_EQ(b, 'z');
  ::close(peer);
  EXPECT_EQ(plat::SocketRecvByte(fd, &b), 0);
  // Writing to a closed peer must fail with an error, not kill the process with SIGPIPE.
  long last = 0;
  // Early sends may still be buffered; up to 50 tries give the peer's reset time to show.
  for (int i = 0; i < 50 && last >= 0; ++i) last = plat::SocketSend(fd, "xxxx", 4);
  EXPECT_LT(last, 0);
  plat::SocketClose(fd);
  ::close(l);
}
