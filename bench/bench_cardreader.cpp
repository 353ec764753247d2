// The card reader's exchange, measured by hand: RDX2200_CDNo_Req and RDX2200_CD_MSHIP_Req with
// 20 records against a simulated reader that answers at once. Each figure is set beside the
// time the same bytes take on a real line at 38400 baud (10 bit times a byte).
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "qovdll/devices/RdxExports.h"
#include "tools/devicesim/CardReaderSim.h"

using Clock = std::chrono::steady_clock;
using qov::tools::CardReaderSim;

namespace {

double LineMs(size_t bytes) { return bytes * 10.0 * 1000.0 / 38400.0; }

std::string CardPart() {
  std::string d = "AB1234567 K#Y2";
  d += std::string("4111222233334444=2812", 21) + std::string(16, 'Q');
  return d;
}

// Runs the export `runs` times against the same reply; the mean milliseconds per call.
double Measure(int runs, const std::string& reply, size_t requestBytes, int expectedRet,
               int (*call)(int, int, const char*, const char*, char*)) {
  CardReaderSim sim(4);
  if (!sim.ok()) return -1;
  static char result[4096];
  const char f10[] = "0123456789", f7[] = "ABCDEFG";
  auto t0 = Clock::now();
  for (int i = 0; i < runs; ++i) {
    sim.Answer(0x0A, reply);
    if (call(4, 10, f10, f7, result) != expectedRet) return -1;
  }
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / runs;
  size_t wire = requestBytes + reply.size() + 2 + 6;  // request, reply, two ACKs, end frame
  std::printf("  %.3f ms per call on the pty; its %zu bytes take %.1f ms on the line: %.1f%% of that\n", ms,
              wire, LineMs(wire), 100.0 * ms / LineMs(wire));
  return ms;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/qovbench.XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return 1;
  ::setenv("QOV_ROOT", tmpl, 1);
  ::setenv("HOME", tmpl, 1);
  const int runs = 300;

  std::printf("RDX2200_CDNo_Req (reply of 51 data bytes), %d calls:\n", runs);
  if (Measure(runs, CardReaderSim::Reply(CardPart()), 26, 52, RDX2200_CDNo_Req) < 0) return 2;

  std::string records;
  for (int i = 0; i < 20; ++i) records += std::string(51, static_cast<char>('a' + i));
  std::string cardMember = CardPart() + '#' + static_cast<char>(20) + records;
  std::printf("RDX2200_CD_MSHIP_Req (20 records, reply of %zu data bytes), %d calls:\n", cardMember.size(), runs);
  if (Measure(runs, CardReaderSim::Reply(cardMember), 29, 1074, RDX2200_CD_MSHIP_Req) < 0) return 3;

  std::string cleanup = std::string("rm -rf ") + tmpl;
  return std::system(cleanup.c_str()) == 0 ? 0 : 4;
}
