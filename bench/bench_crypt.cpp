// Cost of card-number encryption: cryptCard encrypt plus decrypt of a 16-digit card text, the
// key file read included as every real call pays it, and the DES core alone beside OpenSSL's
// single-DES block rate on this machine; then cryptCard calls per second from 8 threads beside
// one thread.
#include <sys/stat.h>
#include <unistd.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/des.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "qovdll/hostlink/CardCrypt.h"
#include "qovdll/core/DesCipher.h"

using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A volatile store of each run's last block keeps the chained loop's result observable, so the
// encryptions cannot be dropped as dead code.
volatile uint64_t gSink;

// Blocks per second of the library's DES core under one schedule (chained, so that no two
// blocks run in parallel), best of five runs.
double CoreRate(int blocks) {
  qov::des::KeySchedule schedule;
  // The key schedule is built once, before any timing, so only block encryption is measured; every
  // block encrypts the previous output, so no two can overlap.
  qov::des::ScheduleKey(0x133457799BBCDFF1ull, &schedule);
  double best = 0;
  for (int run = 0; run < 5; ++run) {
    uint64_t block = 0x0123456789ABCDEFull;
    auto t0 = Clock::now();
    for (int i = 0; i < blocks; ++i) block = qov::des::EncryptBlock(schedule, block);
    // Each of the five runs gives blocks per elapsed second, and the highest rate is kept: for
    // example, 2,000,000 blocks in 0.1 s gives 20,000,000.
    best = std::max(best, blocks / Seconds(t0));
    gSink = block;
  }
  return best;
}

double OpenSslRate(int blocks) {
  DES_cblock key = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
  DES_key_schedule schedule;
  // Same key and starting block as the core run; the unchecked setup skips OpenSSL's parity and
  // weak-key checks.
  DES_set_key_unchecked(&key, &schedule);
  double best = 0;
  for (int run = 0; run < 5; ++run) {
    DES_cblock block = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    auto t0 = Clock::now();
    // Input and output are the same buffer, so these blocks are chained like the core's.
    for (int i = 0; i < blocks; ++i) DES_ecb_encrypt(&block, &block, &schedule, DES_ENCRYPT);
    best = std::max(best, blocks / Seconds(t0));
    gSink = block[0];
  }
  return best;
}

// The text form: DesCipher mode 1 and mode 2 on hexadecimal texts, per block.
double TextRate(int blocks) {
  const short keyMode = DES_MODE_KEY, encrypt = DES_MODE_ENCRYPT;
  // Mode DES_MODE_KEY is called first with the hexadecimal key text; the encrypt calls below
  // depend on that earlier call. This rate comes from one run, not the best of five.
  DesCipher("133457799BBCDFF1", nullptr, &keyMode);
  char block[17] = "0123456789ABCDEF";
  auto t0 = Clock::now();
  // The 16-character hex text is encrypted in place, so each call takes the previous result.
  for (int i = 0; i < blocks; ++i) DesCipher(block, block, &encrypt);
  return blocks / Seconds(t0);
}

// cryptCard encryptions per second of `threads` callers at once.
double CardRate(int threads, int callsEach) {
  std::vector<std::thread> callers;
  std::vector<int> failed(static_cast<size_t>(threads), 0);
  auto t0 = Clock::now();
  for (int t = 0; t < threads; ++t)
    callers.emplace_back([&, t] {
      // Each thread first takes one encryption as its reference. Any later call that fails, or
      // whose 40 bytes differ, is counted for that thread.
      char expected[41] = {};
      cryptCard(1, "4512345678901234=2512101", expected);
      for (int i = 0; i < callsEach; ++i) {
        char enc[41] = {};
        if (cryptCard(1, "4512345678901234=2512101", enc) != 0 ||
            std::memcmp(enc, expected, 40) != 0)
          ++failed[static_cast<size_t>(t)];
      }
    });
  for (std::thread& c : callers) c.join();
  // The clock covers thread start, every reference call and the joins.
  double rate = threads * callsEach / Seconds(t0);
  for (int f : failed)
    if (f != 0) {
      std::fprintf(stderr, "%d calls gave another result\n", f);
      std::exit(1);
    }
  return rate;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 20000;
  char root[] = "/tmp/qovbench.XXXXXX";
  if (::mkdtemp(root) == nullptr) return 1;
  const std::string keys = std::string(root) + "/keys.ini";
  {
    std::ofstream out(keys);
    out << "[CardKeys]\r\n1=7A3F19C4E5082BD6\r\n";
  }
  ::chmod(keys.c_str(), 0600);
  ::setenv("QOV_KEYS", keys.c_str(), 1);

  const char card[] = "4512345678901234=2512101";
  std::vector<double> us;
  us.reserve(static_cast<size_t>(rounds));
  // The extra 200 rounds run first and are left out of the figures.
  for (int i = 0; i < rounds + 200; ++i) {
    char enc[41] = {}, dec[41] = {};
    auto t0 = Clock::now();
    int a = cryptCard(1, card, enc);
    int b = cryptCard(2, enc, dec);
    // The time in microseconds covers one encryption and one decryption, each reading the key
    // file.
    double t = Seconds(t0) * 1e6;
    if (a != 0 || b != 0 || std::strcmp(dec, card) != 0) {
      std::fprintf(stderr, "round trip failed\n");
      return 1;
    }
    if (i >= 200) us.push_back(t);  // the first calls warm the caches
  }
  std::sort(us.begin(), us.end());
  const int blocks = 2000000;
  // The text form runs only a quarter of the blocks.
  double core = CoreRate(blocks), ossl = OpenSslRate(blocks), text = TextRate(blocks / 4);

  std::printf("cryptCard encrypt + decrypt (two key file reads), %d rounds:\n", rounds);
  // The p99 index for 20,000 rounds is 19,800 of the sorted times.
  std::printf(
      "  median %7.1f us  p99 %7.1f us  max %7.1f us  (target well under 1000 us per call)\n",
      us[us.size() / 2], us[us.size() * 99 / 100], us.back());
  // Each round is two calls, so the median is halved before dividing by 1000 us: a 300 us median
  // gives 0.150.
  std::printf("  ratio median per call / 1 ms: %.3f\n", us[us.size() / 2] / 2 / 1000.0);
  std::printf("DES blocks per second, one block after another:\n");
  std::printf("  library core       %12.0f  (%.1f ns per block)\n", core, 1e9 / core);
  std::printf("  DesCipher on texts %12.0f  (%.1f ns per block)\n", text, 1e9 / text);
  std::printf("  OpenSSL DES_ecb    %12.0f  (%.1f ns per block)\n", ossl, 1e9 / ossl);
  std::printf("  ratio core / OpenSSL: %.2f   texts / OpenSSL: %.2f\n", core / ossl, text / ossl);

  const int kThreads = 8, callsEach = rounds;
  // This first single-thread run only warms up; its result is discarded.
  CardRate(1, 1000);
  double one = CardRate(1, callsEach), eight = CardRate(kThreads, callsEach);
  // hardware_concurrency returns 0 when it is unknown, which makes the printed limit 0.
  const double cores = std::min<double>(kThreads, std::thread::hardware_concurrency());
  std::printf("cryptCard calls per second (key file read included), %d calls each:\n", callsEach);
  std::printf("  1 thread  %9.0f\n  %d threads %9.0f\n", one, kThreads, eight);
  std::printf("  ratio %d threads / 1 thread: %.2f  (limit %.0f on this machine)\n", kThreads,
              eight / one, cores);
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing.
  std::filesystem::remove_all(root, ec);
  return 0;
}

#pragma GCC diagnostic pop
