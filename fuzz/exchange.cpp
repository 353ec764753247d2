// The whole exchange of QOVDataProcPos against a host in this process, on 127.0.0.1, that
// sends the fuzzer's bytes: its greeting, then its answer once the request is in, then what
// comes during the wait for EOT. Every connection (a reversal opens another) gets the same
// bytes. The fixed waits are scaled down to a thousandth.
//
// Input: byte 0 picks the request's type (one that waits for EOT, or one that does not), byte 1
// is the greeting's length, bytes 2 and 3 the answer's (big-endian), then the greeting, the
// answer and, all the rest, the bytes sent during the wait for EOT.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "fuzz/FuzzSupport.h"
#include "platform/waits_testing.h"
#include "qovdll/hostlink/HostExchange.h"

namespace {

struct Script {
  std::string greeting, answer, eotWait;
};

int gListen = -1;
int gPort = 0;

void Listen() {
  gListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int one = 1;
  ::setsockopt(gListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(gListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(gListen, 8) != 0)
    std::abort();
  socklen_t len = sizeof a;
  ::getsockname(gListen, reinterpret_cast<sockaddr*>(&a), &len);
  gPort = ntohs(a.sin_port);
}

// Reads what the client sends until it has sent a frame's end (ETX and the check byte), has
// gone, or has been quiet for quietMs. False when it has gone.
bool ReadFromClient(int fd, int quietMs, bool untilFrameEnd) {
  bool sawEtx = false;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, quietMs) != 1) return true;
    unsigned char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i) {
      if (sawEtx && untilFrameEnd) return true;
      sawEtx = buf[i] == 0x03;
    }
    if (sawEtx && untilFrameEnd) {
      // The check byte may come in the next read.
      pollfd q{fd, POLLIN, 0};
      if (::poll(&q, 1, quietMs) == 1) {
        if (::recv(fd, buf, 1, 0) <= 0) return false;
      }
      return true;
    }
    if (!untilFrameEnd) return true;
  }
}

void SendAll(int fd, const std::string& bytes) {
  if (!bytes.empty()) ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void Serve(int fd, const Script& s) {
  SendAll(fd, s.greeting);
  if (!ReadFromClient(fd, 40, true)) return;
  SendAll(fd, s.answer);
  if (!ReadFromClient(fd, 20, false)) return;
  SendAll(fd, s.eotWait);
  // Until the client closes, or a moment passes.
  ReadFromClient(fd, 60, false);
}

void Host(const Script& s, std::atomic<bool>* stop) {
  while (!stop->load()) {
    pollfd p{gListen, POLLIN, 0};
    if (::poll(&p, 1, 2) != 1) continue;
    const int fd = ::accept4(gListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Serve(fd, s);
    ::close(fd);
  }
}

int OpenDescriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d) != nullptr) ++n;
    ::closedir(d);
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)qov::fuzz::PrivateRoot();
  qov::platform::testing::SetWaitScalePermille(1);
  Listen();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 12000) return 0;
  qov::fuzz::TrimLogs();
  const char* type = (data[0] & 1) ? "1100" : "9000";
  size_t greetingLen = data[1], answerLen = (static_cast<size_t>(data[2]) << 8) | data[3];
  const char* rest = reinterpret_cast<const char*>(data) + 4;
  size_t left = size - 4;
  greetingLen = std::min(greetingLen, left);
  Script s;
  s.greeting.assign(rest, greetingLen);
  rest += greetingLen;
  left -= greetingLen;
  answerLen = std::min(answerLen, left);
  s.answer.assign(rest, answerLen);
  s.eotWait.assign(rest + answerLen, left - answerLen);

  const std::string request =
      std::string("\x02XEMO\x1c") + type + "\x1c" + "T0001               \x03";
  const int descriptors = OpenDescriptors();
  std::atomic<bool> stop{false};
  std::thread host(Host, std::cref(s), &stop);
  char answer[4097];
  std::memset(answer, 0, sizeof answer);
  const int result = QOVDataProcPos("127.0.0.1", gPort, request.c_str(), answer);
  stop = true;
  host.join();
  if (result != 0 && result != 1) std::abort();
  // No path keeps a descriptor.
  if (OpenDescriptors() != descriptors) std::abort();
  return 0;
}
