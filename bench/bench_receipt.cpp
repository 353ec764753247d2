// Printing a kind-1 receipt must be bound by the printer's line, not by the program: at 9600
// baud 8N1 a byte takes 10 bit times, so a receipt of n bytes needs n / 960 seconds on the line.
// A pseudo-terminal does not pace its bytes, so the time measured here is the program's own
// (composition, one write per row, the output-queue checks); it is printed beside the line time.
// The same receipt also goes to a file standing in for "LPT1".
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/serial.h"
#include "platform/cp949.h"
#include "vouchterm/core/Receipt.h"

using namespace qov::vouchterm;
using qov::platform::Cp949ToUtf8;
using qov::platform::Utf8ToCp949;

namespace {

std::string K(const char* utf8) { return Utf8ToCp949(utf8); }

ReceiptFields Fields() {
  ReceiptFields f;
  f.kind = 1;
  f.dateTime = "20261215102030";
  f.number = "1234567890123";
  f.kindName = K("즉시발급");
  f.voucherName = K("로드 이용권 1만원");
  f.price = 9091;
  f.tax = 909;
  f.total = 10000;
  f.approvalNo = "2026121500000001";
  f.lines[0] = K("이용해 주셔서 감사합니다");
  f.lines[1] = K("고객센터 1588-0000");
  return f;
}

MerchantInfo Merchant() {
  return MerchantInfo{"T0001", K("파보라상회"), "1234567890", "02-123-4567",
                      K("서울시 중구 을지로 1")};
}

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  const auto lines = ComposeReceipt(Fields(), Merchant());
  size_t serialBytes = 0;
  for (const std::string& l : lines) {
    bool control = l.find_first_of("\x1b\x1c\x1d\n") != std::string::npos;
    serialBytes += l.size() + (control ? 0 : 1);
  }
  const double lineMs = serialBytes * 1000.0 / 960.0;

  // Serial: a pseudo-terminal at 9600 baud whose master a thread drains.
  int master = -1, slave = -1;
  char name[256] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    std::perror("openpty");
    return 1;
  }
  qov::platform::SerialPort port;
  if (!port.Open(name, 9600)) {
    std::fprintf(stderr, "cannot open %s\n", name);
    return 1;
  }
  std::atomic<bool> stop{false};
  std::atomic<size_t> received{0};
  std::thread drain([&] {
    char buf[65536];
    while (!stop.load()) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) received += static_cast<size_t>(n);
    }
  });
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) PrintToSerial(ComposeReceipt(Fields(), Merchant()), port, 1000);
  const double serialMs = Ms(std::chrono::steady_clock::now() - t0) / rounds;
  while (received.load() < serialBytes * rounds)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stop = true;
  drain.join();
  port.Close();

  // "LPT1": a file in a private root.
  char tmpl[] = "/tmp/qovbench.XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return 1;
  const std::string root = tmpl;
  ::mkdir((root + "/ports").c_str(), 0700);
  const std::string file = root + "/printer.out";
  ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600));
  if (::symlink(file.c_str(), (root + "/ports/LPT1").c_str()) != 0) return 1;
  ::setenv("QOV_ROOT", root.c_str(), 1);
  const size_t lptBytes = LptStream(lines).size();
  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) PrintToLpt(ComposeReceipt(Fields(), Merchant()), 10000);
  const double lptMs = Ms(std::chrono::steady_clock::now() - t0) / rounds;
  ::unlink((root + "/ports/LPT1").c_str());
  ::unlink(file.c_str());
  ::rmdir((root + "/ports").c_str());
  ::rmdir(root.c_str());

  std::printf("kind-1 receipt, %zu lines, %d rounds\n", lines.size(), rounds);
  std::printf("serial (pty at 9600 baud): %zu bytes, line time %.1f ms, program %.3f ms per "
              "receipt (%.1e of the line time)\n",
              serialBytes, lineMs, serialMs, serialMs / lineMs);
  std::printf("LPT1 (file):               %zu bytes, program %.3f ms per receipt (%.1e of the "
              "serial line time)\n",
              lptBytes, lptMs, lptMs / lineMs);
  ::close(master);
  ::close(slave);
  return 0;
}
