// Terminal exchange benchmark: approvals through K7700_AuthReq against the terminal simulator on
// a pseudo-terminal pair with the library's real waits, and the processor time the export's
// polling takes while it waits for a silent terminal.
//   time of a call beyond its fixed 500 ms pause, against the bytes' time on a 9600-baud line
//   processor time per second of waiting (the ideal is 0), for 3 s and for 60 s of silence
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qovdll/devices/TermExports.h"
#include "tools/devicesim/TerminalSim.h"

using qov::tools::TerminalSim;

namespace {

// Processor time of the calling thread or of the whole process, to the nanosecond.
double CpuMs(clockid_t which) {
  timespec t{};
  ::clock_gettime(which, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main() {
  char folder[] = "/tmp/qovbench.XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  ::setenv("HOME", folder, 1);
  ::setenv("QOV_ROOT", (std::string(folder) + "/root").c_str(), 1);
  TerminalSim sim(3);
  if (!sim.ok()) return 1;

  const std::string card = "1234567890123456";
  std::string request = "\x02"
                        "D1\x1c" +
                        card +
                        "\x1c"
                        "000015000\x1c"
                        "00\x03";
  const std::string response = TerminalSim::Frame("D1\x1c" + card +
                                                  "\x1c"
                                                  "0000\x1c"
                                                  "30012345\x1c" +
                                                  std::string(200, 'M'));
  const int calls = 10;
  double sum = 0, best = 1e9;
  double thread0 = CpuMs(CLOCK_THREAD_CPUTIME_ID), self0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
  for (int i = 0; i < calls; ++i) {
    sim.Answer(TerminalSim::kFrame, "\x06" + response);
    sim.Answer(TerminalSim::Byte(0x06), "\x04");
    char req[4096] = {};
    std::memcpy(req, request.data(), request.size());
    static char out[4096];
    std::memset(out, 0, sizeof out);
    auto t0 = std::chrono::steady_clock::now();
    int r = K7700_AuthReq(3, req, out);
    double ms = Ms(std::chrono::steady_clock::now() - t0) - 500.0;
    if (r != 0) {
      std::printf("call %d failed: %d\n", i, r);
      return 1;
    }
    sum += ms;
    if (ms < best) best = ms;
  }
  std::printf("library's own processor time per approval: %.3f ms in the calling thread, %.3f ms "
              "in the whole "
              "process (simulator included)\n",
              (CpuMs(CLOCK_THREAD_CPUTIME_ID) - thread0) / calls,
              (CpuMs(CLOCK_PROCESS_CPUTIME_ID) - self0) / calls);
  // Request with check byte, ACK, response frame, the library's ACK, EOT; 10 bit times a byte.
  const double lineMs = (request.size() + 1 + 1 + response.size() + 1 + 1) * 10.0 * 1000.0 / 9600.0;
  std::printf(
      "approval, beyond the 500 ms pause: mean %.2f ms, best %.2f ms (%d calls, %zu + %zu bytes)\n",
      sum / calls, best, calls, request.size() + 1, response.size());
  std::printf("the same bytes on a 9600-baud line: %.2f ms; ratio mean/line %.3f\n", lineMs,
              sum / calls / lineMs);

  // A silent terminal (3 s for the ACK), then one that acknowledges and sends nothing more
  // (60 s for the response frame).
  for (bool acks : {false, true}) {
    if (acks) sim.Answer(TerminalSim::kFrame, "\x06");
    char req[4096] = {};
    std::memcpy(req, request.data(), request.size());
    static char out[4096];
    double thread0 = CpuMs(CLOCK_THREAD_CPUTIME_ID), self0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
    auto t0 = std::chrono::steady_clock::now();
    int r = K7700_AuthReq(3, req, out);
    double wall = Ms(std::chrono::steady_clock::now() - t0);
    double thread = CpuMs(CLOCK_THREAD_CPUTIME_ID) - thread0,
           self = CpuMs(CLOCK_PROCESS_CPUTIME_ID) - self0;
    std::printf("%s: result %d after %.0f ms; calling thread %.2f ms of processor time (%.3f%% of "
                "one core), "
                "whole process %.2f ms (%.3f%%)\n",
                acks ? "ACK, then silence" : "silent terminal", r, wall, thread,
                100.0 * thread / wall, self, 100.0 * self / wall);
  }
  std::string cmd = std::string("rm -rf ") + folder;
  return std::system(cmd.c_str()) == 0 ? 0 : 1;
}
