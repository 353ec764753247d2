// Cost of one approved exchange (type 1200) through QOVDataProcPos against an in-process
// scripted host on loopback, beside a bare loop that makes the same socket calls; then the
// exchanges per second of 8 threads against 8 hosts of their own, beside one thread.
//   bench_hostlink [rounds] [calls per thread] [home folder]
// The home folder (default: a fresh private one) is where the library's log goes: give one that
// holds a file named Log, or is read-only, to see what an unwritable log costs.
#include <arpa/inet.h>
#include <fcntl.h>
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
#include <thread>
#include <vector>

#include "qovdll/hostlink/HostExchange.h"
#include "qovdll/core/Log.h"
#include "tools/scripthost/ScriptedHost.h"

using namespace qov::tools;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kRequest = "\x02"
                             "HDR1\x1c"
                             "1200\x1c"
                             "4000123412341234\x1c"
                             "000010000\x03";
const std::string kAnswer = Frame("1234567890\x1c"
                                  "0000\x1c"
                                  "APPROVED 12345678");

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

// A lean host for the rate: one thread that serves its connections one after another (greet,
// read the frame, answer, read the ACK EOT, wait for the caller to close), so that the host's
// own cost stays small beside the library's.
class LeanHost {
 public:
  LeanHost() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_, 64) != 0)
      std::exit(1);
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LeanHost() {
    ::shutdown(listen_, SHUT_RDWR);
    thread_.join();
    ::close(listen_);
  }
  uint16_t port() const { return port_; }

 private:
  void Serve() {
    for (;;) {
      int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      ::send(fd, "\x05\x05\x05", 3, MSG_NOSIGNAL);
      std::string got;
      char buf[512];
      bool answered = false;
      for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
        size_t etx = got.find('\x03');
        if (!answered && etx != std::string::npos && etx + 1 < got.size()) {
          ::send(fd, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL);
          answered = true;
        }
      }
      ::close(fd);
    }
  }
  int listen_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

// Approved exchanges per second of `threads` callers, each against a host of its own, through
// the library or through the bare loop.
double ExchangeRate(int threads, int callsEach, std::vector<LeanHost>& hosts, bool library = true) {
  std::vector<std::thread> callers;
  std::vector<int> failed(static_cast<size_t>(threads), 0);
  auto t0 = Clock::now();
  for (int t = 0; t < threads; ++t)
    callers.emplace_back([&, t] {
      for (int i = 0; i < callsEach; ++i) {
        const uint16_t port = hosts[static_cast<size_t>(t)].port();
        char answer[4096] = {};
        bool ok = library ? QOVDataProcPos("127.0.0.1", port, kRequest.c_str(), answer) == 1 &&
                                kAnswer.compare(0, kAnswer.size(), answer, kAnswer.size()) == 0
                          : BareExchange(port);
        if (!ok) ++failed[static_cast<size_t>(t)];
      }
    });
  for (std::thread& c : callers) c.join();
  double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  for (int f : failed)
    if (f != 0) {
      std::fprintf(stderr, "%d exchanges failed\n", f);
      std::exit(1);
    }
  return threads * callsEach / seconds;
}

// Microseconds per log line of `threads` threads writing `lines` lines each, through WriteLog
// or through the bare open, append and close of a line of the same length in a folder of its
// own (the home folder may be one that cannot be written).
double LineCost(int threads, int lines, bool library) {
  const std::string text = "DLL->VAN] SEND_DATA OK[" + kRequest + "]";
  const std::string bare = "[2026/12/16 10:20:30.123][" + text + "]\r\n";
  char folder[] = "/tmp/qovbench-bare.XXXXXX";
  if (!library && ::mkdtemp(folder) == nullptr) std::exit(1);
  const std::string path = std::string(folder) + "/bare.log";
  std::vector<std::thread> writers;
  auto t0 = Clock::now();
  for (int t = 0; t < threads; ++t)
    writers.emplace_back([&] {
      for (int i = 0; i < lines; ++i) {
        if (library) {
          WriteLog(text.c_str());
        } else {
          int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
          if (fd >= 0 && ::write(fd, bare.data(), bare.size()) < 0) std::exit(1);
          if (fd >= 0) ::close(fd);
        }
      }
    });
  for (std::thread& w : writers) w.join();
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  if (!library) {
    ::unlink(path.c_str());
    ::rmdir(folder);
  }
  return us / lines;  // wall time per line of one thread
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
  char fresh[] = "/tmp/qovbench.XXXXXX";
  const bool ownHome = argc <= 3;
  if (ownHome && ::mkdtemp(fresh) == nullptr) return 1;
  const std::string home = ownHome ? fresh : argv[3];
  ::setenv("HOME", home.c_str(), 1);  // the library's log goes there
  ScriptedHost host;
  Measure(50, host, true);
  Measure(50, host, false);
  Stats bare = Measure(rounds, host, false);
  Stats lib = Measure(rounds, host, true);
  std::printf("exchanges per variant: %d\n", rounds);
  std::printf("bare socket loop : median %8.1f us  p99 %8.1f us\n", bare.median, bare.p99);
  std::printf("QOVDataProcPos   : median %8.1f us  p99 %8.1f us\n", lib.median, lib.p99);
  std::printf("library adds     : median %8.1f us  p99 %8.1f us  (target < 1000 us)\n",
              lib.median - bare.median, lib.p99 - bare.p99);
  std::printf("ratio library / bare loop: median %.2f  p99 %.2f\n", lib.median / bare.median,
              lib.p99 / bare.p99);

  // Side by side: each caller has its own host, so only the library's own sharing could slow
  // them down. The limit is one exchange per core at a time.
  const int kThreads = 8, callsEach = argc > 2 ? std::atoi(argv[2]) : 1500;
  std::vector<LeanHost> hosts(kThreads);
  ExchangeRate(1, 200, hosts);
  double one = ExchangeRate(1, callsEach, hosts);
  double eight = ExchangeRate(kThreads, callsEach, hosts);
  // The bare loop shows what this machine allows at the moment (other load included).
  double bareOne = ExchangeRate(1, callsEach, hosts, false);
  double bareEight = ExchangeRate(kThreads, callsEach, hosts, false);
  const double cores = std::min<double>(kThreads, std::thread::hardware_concurrency());
  std::printf("approved exchanges per second, own host per caller (%d calls each):\n", callsEach);
  std::printf("                 1 thread  %d threads  ratio\n", kThreads);
  std::printf("  QOVDataProcPos %8.0f  %9.0f  %5.2f  (aim >= 6)\n", one, eight, eight / one);
  std::printf("  bare loop      %8.0f  %9.0f  %5.2f\n", bareOne, bareEight, bareEight / bareOne);
  std::printf(
      "  ratio of the library's scaling to the bare loop's: %.2f; limit %.0f threads on this "
      "machine\n",
      (eight / one) / (bareEight / bareOne), cores);
  // One line's cost beside the open, append and close it is made of (in one thread, and in
  // each of 8 threads side by side).
  const int lines = 20000;
  std::printf("log line, wall time per line of one writer:\n");
  std::printf("                 1 thread  %d threads\n", kThreads);
  std::printf("  WriteLog       %6.2f us  %7.2f us\n", LineCost(1, lines, true),
              LineCost(kThreads, lines / 4, true));
  std::printf("  open+append+close %3.2f us  %7.2f us  (the physical limit)\n",
              LineCost(1, lines, false), LineCost(kThreads, lines / 4, false));

  std::error_code ec;
  const bool logged = std::filesystem::is_directory(home + "/Log", ec) &&
                      !std::filesystem::is_empty(home + "/Log", ec);
  std::printf("home folder %s: the log %s\n", home.c_str(),
              logged ? "was written" : "could not be written");
  if (ownHome) std::filesystem::remove_all(home, ec);
  return 0;
}
