// TCP client sockets as the host link uses them. Start and stop of the Windows socket layer
// have no counterpart here; descriptors are plain POSIX sockets, -1 meaning none.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qov::platform {

// A new TCP socket (close-on-exec), or -1.
int SocketOpenTcp();

// Non-blocking connect to a dotted IPv4 address (no name lookup) with a time-out; the socket
// is in blocking mode again afterwards. The outcome is read with SO_ERROR, so a refused or
// unreachable host fails at once. Returns 1 when connected, else 0; on failure *why (when
// given) names the step for the trace.
int SocketConnect(int fd, const char* dottedIpv4, uint16_t port, uint32_t timeoutMs,
                  const char** why);

// Waits until the socket is readable (data, end of stream or error): 1, 0 on time-out, -1 on error.
int SocketWaitReadable(int fd, uint32_t timeoutMs);

// One send call without SIGPIPE; the count sent, or -1.
long SocketSend(int fd, const void* data, size_t len);

// Receives one byte: 1 with the byte, 0 when the peer closed, -1 on error (EINTR is retried).
int SocketRecvByte(int fd, unsigned char* byte);

// Closes the descriptor once and sets it to -1.
void SocketClose(int& fd);

}  // namespace qov::platform
