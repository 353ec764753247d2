// The pad's wire side, measured by hand: decoding the largest signature text, the pad port taking
// a full ring from a pseudo-terminal, and one CARVIO_PinNormalNoDialog call against a pad that
// answers at once. Each figure is set beside its physical limit: the line time at 38400 baud, or
// the fixed pauses of the exchange.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/seriallink.h"
#include "qovdll/pad/PadFrames.h"
#include "qovdll/pad/PadSerialPort.h"
#include "qovdll/pad/SignBitmap.h"
#include "qovdll/pad/carvio.h"
#include "qovdll/pad/PadExports.h"
#include "tools/padsim/PadSim.h"

using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}
// CPU time of the whole process, user and system.
double CpuMs() {
  rusage r{};
  ::getrusage(RUSAGE_SELF, &r);
  return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000.0 +
         (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000.0;
}
double LineMs(size_t bytes) { return bytes * 10.0 * 1000.0 / 38400.0; }

std::string Base64(const unsigned char* p, size_t n) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s;
  for (size_t i = 0; i < n; i += 3) {
    unsigned v = p[i] << 16 | (i + 1 < n ? p[i + 1] << 8 : 0) | (i + 2 < n ? p[i + 2] : 0);
    s += a[v >> 18 & 63];
    s += a[v >> 12 & 63];
    s += i + 1 < n ? a[v >> 6 & 63] : '=';
    s += i + 2 < n ? a[v & 63] : '=';
  }
  return s;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/qovbench.XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return 1;
  std::string root = tmpl;
  ::setenv("QOV_ROOT", root.c_str(), 1);
  ::setenv("HOME", root.c_str(), 1);
  std::string keys = root + "/keys.ini";
  {
    std::ofstream k(keys);
    k << "[SignKey]\r\nKey=0123456789ABCDEF\r\n";
  }
  ::chmod(keys.c_str(), 0600);
  ::setenv("QOV_KEYS", keys.c_str(), 1);

  // 1. The largest signature: an unpacked record of 1024 image bytes, encrypted, base64.
  unsigned char record[1032] = {};
  record[0] = 1027 & 0xFF;
  record[1] = 1027 >> 8;
  record[2] = 16;
  for (int i = 3; i < 1027; ++i) record[i] = static_cast<unsigned char>(i * 29);
  const unsigned char key[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  for (int i = 0; i < 1032; i += 8) qov::pad::DesCryptBlock(1, record + i, record + i, key);
  std::string text = Base64(record, sizeof record);
  unsigned char bmp[1800];
  const int runs = 2000;
  auto t0 = Clock::now();
  for (int i = 0; i < runs; ++i)
    if (qov::pad::BuildSignBitmapFile(bmp, text.c_str(), 0, "TN01YYRD") != 1) return 2;
  double perCall = Ms(t0) / runs;
  std::printf("signature decode (%zu characters, key file read included): %.3f ms per signature;\n"
              "  its text takes %.0f ms on the line at 38400 baud: decoding is %.2f%% of that\n",
              text.size(), perCall, LineMs(text.size()), 100.0 * perCall / LineMs(text.size()));

  // 2. The pad port taking a full queue from the simulator.
  {
    qov::tools::PadSim pad(5);
    qov::pad::CPadSerialPort port;
    if (port.Open(5) != 1) return 3;
    std::string burst(qov::pad::kPadQueueBytes, 'x');
    auto t1 = Clock::now();
    pad.Send(burst);
    while (port.BytesRead() < qov::pad::kPadQueueBytes && Ms(t1) < 10000)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    double took = Ms(t1);
    std::printf("pad port, %d bytes into its queue: %.1f ms; on the line they take %.0f ms (%.3f%% "
                "of it)\n",
                qov::pad::kPadQueueBytes, took, LineMs(burst.size()),
                100.0 * took / LineMs(burst.size()));
    port.Close();
  }

  // 3. PIN calls against a pad that answers every frame at once. A call is five exchanges
  // (reset and ACK, PIN request and PIN, three closing resets) with fixed pauses of 100 ms
  // before the request and between the closing resets; a pseudo-terminal has no line time, so
  // what remains beyond the pauses is the library's own time (and the simulator's).
  {
    qov::tools::PadSim pad(6);
    pad.Always(0xA0, qov::tools::PadSim::Frame(0x06));
    pad.Always(0xA3, qov::tools::PadSim::Frame(0xB3, "041234"));
    char len[4], data[64];
    const int calls = 10;
    double best = 1e9, total = 0;
    for (int i = 0; i < calls; ++i) {
      auto t2 = Clock::now();
      if (CARVIO_PinNormalNoDialog(6, "PIN", 30, len, data) != 0) return 4;
      double took = Ms(t2);
      total += took;
      if (took < best) best = took;
    }
    const double pauses = 300, exchanges = 5;
    std::printf(
        "CARVIO_PinNormalNoDialog with an immediate pad: best %.2f ms, mean %.2f ms of %d calls;\n"
        "  beyond its %.0f ms of pauses: %.3f ms per exchange (best), %.3f ms (mean);"
        " a 38400-baud line would add %.1f ms per call\n",
        best, total / calls, calls, pauses, (best - pauses) / exchanges,
        (total / calls - pauses) / exchanges, LineMs(8 + 34 + 10 + 8 * 3));
  }

  // 4. One exchange as the Cat link makes it, without the export's pauses: the reset written
  // through the serial link, the pad's ACK taken through its queue and the pad's parser. The
  // median is the library's time plus the simulator's answer; a pseudo-terminal has no line time.
  {
    qov::tools::PadSim pad(8);
    pad.Always(0xA0, qov::tools::PadSim::Frame(0x06));
    qov::platform::SerialLink link;
    if (!link.Open(8, 38400)) return 5;
    qov::pad::PadFrame reset;
    qov::pad::BuildCatReset(&reset);
    qov::pad::PadParser parser(qov::pad::PadStrictness::Checked);
    std::vector<double> ms;
    for (int i = 0; i < 500; ++i) {
      auto t = Clock::now();
      if (!link.Write(reset.bytes, static_cast<size_t>(reset.length), 1000)) return 6;
      int state = STATE_NONE;
      while (state != STATE_ACK) {
        const int b = link.Next(qov::platform::DeadlineAfter(1000));
        if (b < 0) return 7;
        state = CatStateOf(parser.Feed(static_cast<unsigned char>(b)), parser);
      }
      ms.push_back(Ms(t));
    }
    std::sort(ms.begin(), ms.end());
    std::printf(
        "one exchange through the serial link and the pad's parser (reset, ACK): median %.3f "
        "ms, best %.3f ms"
        " of %zu; on a 38400-baud line its 14 bytes take %.2f ms\n",
        ms[ms.size() / 2], ms.front(), ms.size(), LineMs(14));
  }

  // 5. The CPU the process uses while the pad is silent: the reset is acknowledged, the PIN
  // request is not answered; measured over 3 s inside the caller's wait.
  {
    qov::tools::PadSim pad(7);
    pad.Always(0xA0, qov::tools::PadSim::Frame(0x06));
    char len[4], data[64];
    int result = 99;
    std::thread call([&] { result = CARVIO_PinNormalNoDialog(7, "PIN", 6, len, data); });
    pad.WaitFrames(1, 10000, 0xA3);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double cpu0 = CpuMs();
    auto t3 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double cpu = CpuMs() - cpu0, wall = Ms(t3);
    call.join();
    std::printf("silent pad, CARVIO_PinNormalNoDialog waiting (result %d): %.3f ms of CPU in %.0f "
                "ms, %.4f%% of one"
                " core (the whole process)\n",
                result, cpu, wall, 100.0 * cpu / wall);
  }
  std::filesystem::remove_all(root);
  return 0;
}
