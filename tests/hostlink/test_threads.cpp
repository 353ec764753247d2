// The host link and the three encryption exports called from eight threads at once, as a
// cashier program with several terminals calls them: every call must give exactly what the
// same call gives alone, no output may carry the key, and no descriptor may be left behind.
// Built twice: against the static library (with the fixed waits scaled down) and against the
// built QOVDLL.so through dlopen (real waits, so only the calls without long waits go there).
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/crypto/CryptoFixture.h"
#include "tests/support/TestSupport.h"
#include "tools/scripthost/ScriptedHost.h"

#ifndef QOV_THREADS_THROUGH_SO
#include "platform/waits_testing.h"
#include "qovdll/hostlink/CardCrypt.h"
#include "qovdll/hostlink/HostExchange.h"
#endif

using namespace qov::test;
using namespace qov::tools;

namespace {

constexpr int kThreads = 8;

// The fixed waits at a tenth, or at two fifths under ThreadSanitizer, whose slower threads
// still must meet every window a host answers in.
#ifdef __SANITIZE_THREAD__
constexpr uint32_t kWaitScale = 400;
#else
constexpr uint32_t kWaitScale = 100;
#endif

using HostProc = int (*)(const char*, int, const char*, char*);
using CryptProc = int (*)(int, const char*, char*);

struct Exports {
  HostProc host = nullptr;
  CryptProc card = nullptr, cash = nullptr, ic = nullptr;
};

#ifdef QOV_THREADS_THROUGH_SO
constexpr bool kScaledWaits = false;
// Loaded once for the process and never closed, as a cashier program keeps it.
const Exports& Lib() {
  static const Exports exports = [] {
    Exports e;
    void* h = ::dlopen((std::string(QOV_BUILD_DIR) + "/QOVDLL.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) return e;
    e.host = reinterpret_cast<HostProc>(::dlsym(h, "QOVDataProcPos"));
    e.card = reinterpret_cast<CryptProc>(::dlsym(h, "cryptCard"));
    e.cash = reinterpret_cast<CryptProc>(::dlsym(h, "cryptCard_QOV_Cash"));
    e.ic = reinterpret_cast<CryptProc>(::dlsym(h, "cryptCard_QOV_IC"));
    return e;
  }();
  return exports;
}
#else
constexpr bool kScaledWaits = true;
const Exports& Lib() {
  static const Exports exports{&QOVDataProcPos, &cryptCard, &cryptCard_QOV_Cash, &cryptCard_QOV_IC};
  return exports;
}
#endif

// Open descriptors of this process (the listing's own descriptor not counted).
int OpenDescriptors() {
  DIR* d = ::opendir("/proc/self/fd");
  if (d == nullptr) return -1;
  int n = 0;
  while (dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') ++n;
  ::closedir(d);
  return n - 1;
}

// Runs body(t) on kThreads threads released together.
void OnThreads(const std::function<void(int)>& body) {
  std::mutex mu;
  std::condition_variable cv;
  int ready = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      {
        std::unique_lock<std::mutex> lock(mu);
        if (++ready == kThreads) cv.notify_all();
        cv.wait(lock, [&] { return ready == kThreads; });
      }
      body(t);
    });
  for (std::thread& th : threads) th.join();
}

// ---------------------------------------------------------------------------------------------
// The host link

const std::string kFs = "\x1c";
const std::string kEnq3 = "\x05\x05\x05", kNak = "\x15", kAck = "\x06", kEot = "\x04";

std::string Join(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) out += (i ? kFs : "") + fields[i];
  return out;
}

// A cashier request of the given type with fields r2 to r12, tagged with the caller's name.
std::string Request(const std::string& type, const std::string& tag, const std::string& r4 = "") {
  std::vector<std::string> f = {"HDR1", type};
  for (int i = 2; i <= 12; ++i)
    f.push_back(i == 4 && !r4.empty() ? r4 : tag + "r" + std::to_string(i));
  return "\x02" + Join(f) + "\x03";
}

// An answer: a ten-character first field, the code, then fields a2 to a15 tagged.
std::string Answer(const std::string& code, const std::string& tag) {
  std::vector<std::string> f = {"1234567890", code};
  for (int i = 2; i <= 15; ++i) f.push_back(tag + "a" + std::to_string(i) + "-long");
  return Frame(Join(f));
}

std::string WrongCheckByte(std::string frame) {
  frame.back() = static_cast<char>(frame.back() ^ 0x01);
  return frame;
}

// One call and the scripts of the connections it opens, in order.
struct HostCall {
  std::string request;
  std::vector<Script> scripts;
};

// What a call gave: its result, the whole answer buffer with a guard after it, and the bytes
// the host received on each of the call's connections.
struct HostResult {
  int result = -99;
  std::string buffer;
  std::vector<std::string> received;
  bool operator==(const HostResult& o) const {
    return result == o.result && buffer == o.buffer && received == o.received;
  }
};

constexpr size_t kAnswerSize = 4096, kGuard = 16;

HostResult RunOne(const std::string& request, uint16_t port) {
  std::string buffer(kAnswerSize + kGuard, '\0');
  std::memset(&buffer[kAnswerSize], 0xEE, kGuard);
  HostResult r;
  r.result = Lib().host("127.0.0.1", port, request.c_str(), &buffer[0]);
  r.buffer = buffer;
  return r;
}

// Runs a thread's calls one after another against its own host; fills in what the host got.
std::vector<HostResult> RunSequence(const std::vector<HostCall>& calls) {
  ScriptedHost host;
  for (const HostCall& c : calls)
    for (const Script& s : c.scripts) host.Push(s);
  std::vector<HostResult> out;
  int connection = 0;
  for (const HostCall& c : calls) {
    HostResult r = RunOne(c.request, host.port());
    const int opened = host.Connections() - connection;
    host.WaitFinished(connection + opened, 10000);
    for (int i = 0; i < opened; ++i) r.received.push_back(host.Received(connection + i));
    connection += opened;
    out.push_back(std::move(r));
  }
  return out;
}

// A readable name for a result, for the failure message.
std::string Describe(const HostResult& r) {
  std::string text = r.buffer.substr(0, 40);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = '.';
  return std::to_string(r.result) + " [" + text + "] on " + std::to_string(r.received.size()) +
         " connection(s)";
}

class HostThreads : public ::testing::Test {
 protected:
  HostThreads() {
    if (const char* k = std::getenv("QOV_KEYS")) hadKeys_ = true, oldKeys_ = k;
    ::unsetenv("QOV_KEYS");
    WriteFile(root_.root() + "/keys.ini", KeyFileText(kTestCardKey), 0600);
  }
  ~HostThreads() override {
    if (hadKeys_)
      ::setenv("QOV_KEYS", oldKeys_.c_str(), 1);
    else
      ::unsetenv("QOV_KEYS");
  }

  // Every line of today's log must be whole: stamp, text, bracket, CR LF, and nothing between.
  void ExpectWholeLogLines() const {
    const std::string log = ReadFile(root_.TodaysLog());
    static const std::regex line(
        R"(\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.(0|[1-9]\d{0,2})\]\[[^\r\n]*\]\r\n)");
    const std::string rest = std::regex_replace(log, line, "");
    EXPECT_EQ(rest, "") << "log text outside whole lines";
    EXPECT_FALSE(log.empty());
  }

  TempRoot root_;
  bool hadKeys_ = false;
  std::string oldKeys_;
};

// The calls of thread t against a host of its own: approvals, every refusal and fault the host
// can produce, and on the first four threads (with scaled waits) a reversal of four kinds.
std::vector<HostCall> FaultyCalls(int t) {
  const std::string tag = "T" + std::to_string(t);
  const std::string answer = Answer("0000", tag);
  const std::string refused = kScaledWaits ? "0001" : "0000";  // a refusal costs a real 0.5 s
  std::vector<HostCall> calls = {
      {Request("1200", tag), {{Send(kEnq3), ReadFrame(), Send(answer), ReadBytes(2)}}},
      {Request("1205", tag + "n"),
       {{Send(kEnq3), ReadFrame(), Send(kNak), ReadFrame(), Send(kNak), ReadFrame(), Send(kNak),
         ReadFrame(), Send(Answer("0000", tag + "n")), ReadBytes(2)}}},
      {Request("1200", tag + "w"),
       {{Send(kEnq3), ReadFrame(), Send(WrongCheckByte(answer)), ReadBytes(1),
         Send(Answer(refused, tag + "w")), ReadBytes(2)}}},
      {Request("1200", tag + "x"),
       {{Send(kEnq3), ReadFrame(), Send(kNak), ReadFrame(), Send(kNak), ReadFrame(), Send(kNak),
         ReadFrame(), Send(kNak), Pause(10000)}}},
      {Request("1200", tag + "c"), {{Send(kEnq3), ReadFrame(), Close()}}},
      {Request("1200", tag + "r"), {{Send(kEnq3), ReadFrame(), Reset()}}},
      {Request("1200", tag + "e"), {{Send(kEot), Pause(10000)}}},
      {Request("1200", tag + "z"), {{Close()}}},
  };
  if (kScaledWaits && t < 4) {
    // One NAK first, so that the EOT wait has one window, then the reversal connection.
    auto approvedWithoutEot = [&](const std::string& a) {
      return Script{Send(kEnq3), ReadFrame(),  Send(kNak),  ReadFrame(),
                    Send(a),     ReadBytes(2), Pause(10000)};
    };
    switch (t) {
      case 0:
        calls.push_back({Request("1100", tag),
                         {approvedWithoutEot(answer), {Send(kEnq3), ReadFrame(), Send(kAck)}}});
        break;
      case 1: {
        // The cash number goes out decrypted on the reversal's connection.
        char encrypted[41] = {};
        const std::string number = "0101234567" + std::to_string(t);
        EXPECT_EQ(Lib().cash(1, number.c_str(), encrypted), 0);
        calls.push_back({Request("7407", tag, encrypted),
                         {approvedWithoutEot(answer), {Send(kEnq3), ReadFrame(), Send(kAck)}}});
        break;
      }
      case 2:
        calls.push_back({Request("5100", tag),
                         {approvedWithoutEot(answer),
                          {Send(kEnq3), ReadFrame(), Send(kNak), ReadFrame(), Send(kNak),
                           ReadFrame(), Send(kNak), ReadFrame(), Send(kNak), Pause(10000)}}});
        break;
      default:
        calls.push_back({Request("1900", tag), {approvedWithoutEot(answer), {Reset()}}});
        break;
    }
  }
  return calls;
}

TEST_F(HostThreads, EightThreadsAgainstEightFaultyHostsGetTheirSingleThreadedResults) {
  ASSERT_NE(Lib().host, nullptr) << ::dlerror();
#ifndef QOV_THREADS_THROUGH_SO
  qov::platform::testing::ScopedWaitScale scale(kWaitScale);
#endif
  std::vector<std::vector<HostCall>> calls;
  for (int t = 0; t < kThreads; ++t) calls.push_back(FaultyCalls(t));

  const int before = OpenDescriptors();
  std::vector<std::vector<HostResult>> alone;
  for (int t = 0; t < kThreads; ++t) alone.push_back(RunSequence(calls[t]));
  EXPECT_EQ(OpenDescriptors(), before) << "descriptors left by the calls made one at a time";
  // The sequences are not trivial: successes, failures and (scaled) reversals on two connections.
  EXPECT_EQ(alone[0][0].result, 1);
  EXPECT_EQ(alone[0][3].buffer.substr(0, 16), std::string("LRC CHECK ERROR") + '\0');
  if (kScaledWaits) {
    EXPECT_EQ(alone[0].back().received.size(), 2u);
  }

  for (int round = 0; round < 2; ++round) {
    std::vector<std::vector<HostResult>> together(kThreads);
    OnThreads([&](int t) { together[t] = RunSequence(calls[t]); });
    for (int t = 0; t < kThreads; ++t)
      for (size_t i = 0; i < calls[t].size(); ++i)
        EXPECT_TRUE(together[t][i] == alone[t][i])
            << "round " << round << " thread " << t << " call " << i << ": "
            << Describe(together[t][i]) << ", alone " << Describe(alone[t][i]);
    EXPECT_EQ(OpenDescriptors(), before) << "descriptors left after round " << round;
  }
  ExpectWholeLogLines();
}

#ifndef QOV_THREADS_THROUGH_SO
// Every way a call can end early, on the first connection and on the reversal's second one,
// side by side, each against a host of its own: together they must leave exactly the
// descriptors they found.
TEST_F(HostThreads, NoFaultOfTheHostLeavesADescriptor) {
  qov::platform::testing::ScopedWaitScale scale(kWaitScale);
  const std::string answer = Answer("0000", "d");
  const Script approvedWithoutEot = {Send(kEnq3), ReadFrame(), Send(answer), ReadBytes(2),
                                     Pause(10000)};
  struct Row {
    const char* name;
    std::string type;
    std::vector<Script> scripts;
    std::string text;  // UTF-8, at the start of the answer
  };
  const std::string stall = "\x02"
                            "12345";
  const Row rows[] = {
      {"silent host", "1200", {{Pause(10000)}}, "WAIT ENQ ERROR"},
      {"closed before the greeting", "1200", {{Close()}}, "WAIT ENQ ERROR"},
      {"reset before the greeting", "1200", {{Reset()}}, "WAIT ENQ ERROR"},
      {"greeting stalls mid-frame", "1200", {{Send(stall), Pause(10000)}}, "WAIT ENQ ERROR"},
      {"no answer", "1200", {{Send(kEnq3), ReadFrame(), Pause(10000)}}, "RECV_DATA TimeOut"},
      {"closed instead of the answer",
       "1200",
       {{Send(kEnq3), ReadFrame(), Close()}},
       "RECV_DATA ERROR"},
      {"reset instead of the answer",
       "1200",
       {{Send(kEnq3), ReadFrame(), Reset()}},
       "RECV_DATA ERROR"},
      {"answer stalls mid-frame",
       "1200",
       {{Send(kEnq3), ReadFrame(), Send(stall), Pause(10000)}},
       "RECV_DATA ERROR"},
      {"closed after a NAK",
       "1200",
       {{Send(kEnq3), ReadFrame(), Send(kNak), Close()}},
       "RECV_DATA ERROR"},
      {"fourth NAK",
       "1200",
       {{Send(kEnq3), ReadFrame(), Send(kNak), ReadFrame(), Send(kNak), ReadFrame(), Send(kNak),
         ReadFrame(), Send(kNak), Pause(10000)}},
       "LRC CHECK ERROR"},
      {"fourth wrong check byte",
       "1200",
       {{Send(kEnq3), ReadFrame(), Send(WrongCheckByte(answer)), ReadBytes(1),
         Send(WrongCheckByte(answer)), ReadBytes(1), Send(WrongCheckByte(answer)), ReadBytes(1),
         Send(WrongCheckByte(answer)), Pause(10000)}},
       "LRC CHECK ERROR"},
      {"EOT wait stalls mid-frame",
       "1100",
       {{Send(kEnq3), ReadFrame(), Send(answer), ReadBytes(2), Send(stall), Pause(10000)},
        {Close()}},
       "망취소 실패"},
      {"reversal: host silent", "1100", {approvedWithoutEot, {Pause(10000)}}, "망취소 실패"},
      {"reversal: reset at once", "1100", {approvedWithoutEot, {Reset()}}, "망취소 실패"},
      {"reversal: closed after the frame",
       "1100",
       {approvedWithoutEot, {Send(kEnq3), ReadFrame(), Close()}},
       "망취소 실패"},
      {"reversal: reset after the frame",
       "1100",
       {approvedWithoutEot, {Send(kEnq3), ReadFrame(), Reset()}},
       "망취소 실패"},
      {"reversal: answer stalls",
       "1100",
       {approvedWithoutEot, {Send(kEnq3), ReadFrame(), Send(stall), Pause(10000)}},
       "망취소 실패"},
      {"reversal: fourth NAK",
       "1100",
       {approvedWithoutEot,
        {Send(kEnq3), ReadFrame(), Send(kNak), ReadFrame(), Send(kNak), ReadFrame(), Send(kNak),
         ReadFrame(), Send(kNak), Pause(10000)}},
       "망취소 실패"},
      {"reversal: no frame to send",
       "5200",
       {{Send(kEnq3), ReadFrame(), Send(Frame("1234567890" + kFs + "0000" + kFs + "short")),
         ReadBytes(2), Pause(10000)},
        {Send(kEnq3), Pause(10000)}},
       "망취소 실패"},
      {"reversal acknowledged",
       "1100",
       {approvedWithoutEot, {Send(kEnq3), ReadFrame(), Send(kAck)}},
       "신용 망취소 완료"},
  };
  uint16_t deadPort;  // and a host that is not there at all
  {
    ScriptedHost gone;
    deadPort = gone.port();
  }
  const size_t n = std::size(rows);
  const int before = OpenDescriptors();
  std::vector<HostResult> results(n + 1);
  std::vector<int> connections(n);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < n; ++i)
    threads.emplace_back([&, i] {
      ScriptedHost host;
      for (const Script& s : rows[i].scripts) host.Push(s);
      results[i] = RunOne(Request(rows[i].type, "d" + std::to_string(i)), host.port());
      connections[i] = host.Connections();
    });
  threads.emplace_back([&] { results[n] = RunOne(Request("1200", "d"), deadPort); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(OpenDescriptors(), before);
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(connections[i], static_cast<int>(rows[i].scripts.size()));
    EXPECT_EQ(results[i].result, 0);
    const std::string text = Cp949(rows[i].text);
    EXPECT_EQ(results[i].buffer.substr(0, text.size() + 1), text + '\0');
  }
  EXPECT_EQ(results[n].buffer.substr(0, 18), std::string("Open Socket Error") + '\0');
}
#endif

// One host for all: its answer repeats the request's fields, so an answer that reached the
// wrong caller shows. 9000 takes the refused branch, 1100 waits for the EOT that follows.
std::string AnswerFor(const std::string& request) {
  if (request.size() < 13) return "";
  const std::string type = request.substr(6, 4);
  const std::string fields = request.substr(11, request.size() - 13);
  return Frame("1234567890" + kFs + (type == "9000" ? "0001" : "0000") + kFs + fields);
}

TEST_F(HostThreads, EightThreadsAgainstOneHostGetTheirSingleThreadedResults) {
  ASSERT_NE(Lib().host, nullptr) << ::dlerror();
#ifndef QOV_THREADS_THROUGH_SO
  qov::platform::testing::ScopedWaitScale scale(kWaitScale);
#endif
  // The real waits cost half a second per refused or EOT-waiting answer: those go through the
  // static library only.
  const std::vector<std::string> types =
      kScaledWaits ? std::vector<std::string>{"1200", "9000", "1100", "1205"}
                   : std::vector<std::string>{"1200", "1205", "1200"};
  std::vector<std::vector<std::string>> requests(kThreads);
  for (int t = 0; t < kThreads; ++t)
    for (size_t i = 0; i < types.size(); ++i)
      requests[t].push_back(Request(types[i], "T" + std::to_string(t) + "c" + std::to_string(i)));

  const int before = OpenDescriptors();
  {
    ScriptedHost host;
    host.SetDefault({Send(kEnq3), ReadFrame(), Reply(AnswerFor), ReadBytes(2), Send(kEot)});
    std::map<std::string, HostResult> alone;
    for (const auto& list : requests)
      for (const std::string& r : list) alone[r] = RunOne(r, host.port());
    EXPECT_EQ(alone[requests[0][0]].result, 1);
    EXPECT_EQ(alone[requests[0][0]].buffer.substr(0, 64), AnswerFor(requests[0][0]).substr(0, 64));

    const int rounds = 5;
    std::vector<std::vector<HostResult>> together(kThreads);
    OnThreads([&](int t) {
      for (int round = 0; round < rounds; ++round)
        for (const std::string& r : requests[t]) together[t].push_back(RunOne(r, host.port()));
    });
    for (int t = 0; t < kThreads; ++t)
      for (size_t i = 0; i < together[t].size(); ++i) {
        const std::string& r = requests[t][i % requests[t].size()];
        EXPECT_TRUE(together[t][i] == alone[r])
            << "thread " << t << " call " << i << ": " << Describe(together[t][i]) << ", alone "
            << Describe(alone[r]);
      }
  }
  EXPECT_EQ(OpenDescriptors(), before);
  ExpectWholeLogLines();
}

// ---------------------------------------------------------------------------------------------
// The encryption exports

struct CryptCall {
  char name;  // 'c' cryptCard, 's' cryptCard_QOV_Cash, 'i' cryptCard_QOV_IC
  int mode;
  std::string input;
};

struct CryptResult {
  int result = -99;
  std::string output;  // the whole buffer: what was written and the fill beyond it
  bool operator==(const CryptResult& o) const { return result == o.result && output == o.output; }
};

constexpr size_t kOutputSize = 48;

CryptResult RunCrypt(const CryptCall& c) {
  CryptProc f = c.name == 'c' ? Lib().card : c.name == 's' ? Lib().cash : Lib().ic;
  CryptResult r;
  r.output.assign(kOutputSize, '\xA5');
  r.result = f(c.mode, c.input.c_str(), &r.output[0]);
  return r;
}

// The most characters of the key that stand at their own positions in any 16 bytes of out.
int KeyCharactersShown(const std::string& out, const std::string& key) {
  int most = 0;
  for (size_t at = 0; at + key.size() <= out.size(); ++at) {
    int same = 0;
    for (size_t k = 0; k < key.size(); ++k) same += out[at + k] == key[k];
    most = std::max(most, same);
  }
  return most;
}

class CryptThreads : public KeyFileTest {};

TEST_F(CryptThreads, EightThreadsGetTheirSingleThreadedResultsAndNeverTheKey) {
  ASSERT_TRUE(Lib().card && Lib().cash && Lib().ic) << ::dlerror();
  const std::vector<std::string> cards = {"4512345678901234=2512101",
                                          "4512345678901234567=2512abc",
                                          "123456789012=2512" + std::string(23, 'R'),
                                          "451234567890123D2512xyz",
                                          "12345",
                                          "5400000000000000=0000"};
  const std::vector<std::string> cashes = {"01012345678", "", "12345678901234567 tail",
                                           "12345678901234567890", "0000000000000000"};
  std::vector<CryptCall> calls;
  for (const std::string& c : cards) {
    calls.push_back({'c', 1, c});
    calls.push_back({'i', 1, c});
  }
  for (const std::string& c : cashes) calls.push_back({'s', 1, c});
  // The decryptions of what the encryptions give alone, and a text not encrypted under the key.
  const size_t encryptions = calls.size();
  for (size_t i = 0; i < encryptions; ++i) {
    CryptResult e = RunCrypt(calls[i]);
    ASSERT_TRUE(e.result == 0 || calls[i].input == "12345")
        << calls[i].input << " gives " << e.result;
    if (e.result != 0) continue;
    const size_t written = calls[i].name == 's' ? e.output.find('\xA5') : 40;
    calls.push_back({calls[i].name == 'c' ? 'i' : calls[i].name, 2, e.output.substr(0, written)});
  }
  calls.push_back({'c', 2, "ZZZZZZZZZZZZZZZZ=0000"});

  std::vector<CryptResult> alone;
  for (const CryptCall& c : calls) alone.push_back(RunCrypt(c));
  int aloneMost = 0;
  for (const CryptResult& r : alone)
    aloneMost = std::max(aloneMost, KeyCharactersShown(r.output, kTestCardKey));
  ASSERT_LT(aloneMost, 8) << "the table itself shows the key";

  const int before = OpenDescriptors();
  const int rounds = 150;
  std::vector<int> wrong(kThreads, 0), keyShown(kThreads, 0);
  std::vector<std::string> firstWrong(kThreads);
  OnThreads([&](int t) {
    for (int round = 0; round < rounds; ++round)
      for (size_t j = 0; j < calls.size(); ++j) {
        const size_t i =
            (j + static_cast<size_t>(t) * 3) % calls.size();  // threads overlap different calls
        CryptResult r = RunCrypt(calls[i]);
        if (!(r == alone[i])) {
          if (wrong[t]++ == 0)
            firstWrong[t] = calls[i].name + std::to_string(calls[i].mode) + " " + calls[i].input +
                            " gave " + std::to_string(r.result);
        }
        if (KeyCharactersShown(r.output, kTestCardKey) >= 12) ++keyShown[t];
      }
  });
  int totalWrong = 0, totalKey = 0;
  for (int t = 0; t < kThreads; ++t) {
    totalWrong += wrong[t];
    totalKey += keyShown[t];
    EXPECT_EQ(wrong[t], 0) << "thread " << t << ", first: " << firstWrong[t];
  }
  EXPECT_EQ(totalKey, 0) << "outputs with 12 or more key characters in place, of "
                         << kThreads * rounds * calls.size() << " calls (" << totalWrong
                         << " wrong)";
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
