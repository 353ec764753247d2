// Cost of one approved exchange (type 1200) through QOVDataProcPos against an in-process
// scripted host on loopback, beside a bare loop that makes the same socket calls.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "qovdll/hostlink/HostExchange.h"
#include "tools/scripthost/ScriptedHost.h"

using namespace qov::tools;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kRequest = "\x02" "HDR1\x1c" "1200\x1c" "4000123412341234\x1c" "000010000\x03";
const std::string kAnswer = Frame("1234567890\x1c" "0000\x1c" "APPROVED 12345678");

// The same calls the library makes: connect, byte-wise reads, one send per unit, close.
bool BareExchange(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return ::close(fd), false;
  auto readFrame = [&](bool greeting) {
    std::string got;
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 15000) != 1) return std::string();
      unsigned char b;
      if (::recv(fd, &b, 1, 0) != 1) return std::string();
      got += static_cast<char>(b);
      if (greeting && got.size() == 3) return got;
      if (got.size() >= 2 && got[got.size() - 2] == '\x03') return got;
    }
  };
  readFrame(true);
  std::string frame = kRequest + static_cast<char>(CheckByte(kRequest));
  ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
  std::string answer = readFrame(false);
  ::send(fd, "\x06\x04", 2, MSG_NOSIGNAL);
  ::close(fd);
  return answer == kAnswer;
}

struct Stats {
  double median, p99;
};

Stats Measure(int rounds, ScriptedHost& host, bool library) {
  std::vector<double> us;
  for (int i = 0; i < rounds; ++i) {
    host.Push({Send("\x05\x05\x05"), ReadFrame(), Send(kAnswer), ReadBytes(2)});
    auto t0 = Clock::now();
    bool ok;
    if (library) {
      char answer[4096] = {};
      ok = QOVDataProcPos("127.0.0.1", host.port(), kRequest.c_str(), answer) == 1;
    } else {
      ok = BareExchange(host.port());
    }
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    if (!ok) {
      std::fprintf(stderr, "exchange failed\n");
      std::exit(1);
    }
  }
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
  char home[] = "/tmp/qovbench.XXXXXX";
  if (::mkdtemp(home) == nullptr) return 1;
  ::setenv("HOME", home, 1);  // the library's log goes to a private folder
  ScriptedHost host;
  Measure(50, host, true);
  Measure(50, host, false);
  Stats bare = Measure(rounds, host, false);
  Stats lib = Measure(rounds, host, true);
  std::printf("exchanges per variant: %d\n", rounds);
  std::printf("bare socket loop : median %8.1f us  p99 %8.1f us\n", bare.median, bare.p99);
  std::printf("QOVDataProcPos   : median %8.1f us  p99 %8.1f us\n", lib.median, lib.p99);
  std::printf("library adds     : median %8.1f us  p99 %8.1f us  (target < 1000 us)\n", lib.median - bare.median,
              lib.p99 - bare.p99);
  std::printf("ratio library / bare loop: median %.2f  p99 %.2f\n", lib.median / bare.median, lib.p99 / bare.p99);
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return 0;
}
