// Cost of one PIN through CARVIO_PinNormal and its dialog against the pad simulator that
// answers at once, beside the line time of the bytes exchanged at 38400 baud. The dialog's own
// fixed waits (the reader's 50 ms pause per wake-up, 100 ms after the port closes) are part of
// the figure, as they are part of every call.
//   bench_paddialog [CALLS]
#include <QApplication>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qovdll/pad/PadDialogExports.h"
#include "tools/padsim/PadSim.h"

using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 20;
  char root[] = "/tmp/qov-bench-pad-XXXXXX";
  if (::mkdtemp(root) == nullptr) return 1;
  ::setenv("QOV_ROOT", root, 1);
  ::setenv("HOME", root, 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  qov::tools::PadSim sim(7);
  const std::string ack = qov::tools::PadSim::Frame(0x06);
  sim.Always(0xA0, ack);
  sim.Always(0xA3, qov::tools::PadSim::Frame(0xB3, "041234"));
  std::vector<double> ms;
  for (int i = 0; i < calls; ++i) {
    char len[5] = {}, data[42] = {};
    const auto t0 = Clock::now();
    const int r = CARVIO_PinNormal(7, "BENCH", 30, len, data);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (r != 0) {
      std::fprintf(stderr, "call %d: result %d\n", i, r);
      return 1;
    }
  }
  std::sort(ms.begin(), ms.end());
  // Bytes of one call on the line, both ways: A0, ACK, A3, B3, 04, A0, ACK.
  size_t bytes = 0;
  for (const auto& b : sim.Bytes()) (void)b, ++bytes;
  bytes /= static_cast<size_t>(calls);
  const double lineMs = bytes * 10.0 / 38400.0 * 1000.0;
  std::printf("CARVIO_PinNormal, pad answering at once, %d calls\n", calls);
  std::printf("  median %.1f ms, best %.1f ms, worst %.1f ms per call\n", ms[ms.size() / 2], ms.front(), ms.back());
  std::printf("  line time of its %zu bytes at 38400 baud: %.2f ms (median / line time %.0f)\n", bytes, lineMs,
              ms[ms.size() / 2] / lineMs);
  std::printf("  fixed waits inside: the reader's 50 ms pause after each wake-up, 100 ms after the port closes\n");
  std::string rm = std::string("rm -rf ") + root;
  return std::system(rm.c_str()) == 0 ? 0 : 0;
}
