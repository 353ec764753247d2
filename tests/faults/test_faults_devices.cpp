// The card reader's, the payment terminal's and the pad's windowless exports against their
// simulators, with each allocation of the calling thread failing in turn. Every simulator is
// made afresh for each call, so that a call cut short leaves no scripted answer behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/waits_testing.h"
#include "qovdll/devices/RdxExports.h"
#include "qovdll/devices/TermExports.h"
#include "qovdll/pad/PadExports.h"
#include "tests/faults/FaultRun.h"
#include "tools/devicesim/CardReaderSim.h"
#include "tools/devicesim/TerminalSim.h"
#include "tools/padsim/PadSim.h"

namespace qov::test {
namespace {

using qov::tools::CardReaderSim;
using qov::tools::PadSim;
using qov::tools::TerminalSim;

// The sentinel every output buffer is filled with before a call, so that any byte the export
// leaves untouched is still this value afterwards.
constexpr char kFill = static_cast<char>(0xEE);
// Each device gets its own port, so the three simulators never share one.
constexpr int kReaderPort = 3, kTerminalPort = 4, kPadPort = 5;

// A private root whose trace goes to a file, so that the exports' trace lines are made too.
class DeviceFaults : public ::testing::Test {
 protected:
  // Overwrites any QOV_TRACE already set, so the trace lines of every call in this fixture go to a
  // file under this test's own root.
  DeviceFaults() { ::setenv("QOV_TRACE", (root_.path() + "/trace.txt").c_str(), 1); }
  // Runs before root_ is destroyed, so no later test keeps tracing into a removed folder.
  ~DeviceFaults() override { ::unsetenv("QOV_TRACE"); }

  // A buffer of size bytes and a guard after them, all of it the sentinel before each call.
  static std::string Filled(const std::string& text, size_t size) {
    // text must fit in size; for example, Filled("ab", 5) gives "ab" followed by three sentinel
    // bytes.
    return text + std::string(size - text.size(), kFill);
  }

  TempRoot root_;
  qov::platform::testing::ScopedWaitScale scale_{50};
};

// 51 bytes of card data, and 51-byte member records.
std::string CardData() { return "AB1234567 K#Y24111222233334444=2812" + std::string(16, 'Q'); }
// Each record is "M", four digits from 1000 + i and 46 'a's, so 51 bytes; records is stored as a
// single raw byte, so it must fit in a char.
std::string MemberData(int records) {
  // The length form of the constructor is needed because the 12-byte header holds a zero byte.
  std::string d = std::string("MEMBER12\0ZW#", 12) + static_cast<char>(records);
  for (int i = 0; i < records; ++i) d += "M" + std::to_string(1000 + i) + std::string(46, 'a');
  return d;
}

TEST_F(DeviceFaults, CardReaderExports) {
  using Read = int (*)(int, int, const char*, const char*, char*);
  // Captures nothing, so that it converts to the Read function pointer; it drops the two fields
  // and passes timeout through.
  const auto logon = [](int port, int timeout, const char*, const char*, char* result) {
    return RDX2200_Logon(port, timeout, "LOGON7", result);
  };
  // Ignores the timeout as well and always passes 0, with the 8-byte text "RESPONSE".
  const auto logonResponse = [](int port, int, const char*, const char*, char* result) {
    return RDX2200_CAT_LOGON_RES(port, 0, "RESPONSE", 8, result);
  };
  struct Case {
    const char* name;
    Read fn;
    size_t size;  // the documented result buffer
    // The byte the simulator answers with reply; an empty reply scripts no answer at all.
    unsigned char command;
    std::string reply;
    int result;  // the normal result
  } cases[] = {
      {"RDX2200_Logon", logon, 4096, 0xAA, CardReaderSim::Reply("L0GON-OK", 0xAA), 14},
      {"RDX2200_CDNo_Req", &RDX2200_CDNo_Req, 52, 0x0A, CardReaderSim::Reply(CardData()), 52},
      {"RDX2200_MShipNo_Req", &RDX2200_MShipNo_Req, 1035, 0x0A, CardReaderSim::Reply(MemberData(2)),
       15 + 51 * 2},
      {"RDX2200_CashRctNo_Req", &RDX2200_CashRctNo_Req, 1035, 0x0A,
       CardReaderSim::Reply(MemberData(1)), 15 + 51},
      {"RDX2200_CD_MSHIP_Req", &RDX2200_CD_MSHIP_Req, 1074, 0x0A,
       CardReaderSim::Reply(CardData() + "#" + MemberData(2).substr(12)), 54 + 51 * 2},
      {"RDX2200_CAT_LOGON_RES", logonResponse, 32, 0xAB, std::string(), 0},
      // The reader's refusal: its code and the export's text.
      {"RDX2200_CDNo_Req refused", &RDX2200_CDNo_Req, 52, 0x0A, "\x15", 20},
      {"RDX2200_CD_MSHIP_Req refused", &RDX2200_CD_MSHIP_Req, 1074, 0x0A, "\x15", 21},
  };
  // The text names port 03 because kReaderPort is 3; changing the port means changing this text.
  const std::string portFailure = Cp949("Com 포트[03] 이상입니다");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CardReaderSim> sim;
    std::string result;
    ExportRun run;
    run.name = c.name;
    run.arrange = [&] {
      // The old simulator is destroyed before the new one is built, so the two never hold the
      // reader's port at once.
      sim.reset();
      sim = std::make_unique<CardReaderSim>(kReaderPort);
      // ASSERT_TRUE returns only from this lambda, so a failed setup is recorded and the call
      // still runs.
      ASSERT_TRUE(sim->ok());
      if (!c.reply.empty()) sim->Answer(c.command, c.reply);
      // Sixty-four guard bytes past the documented size show any write beyond it.
      result.assign(c.size + 64, kFill);
    };
    // The fields are binary and of full width: the reader's exports read exactly 10 and 7 bytes.
    const char field10[10] = {'F', 'I', 'E', 'L', 'D', '1', '0'}, field7[7] = {'F', 'L', 'D', '7'};
    run.call = [&] { return c.fn(kReaderPort, 5, field10, field7, result.data()); };
    run.outputs = [&] { return result; };
    // A first call without any failure gives the reference outcome that every faulted run is
    // compared with.
    run.arrange();
    const int normal = run.call();
    ASSERT_EQ(normal, c.result);
    run.normal = {normal, result};
    // The port failure is the only failure outcome allowed, filled to the same buffer size as the
    // normal output.
    run.failures = {{-3, Filled(portFailure, c.size + 64)}};
    // At least one run must have had an allocation fail, which shows the call allocates at all.
    EXPECT_GT(FailEveryAllocation(run, root_), 0);
  }
}

TEST_F(DeviceFaults, TerminalExports) {
  const std::string request = "\x02"
                              "D1\x1c"
                              "4512345678901234\x1c"
                              "000015000\x1c"
                              "00\x03";
  const std::string response = TerminalSim::Frame("D1\x1c"
                                                  "4512345678901234\x1c"
                                                  "0000\x1c"
                                                  "30012345\x1c"
                                                  "APPROVED");
  using Auth = int (*)(int, char*, char*);
  const struct {
    const char* name;
    Auth fn;
    std::string onRequest, onAck;  // what the terminal sends
    int result;                    // the normal result
  } cases[] = {
      {"K7700_AuthReq", &K7700_AuthReq, "\x06" + response, "\x04", 0},
      {"ZIZODIVO_AuthReq", &ZIZODIVO_AuthReq, "\x06" + response, "\x04", 0},
      {"K7700_AuthReq refused with NAK", &K7700_AuthReq, "\x15", "", -4},
      {"K7700_AuthReq, terminal ended", &K7700_AuthReq, "\x06\xbc", "", -3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TerminalSim> sim;
    std::string req, resp;
    ExportRun run;
    run.name = c.name;
    run.arrange = [&] {
      sim.reset();
      sim = std::make_unique<TerminalSim>(kTerminalPort);
      ASSERT_TRUE(sim->ok());
      qov::tools::DeviceAnswer answer;
      answer.bytes = c.onRequest;
      // The terminal answers the request frame with onRequest and, when onAck is set, answers the
      // caller's 0x06 byte with it.
      sim->Answer(TerminalSim::kFrame, answer);
      if (!c.onAck.empty()) {
        qov::tools::DeviceAnswer eot;
        eot.bytes = c.onAck;
        sim->Answer(TerminalSim::Byte(0x06), eot);
      }
      // The export takes the request as a writable char*, so it is rebuilt before each call, with
      // two zero bytes after it.
      req = request + std::string(2, '\0');
      resp.assign(4096 + 16, kFill);
    };
    run.call = [&] { return c.fn(kTerminalPort, req.data(), resp.data()); };
    run.outputs = [&] { return resp; };
    run.arrange();
    const int normal = run.call();
    ASSERT_EQ(normal, c.result);
    run.normal = {normal, resp};
    if (normal == 0) {
      // On success the buffer holds the response frame with its last byte replaced by a zero, then
      // the sentinel.
      const std::string frame = response.substr(0, response.size() - 1) + '\0';
      ASSERT_EQ(resp, Filled(frame, 4096 + 16));
    }
    // The serial error is the only failure outcome allowed.
    run.failures = {{-1, Filled(Cp949("시리얼 통신 오류"), 4096 + 16)}};
    EXPECT_GT(FailEveryAllocation(run, root_), 0);
  }
}

TEST_F(DeviceFaults, PinWithoutDialog) {
  const struct {
    const char* name;
    std::string answer;  // the pad's answer to the PIN request
    int result;
  } cases[] = {
      {"CARVIO_PinNormalNoDialog", PadSim::Frame(0xB3, "041234"), 0},
      {"CARVIO_PinNormalNoDialog, cancel on the pad", PadSim::Frame(0xBC, "12"), -4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<PadSim> sim;
    // The documented 4 and 2045 bytes, each followed by 8 guard bytes.
    char len[4 + 8], data[2045 + 8];
    ExportRun run;
    run.name = c.name;
    run.arrange = [&] {
      sim.reset();
      sim = std::make_unique<PadSim>(kPadPort);
      ASSERT_TRUE(sim->ok());
      sim->Always(0xA0, PadSim::Frame(0x06));
      sim->Answer(0xA3, c.answer);
      std::memset(len, kFill, sizeof len);
      std::memset(data, kFill, sizeof data);
    };
    run.call = [&] { return CARVIO_PinNormalNoDialog(kPadPort, "PIN", 5, len, data); };
    run.outputs = [&] { return std::string(len, sizeof len) + std::string(data, sizeof data); };
    // The outputs are written on 0 alone.
    const std::string nothing = std::string(sizeof len + sizeof data, kFill);
    run.normal = {c.result, nothing};
    if (c.result == 0) {
      // "0004" fills the 4-byte length field with no terminator; the data field gets "1234"
      // followed by its zero byte.
      run.normal.outputs.replace(0, 4, "0004");
      run.normal.outputs.replace(sizeof len, 5, std::string("1234\0", 5));
    }
    // A failure must end with -2 and leave both buffers untouched.
    run.failures = {{-2, nothing}};
    EXPECT_GT(FailEveryAllocation(run, root_), 0);
  }
}

}  // namespace
}  // namespace qov::test
