// The card reader's exchange, measured by hand: RDX2200_CDNo_Req and RDX2200_CD_MSHIP_Req with
// 20 records against a simulated reader that answers at once. Each figure is set beside the
// time the same bytes take on a real line at 38400 baud (10 bit times a byte); a pseudo-terminal
// carries them at once, so the time of a call there is the library's own (and the simulator's).
// Then the processor time of a call that waits for a silent reader (the ideal is 0).
#include <stdlib.h>
#include <time.h>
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

// Processor time of the calling thread or of the whole process, to the nanosecond.
double CpuMs(clockid_t which) {
  timespec t{};
  ::clock_gettime(which, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// Runs the export `runs` times against the same reply; the mean milliseconds per call.
double Measure(int runs, const std::string& reply, size_t requestBytes, int expectedRet,
               int (*call)(int, int, const char*, const char*, char*)) {
  CardReaderSim sim(4);
  if (!sim.ok()) return -1;
  static char result[4096];
  const char f10[] = "0123456789", f7[] = "ABCDEFG";
  auto t0 = Clock::now();
  double thread0 = CpuMs(CLOCK_THREAD_CPUTIME_ID), self0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
  for (int i = 0; i < runs; ++i) {
    sim.Answer(0x0A, reply);
    if (call(4, 10, f10, f7, result) != expectedRet) return -1;
  }
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / runs;
  double thread = (CpuMs(CLOCK_THREAD_CPUTIME_ID) - thread0) / runs;
  double self = (CpuMs(CLOCK_PROCESS_CPUTIME_ID) - self0) / runs;
  // The wall time on a pseudo-terminal is mostly the kernel handing bytes between its two ends;
  // the library's own time is the processor time of the call (and, as an upper bound, of the
  // whole process with the simulator).
  std::printf("  library's own processor time per call: %.3f ms in the calling thread, %.3f ms in "
              "the whole "
              "process (simulator included)\n",
              thread, self);
  size_t wire = requestBytes + reply.size() + 2 + 6;  // request, reply, two ACKs, end frame
  std::printf(
      "  %.3f ms per call on the pty; its %zu bytes take %.1f ms on the line: %.1f%% of that\n", ms,
      wire, LineMs(wire), 100.0 * ms / LineMs(wire));
  return ms;
}

// A call against a silent reader: its 10 s time-out, and the processor time of the waiting
// thread and of the whole process (simulator included) meanwhile.
bool MeasureSilent() {
  CardReaderSim sim(4);
  if (!sim.ok()) return false;
  static char result[4096];
  const char f10[] = "0123456789", f7[] = "ABCDEFG";
  double thread0 = CpuMs(CLOCK_THREAD_CPUTIME_ID), self0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
  auto t0 = Clock::now();
  int ret = RDX2200_CDNo_Req(4, 10, f10, f7, result);
  double wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  double thread = CpuMs(CLOCK_THREAD_CPUTIME_ID) - thread0,
         self = CpuMs(CLOCK_PROCESS_CPUTIME_ID) - self0;
  std::printf("silent reader: result %d after %.0f ms; waiting thread %.2f ms of processor time "
              "(%.3f%% of one "
              "core), whole process %.2f ms (%.3f%%)\n",
              ret, wall, thread, 100.0 * thread / wall, self, 100.0 * self / wall);
  return ret == 15;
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
  std::printf("RDX2200_CD_MSHIP_Req (20 records, reply of %zu data bytes), %d calls:\n",
              cardMember.size(), runs);
  if (Measure(runs, CardReaderSim::Reply(cardMember), 29, 1074, RDX2200_CD_MSHIP_Req) < 0) return 3;

  if (!MeasureSilent()) return 5;

  std::string cleanup = std::string("rm -rf ") + tmpl;
  return std::system(cleanup.c_str()) == 0 ? 0 : 4;
}
