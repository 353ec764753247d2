// The pad's wire side, measured by hand: decoding the largest signature text, the pad port taking
// a full ring from a pseudo-terminal, and one CARVIO_PinNormalNoDialog call against a pad that
// answers at once. Each figure is set beside its physical limit: the line time at 38400 baud, or
// the fixed pauses of the exchange.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/paths.h"
#include "qovdll/pad/PadSerialPort.h"
#include "qovdll/pad/SignBitmap.h"
#include "qovdll/pad/carvio.h"
#include "tools/padsim/PadSim.h"

using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }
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

  // 2. The pad port filling its ring from the simulator.
  {
    qov::tools::PadSim pad(5);
    qov::pad::CPadSerialPort port;
    if (port.Open(5) != 1) return 3;
    std::string burst(8191, 'x');
    auto t1 = Clock::now();
    pad.Send(burst);
    while (port.Queued() < 8191 && Ms(t1) < 10000)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    double took = Ms(t1);
    std::printf("pad port, 8191 bytes into the ring: %.1f ms; on the line they take %.0f ms (%.3f%% of it)\n", took,
                LineMs(8191), 100.0 * took / LineMs(8191));
    port.Close();
  }

  // 3. One PIN call against a pad that answers every frame at once.
  {
    qov::tools::PadSim pad(6);
    pad.Always(0xA0, qov::tools::PadSim::Frame(0x06));
    pad.Always(0xA3, qov::tools::PadSim::Frame(0xB3, "041234"));
    char len[4], data[64];
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
      auto t2 = Clock::now();
      if (CARVIO_PinNormalNoDialog(6, "PIN", 30, len, data) != 0) return 4;
      double took = Ms(t2);
      if (took < best) best = took;
    }
    // Fixed waits of a call: a 50 ms check after the reset, 100 ms before the request, a 50 ms
    // check after it, and two 100 ms pauses between the closing resets. A pseudo-terminal has no
    // line time; a real line adds that of the frames.
    double floor = 50 + 100 + 50 + 200;
    std::printf("CARVIO_PinNormalNoDialog with an immediate pad: best %.1f ms of 5; its fixed waits make %.0f ms "
                "(ratio %.3f); a 38400-baud line would add %.1f ms\n",
                best, floor, best / floor, LineMs(8 + 34 + 10 + 8 * 3));
  }
  std::filesystem::remove_all(root);
  return 0;
}
