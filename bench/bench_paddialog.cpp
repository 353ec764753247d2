// Cost of one PIN through CARVIO_PinNormal and its dialog against the pad simulator that
// answers at once, beside the line time of the bytes exchanged at 38400 baud and the dialog's
// one fixed wait (100 ms after the port closes); then the CPU the process uses while the dialog
// waits on a silent pad.
//   bench_paddialog [CALLS]
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "qovdll/pad/PadExports.h"
#include "tools/padsim/PadSim.h"

using Clock = std::chrono::steady_clock;

namespace {
// CPU time of the whole process, user and system.
double CpuMs() {
  rusage r{};
  ::getrusage(RUSAGE_SELF, &r);
  return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000.0 +
         (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000.0;
}
}  // namespace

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
  size_t bytes = sim.Bytes().size() / static_cast<size_t>(calls);
  const double lineMs = bytes * 10.0 / 38400.0 * 1000.0;
  // The call's one fixed wait: 100 ms after the port closes. Four exchanges: pad init and ACK,
  // PIN request and PIN, the end frame, the closing pad init.
  const double fixedMs = 100, exchanges = 4;
  std::printf("CARVIO_PinNormal, pad answering at once, %d calls\n", calls);
  std::printf("  median %.1f ms, best %.1f ms, worst %.1f ms per call\n", ms[ms.size() / 2],
              ms.front(), ms.back());
  std::printf("  beyond its %.0f ms fixed wait: %.3f ms per exchange (median), %.3f ms (best); a "
              "38400-baud line\n"
              "  would add %.2f ms for its %zu bytes\n",
              fixedMs, (ms[ms.size() / 2] - fixedMs) / exchanges,
              (ms.front() - fixedMs) / exchanges, lineMs, bytes);

  // The library's own time per exchange, from the simulator's record: from the last byte of a
  // pad answer to the first byte of the frame the library sends on it (the PIN request after
  // the ACK, the end frame after the PIN).
  for (const unsigned char next : {0xA3, 0x04}) {
    std::vector<double> gaps;
    const auto record = sim.Bytes();
    for (size_t i = 1; i + 3 < record.size(); ++i) {
      if (record[i - 1].fromPad && !record[i].fromPad && record[i].byte == 0x02 &&
          record[i + 3].byte == next)
        gaps.push_back(record[i].ms - record[i - 1].ms);
    }
    std::sort(gaps.begin(), gaps.end());
    if (!gaps.empty())
      std::printf("  from the pad's %s to the library's %s: median %.3f ms, best %.3f ms of %zu\n",
                  next == 0xA3 ? "ACK" : "PIN", next == 0xA3 ? "PIN request" : "end frame",
                  gaps[gaps.size() / 2], gaps.front(), gaps.size());
  }

  // The CPU the process uses while the dialog waits on a silent pad (the pad init is
  // acknowledged, the PIN request is not), over 6 s; the dialog's bar ticks once a second.
  sim.Silence(0xA3);
  // Samples at 2.8 s and 8.8 s after the call begins, inside the dialog's own loop on this thread.
  double cpu0 = 0, cpu = 0, wall = 0;
  Clock::time_point t1;
  QTimer::singleShot(2800, [&] {
    cpu0 = CpuMs();
    t1 = Clock::now();
  });
  QTimer::singleShot(8800, [&] {
    cpu = CpuMs() - cpu0;
    wall = std::chrono::duration<double, std::milli>(Clock::now() - t1).count();
  });
  QEventLoop loop;
  std::thread caller([&] {
    char len[5] = {}, data[42] = {};
    CARVIO_PinNormal(7, "BENCH", 10, len, data);
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  loop.exec();
  caller.join();
  std::printf("  silent pad, the dialog waiting: %.2f ms of CPU in %.0f ms, %.3f%% of one core "
              "(the whole process)\n",
              cpu, wall, 100.0 * cpu / wall);
  std::string rm = std::string("rm -rf ") + root;
  // The figures are printed: a temporary folder left behind does not change them.
  if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", root);
  return 0;
}
