// The six card-reader exports against the simulated reader: bytes on the wire both ways, the
// bytes written to the caller's buffer (and nothing after them), results, traces.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

#include "platform/seriallink_testing.h"
#include "platform/waits_testing.h"
#include "qovdll/devices/RdxExports.h"
#include "tests/cardreader/ReaderFixture.h"

using namespace qov::test;
using qov::platform::testing::ScopedWaitScale;
using qov::tools::CardReaderSim;
using qov::tools::ReaderAnswer;

namespace {

// The caller's fields, with zero bytes in them: they go out as they are.
const std::string kField10("T1\0"
                           "2345678",
                           10);
const std::string kField7("\0"
                          "MRC-07",
                          7);
const std::string kCardTag("\x0B\xFF\xFF", 3);
const std::string kMemberTag("\x20\xFF\xFF", 3);

enum class Export { Logon, CardNo, MemberNo, CashReceipt, CardMember };

struct ExportCase {
  Export which;
  const char* name;
  std::string request;  // the frame the reader must receive
};

std::vector<ExportCase> ReadingExports() {
  return {
      {Export::Logon, "RDX2200_Logon", RequestFrame(0xAA, std::string("LOGON7\0\0\0\0", 10))},
      {Export::CardNo, "RDX2200_CDNo_Req", RequestFrame(0x0A, kField7 + kField10 + kCardTag)},
      {Export::MemberNo, "RDX2200_MShipNo_Req",
       RequestFrame(0x0A, kField7 + kField10 + kMemberTag)},
      {Export::CashReceipt, "RDX2200_CashRctNo_Req",
       RequestFrame(0x0A, kField7 + kField10 + kMemberTag)},
      {Export::CardMember, "RDX2200_CD_MSHIP_Req",
       RequestFrame(0x0A, kField7 + kField10 + kCardTag + kMemberTag)},
  };
}

int Call(Export which, int port, int timeoutSec, char* result, const char* logon = "LOGON7",
         const char* f10 = kField10.data(), const char* f7 = kField7.data()) {
  switch (which) {
    case Export::Logon: return RDX2200_Logon(port, timeoutSec, logon, result);
    case Export::CardNo: return RDX2200_CDNo_Req(port, timeoutSec, f10, f7, result);
    case Export::MemberNo: return RDX2200_MShipNo_Req(port, timeoutSec, f10, f7, result);
    case Export::CashReceipt: return RDX2200_CashRctNo_Req(port, timeoutSec, f10, f7, result);
    case Export::CardMember: return RDX2200_CD_MSHIP_Req(port, timeoutSec, f10, f7, result);
  }
  return 0;
}

// Card data of the reply: 51 bytes, data bytes 0 to 50. Data byte 9 is zero (a space in the
// result), data byte 11 is not passed on, and the 37-byte field keeps its zero byte.
std::string CardPart(char byte9 = '\0') {
  std::string d = "AB1234567";
  d += byte9;
  d += 'K';
  d += '#';  // data byte 11
  d += "Y2";
  d += std::string("4111222233334444=2812", 21) + std::string("\0", 1) + std::string(15, 'Q');
  return d;
}
std::string CardLayout(char byte9 = '\0') {
  std::string d = CardPart(byte9);
  std::string r = "00" + d.substr(0, 11);
  if (byte9 == '\0') r[11] = ' ';
  return r + d.substr(12, 2) + d.substr(14, 37);
}

// Records of 51 bytes with zero bytes in them, and how they come back (zeros as spaces).
std::string Records(int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += "M" + std::to_string(1000 + i) + std::string(3, '\0') + std::string(43, 'a' + i % 26);
  return s;
}
std::string Spaced(std::string s) {
  for (char& c : s)
    if (c == '\0') c = ' ';
  return s;
}
// Data bytes 0 to 10 (byte 8 zero, byte 9 as given), byte 11, the count n, the records.
std::string MemberPart(int n, char byte9 = 'Z') {
  std::string d = std::string("MEMBER12\0", 9) + byte9 + 'W';
  d += '#';  // data byte 11
  d += static_cast<char>(n);
  return d + Records(n);
}

class Exports : public ReaderTest {};

// Main path of each reading export: request, reply, the reader thread's ACK, the export's
// ACK, the end frame; the result text and nothing after it.
TEST_F(Exports, ReadingExportsReturnTheirLayout) {
  std::string cardMember = CardPart() + '#' + static_cast<char>(3) + Records(3);
  struct Case {
    Export which;
    std::string data;
    std::string result;
  } cases[] = {
      {Export::Logon, "L0GON-OK", "00L0GON-OK" + std::string(4, '\0')},
      {Export::CardNo, CardPart(), CardLayout()},
      {Export::CardNo, CardPart('9'), CardLayout('9')},
      {Export::MemberNo, MemberPart(1),
       "00" + std::string("MEMBER12\0ZW", 11) + "01" + Spaced(Records(1))},
      {Export::CashReceipt, MemberPart(3),
       "00" + std::string("MEMBER12\0ZW", 11) + "03" + Spaced(Records(3))},
      {Export::MemberNo, MemberPart(0), "00" + std::string("MEMBER12\0ZW", 11) + "00"},
      {Export::CashReceipt, MemberPart(1, '\0'),
       "00" + std::string("MEMBER12\0 W", 11) + "01" + Spaced(Records(1))},
      {Export::CardMember, cardMember, CardLayout() + "03" + Spaced(Records(3))},
  };
  auto requests = ReadingExports();
  for (const Case& c : cases) {
    const ExportCase& e = requests[static_cast<int>(c.which)];
    SCOPED_TRACE(e.name);
    sim_->Clear();
    const std::string reply = CardReaderSim::Reply(c.data);
    sim_->Answer(e.request[4], reply);
    ResultBuffer out;
    int ret = Call(c.which, kReaderPort, 30, out.data());
    ASSERT_EQ(ret, static_cast<int>(c.result.size()));
    EXPECT_EQ(out.Text(ret), c.result);
    EXPECT_TRUE(out.UntouchedFrom(c.result.size()));
    std::string wire = e.request + kAck + kAck + kEndFrame;
    EXPECT_EQ(Wire(wire.size()), wire);
  }
}

// Records and card numbers never reach the trace in clear; the record trace shows asterisks.
TEST_F(Exports, TracesShowRecordsAsAsterisksOnly) {
  struct Case {
    Export which;
    std::string data;
    std::string pattern;
  } cases[] = {
      {Export::CardNo, CardPart(), ""},
      {Export::MemberNo, MemberPart(3),
       R"(\(RdxExports\.cpp\)\(\d+\)idx=\[13\],strCDData=\[\*{153}\]\n)"},
      {Export::CashReceipt, MemberPart(1),
       R"(\(RdxExports\.cpp\)\(\d+\)idx=\[13\],strCDData=\[\*{51}\]\n)"},
      {Export::CardMember, CardPart() + "#" + '\x01' + Records(1),
       R"(\(RdxExports\.cpp\)\(\d+\)idx=\[53\],strCDData=\[\*{51}\]\n)"},
  };
  for (const Case& c : cases) {
    WriteFile(tracePath_, "");
    sim_->Answer(0x0A, CardReaderSim::Reply(c.data));
    ResultBuffer out;
    ASSERT_GT(Call(c.which, kReaderPort, 30, out.data()), 0);
    std::string trace = Trace();
    EXPECT_TRUE(std::regex_match(trace, std::regex(c.pattern))) << trace;
    EXPECT_EQ(trace.find("4111"), std::string::npos);
    EXPECT_EQ(trace.find("M1000"), std::string::npos);
  }
}

TEST_F(Exports, RefusalGivesCodeAndText) {
  const std::string card = Cp949("01해당카드 정보 없음");
  const std::string terminal = Cp949("01해당단말 정보 없음");
  ASSERT_EQ(card.size(), 20u);
  struct Case {
    Export which;
    std::string result;
    std::string trace;  // after the "(file)(line)" prefix of the first line
  } cases[] = {
      {Export::Logon, terminal, ""},
      {Export::CardNo, card, "strErrCD=[01]\nstrRet=[" + card + "],ret=[20]\n"},
      {Export::MemberNo, card, "strErrCD=[01]\nstrRet=[" + card + "],ret=[20]\n"},
      {Export::CashReceipt, card + std::string(1, '\0'), "strErrCD=[01]\n"},
      {Export::CardMember, card + std::string(1, '\0'), "strErrCD=[01]\n"},
  };
  auto requests = ReadingExports();
  for (const Case& c : cases) {
    const ExportCase& e = requests[static_cast<int>(c.which)];
    SCOPED_TRACE(e.name);
    sim_->Clear();
    WriteFile(tracePath_, "");
    sim_->Answer(e.request[4], kNak);
    ResultBuffer out;
    int ret = Call(c.which, kReaderPort, 30, out.data());
    ASSERT_EQ(ret, static_cast<int>(c.result.size()));
    EXPECT_EQ(out.Text(ret), c.result);
    EXPECT_TRUE(out.UntouchedFrom(c.result.size()));
    std::string wire = e.request + kAck + kAck + kEndFrame;
    EXPECT_EQ(Wire(wire.size()), wire);
    std::string trace =
        std::regex_replace(Trace(), std::regex(R"(^\(RdxExports\.cpp\)\(\d+\))"), "");
    EXPECT_EQ(trace, c.trace);
  }
}

// The time-out with the real wait: a little more than one second, then the end frame is the
// last thing the reader receives.
TEST_F(Exports, SilentReaderTimesOutAfterTheRealSecond) {
  ResultBuffer out;
  auto before = std::chrono::steady_clock::now();
  int ret = RDX2200_CDNo_Req(kReaderPort, 1, kField10.data(), kField7.data(), out.data());
  auto spent = std::chrono::steady_clock::now() - before;
  ASSERT_EQ(ret, 15);
  EXPECT_EQ(out.Text(ret), Cp949("02TimeOut입니다"));
  EXPECT_TRUE(out.UntouchedFrom(15));
  EXPECT_GE(spent, std::chrono::milliseconds(1000));
  std::string wire = ReadingExports()[1].request + kEndFrame;
  EXPECT_EQ(Wire(wire.size()), wire);
}

// Silence, a reply that stops mid-frame, a reply of LEN 0 and a reply announcing more than the
// link can collect all end in the time-out; a reply of LEN 0 is still acknowledged by the link.
TEST_F(Exports, RepliesThatNeverCompleteEndInTheTimeOut) {
  ScopedWaitScale fast(50);
  const std::string timeOut = Cp949("02TimeOut입니다");
  const std::string full = CardReaderSim::Reply(CardPart());
  struct Case {
    Export which;
    std::string reply;
    std::string acks;
    std::string trace;
  } cases[] = {
      {Export::Logon, "", "", ""},
      {Export::CardNo, "", "", "strRet=[" + timeOut + "],ret=[15]\n"},
      {Export::MemberNo, full.substr(0, 30), "", "strRet=[" + timeOut + "],ret=[15]\n"},
      {Export::CashReceipt, CardReaderSim::Frame(0x0A, ""), kAck,
       "strRet=[" + timeOut + "],gRDXDataLen=[0]\n"},
      {Export::CardMember, std::string("\x6B\x00\x7F\xFF\x0A", 5) + std::string(600, 'g'), "",
       "strRet=[" + timeOut + "],gRDXDataLen=[0]\n"},
  };
  auto requests = ReadingExports();
  for (const Case& c : cases) {
    const ExportCase& e = requests[static_cast<int>(c.which)];
    SCOPED_TRACE(e.name);
    sim_->Clear();
    WriteFile(tracePath_, "");
    if (!c.reply.empty()) sim_->Answer(e.request[4], c.reply);
    ResultBuffer out;
    int ret = Call(c.which, kReaderPort, 20, out.data());  // 20 s at the test scale: 1 s
    ASSERT_EQ(ret, 15);
    EXPECT_EQ(out.Text(ret), timeOut);
    EXPECT_TRUE(out.UntouchedFrom(15));
    std::string wire = e.request + c.acks + kEndFrame;
    EXPECT_EQ(Wire(wire.size()), wire);
    EXPECT_EQ(Trace(), c.trace);
  }
}

// A reply that does not begin with 0x6B is a device fault: the export sends no ACK of its own.
TEST_F(Exports, ReplyWithAWrongFirstByteIsADeviceFault) {
  std::string bad = CardReaderSim::Reply(CardPart());
  bad[0] = 0x6A;
  sim_->Answer(0x0A, bad);
  ResultBuffer out;
  int ret = RDX2200_CDNo_Req(kReaderPort, 30, kField10.data(), kField7.data(), out.data());
  ASSERT_EQ(ret, 15);
  EXPECT_EQ(out.Text(ret), Cp949("04동글장비 이상"));
  EXPECT_TRUE(out.UntouchedFrom(15));
  std::string wire = ReadingExports()[1].request + kAck + kEndFrame;
  EXPECT_EQ(Wire(wire.size()), wire);
  EXPECT_EQ(Trace(), "strRet=[" + Cp949("04동글장비 이상") + "],ret=[15]\n");
}

// A reader that hangs up, before or in the middle of its reply, is a device fault at once,
// not a wait for the whole time-out.
TEST_F(Exports, ReaderThatHangsUpIsADeviceFault) {
  ScopedWaitScale fast(100);  // a missed hang-up would time out after 60 s
  const std::string reply = CardReaderSim::Reply(CardPart());
  for (const std::string& before : {std::string(), reply.substr(0, 20)}) {
    qov::tools::CardReaderSim sim(kReaderPort + 1);
    ASSERT_TRUE(sim.ok());
    ReaderAnswer cut;
    cut.bytes = before;
    cut.hangUp = true;
    sim.Answer(0x0A, cut);
    ResultBuffer out;
    auto start = std::chrono::steady_clock::now();
    int ret = RDX2200_CDNo_Req(kReaderPort + 1, 600, kField10.data(), kField7.data(), out.data());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    ASSERT_EQ(ret, 15);
    EXPECT_EQ(out.Text(ret), Cp949("04동글장비 이상"));
    EXPECT_TRUE(out.UntouchedFrom(15));
  }
}

// The record area holds 20 records: 20 fill it to the last byte, more are a device fault
// (the reply has been acknowledged and the exchange ended as usual).
TEST_F(Exports, RecordCountsUpToTwentyFitTheBuffer) {
  struct Case {
    Export which;
    std::string data;
    int ret;
  } cases[] = {
      {Export::MemberNo, MemberPart(20), 1035},
      {Export::CashReceipt, MemberPart(22), 15},
      {Export::CardMember, CardPart() + "#" + static_cast<char>(20) + Records(20), 1074},
      {Export::CardMember, CardPart() + "#" + static_cast<char>(255) + Records(20), 15},
  };
  auto requests = ReadingExports();
  for (const Case& c : cases) {
    const ExportCase& e = requests[static_cast<int>(c.which)];
    SCOPED_TRACE(e.name + std::to_string(c.ret));
    sim_->Clear();
    sim_->Answer(0x0A, CardReaderSim::Reply(c.data));
    ResultBuffer out(static_cast<size_t>(c.ret));
    int ret = Call(c.which, kReaderPort, 30, out.data());
    ASSERT_EQ(ret, c.ret);
    EXPECT_TRUE(out.UntouchedFrom(static_cast<size_t>(ret)));
    if (ret == 15) {
      EXPECT_EQ(out.Text(ret), Cp949("04동글장비 이상"));
    } else {
      EXPECT_EQ(out.Text(ret).substr(ret - 51 * 20 - 2, 2), "20");
      EXPECT_EQ(out.Text(ret).substr(ret - 51 * 20), Spaced(Records(20)));
    }
    std::string wire = e.request + kAck + kAck + kEndFrame;
    EXPECT_EQ(Wire(wire.size()), wire);
  }
}

// The longest logon reply the link can collect (LEN 4091) gives 4093 result bytes.
TEST_F(Exports, LongestLogonReplyFillsItsDocumentedBuffer) {
  std::string data(4087, 'r');
  sim_->Answer(0xAA, CardReaderSim::Reply(data, 0xAA));
  ResultBuffer out(4093);
  int ret = RDX2200_Logon(kReaderPort, 30, "LOGON7", out.data());
  ASSERT_EQ(ret, 4093);
  EXPECT_EQ(out.Text(ret), "00" + data + std::string(4, '\0'));
  EXPECT_TRUE(out.UntouchedFrom(4093));
}

// Before the reply, ACK and STX are dropped and NAK refuses; inside it they are its bytes.
TEST_F(Exports, ControlBytesAroundAReply) {
  const std::string reply = CardReaderSim::Reply(CardPart());
  sim_->Answer(0x0A, "\x06\x02\x06" + reply);
  ResultBuffer out;
  int ret = RDX2200_CDNo_Req(kReaderPort, 30, kField10.data(), kField7.data(), out.data());
  ASSERT_EQ(ret, 52);
  EXPECT_EQ(out.Text(ret), CardLayout());
  sim_->Answer(0x0A, "\x02" + kNak + reply);
  ResultBuffer refused;
  ret = RDX2200_CDNo_Req(kReaderPort, 30, kField10.data(), kField7.data(), refused.data());
  ASSERT_EQ(ret, 20);
  EXPECT_EQ(refused.Text(ret), Cp949("01해당카드 정보 없음"));
}

// Each call starts from empty stores: a refusal, then a reply, then silence.
TEST_F(Exports, EachCallSeesOnlyItsOwnReply) {
  ScopedWaitScale fast(50);
  sim_->Answer(0x0A, kNak);
  sim_->Answer(0x0A, CardReaderSim::Reply(CardPart()));
  ResultBuffer a, b, c;
  EXPECT_EQ(RDX2200_CDNo_Req(kReaderPort, 20, kField10.data(), kField7.data(), a.data()), 20);
  EXPECT_EQ(RDX2200_CDNo_Req(kReaderPort, 20, kField10.data(), kField7.data(), b.data()), 52);
  EXPECT_EQ(b.Text(52), CardLayout());
  EXPECT_EQ(RDX2200_CDNo_Req(kReaderPort, 20, kField10.data(), kField7.data(), c.data()), 15);
}

TEST_F(Exports, PortThatDoesNotOpenGivesMinusThree) {
  // A link to nothing stands for a port that does not exist (COM3 goes with the simulator).
  sim_.reset();
  for (int port : {3, 12, 100})
    ASSERT_EQ(::symlink("/nonexistent-port",
                        (root_.root() + "/ports/COM" + std::to_string(port)).c_str()),
              0);
  ASSERT_EQ(Cp949("Com 포트[03] 이상입니다").size(), 23u);
  struct Case {
    int port;
    std::string number;
  } cases[] = {{3, "03"}, {12, "12"}, {0, "00"}, {-1, "-1"}, {100, "100"}};
  for (const Case& c : cases) {
    const std::string text = Cp949("Com 포트[") + c.number + Cp949("] 이상입니다");
    for (Export which : {Export::Logon, Export::CardNo, Export::MemberNo, Export::CashReceipt,
                         Export::CardMember}) {
      ResultBuffer out;
      ASSERT_EQ(Call(which, c.port, 1, out.data()), -3);
      EXPECT_EQ(out.Text(static_cast<int>(text.size())), text);
      EXPECT_TRUE(out.UntouchedFrom(text.size()));
    }
    ResultBuffer out;
    ASSERT_EQ(RDX2200_CAT_LOGON_RES(c.port, 0, "abc", 3, out.data()), -3);
    EXPECT_EQ(out.Text(static_cast<int>(text.size())), text);
    EXPECT_TRUE(out.UntouchedFrom(text.size()));
  }
}

// The request bytes of the logon: at most 10 bytes of the text, zero bytes after a shorter one,
// never a byte past its end; missing texts and fields go out as zero bytes.
TEST_F(Exports, RequestBytesForUnusualArguments) {
  ScopedWaitScale fast(20);
  const std::string zeros10(10, '\0'), zeros7(7, '\0');
  struct Case {
    std::function<int(char*)> call;
    std::string request;
  } cases[] = {
      {[](char* r) { return RDX2200_Logon(kReaderPort, 20, "ABCDEFGHIJKLMN", r); },
       RequestFrame(0xAA, "ABCDEFGHIJ")},
      {[](char* r) { return RDX2200_Logon(kReaderPort, 20, "", r); }, RequestFrame(0xAA, zeros10)},
      {[](char* r) { return RDX2200_Logon(kReaderPort, 20, nullptr, r); },
       RequestFrame(0xAA, zeros10)},
      {[](char* r) { return RDX2200_CDNo_Req(kReaderPort, 20, nullptr, nullptr, r); },
       RequestFrame(0x0A, zeros7 + zeros10 + kCardTag)},
      {[](char* r) { return RDX2200_CD_MSHIP_Req(kReaderPort, 20, "0123456789", nullptr, r); },
       RequestFrame(0x0A, zeros7 + "0123456789" + kCardTag + kMemberTag)},
  };
  for (const Case& c : cases) {
    sim_->Clear();
    ResultBuffer out;
    ASSERT_EQ(c.call(out.data()), 15);
    std::string wire = c.request + kEndFrame;
    EXPECT_EQ(Wire(wire.size()), wire);
  }
}

// The two fields are binary: each goes out whole, with zero bytes first, in the middle, last or
// throughout, and the bytes after a zero byte are sent as they are. Each field lies in a heap
// buffer of exactly its width, so that a read past it is a fault the sanitizer build reports.
TEST_F(Exports, FieldsGoOutWholeWithTheirZeroBytes) {
  sim_->Always(0x0A, kNak);  // a quick end to each exchange
  const std::string z("\0", 1);
  struct Case {
    const char* name;
    std::string field10, field7;  // exactly 10 and 7 bytes each
  } cases[] = {
      {"zero first", z + "123456789", z + "MRC-07"},
      {"zero in the middle", "T1" + z + "2345" + z + "78", "MR" + z + "C" + z + "07"},
      {"zero last", "012345678" + z, "MRC-07" + z},
      {"all zero", std::string(10, '\0'), std::string(7, '\0')},
      {"no zero", "0123456789", "MRC-007"},
      {"binary", std::string("\xFF\x00\x6B\x02\x06\x15\x00\x03\x80\x01", 10),
       std::string("\x00\xFE\x15\x00\x06\x00\x02", 7)},
  };
  const std::string cardTags = kCardTag, memberTags = kMemberTag, bothTags = kCardTag + kMemberTag;
  using Fn = int (*)(int, int, const char*, const char*, char*);
  struct Named {
    const char* name;
    Fn fn;
    const std::string* tags;
  } exports[] = {{"RDX2200_CDNo_Req", &RDX2200_CDNo_Req, &cardTags},
                 {"RDX2200_MShipNo_Req", &RDX2200_MShipNo_Req, &memberTags},
                 {"RDX2200_CashRctNo_Req", &RDX2200_CashRctNo_Req, &memberTags},
                 {"RDX2200_CD_MSHIP_Req", &RDX2200_CD_MSHIP_Req, &bothTags}};
  for (const Case& c : cases) {
    ASSERT_EQ(c.field10.size(), 10u) << c.name;
    ASSERT_EQ(c.field7.size(), 7u) << c.name;
    for (const Named& e : exports) {
      SCOPED_TRACE(std::string(c.name) + ", " + e.name);
      std::unique_ptr<char[]> f10(new char[10]), f7(new char[7]);
      std::memcpy(f10.get(), c.field10.data(), 10);
      std::memcpy(f7.get(), c.field7.data(), 7);
      sim_->Clear();
      ResultBuffer out;
      ASSERT_GE(e.fn(kReaderPort, 30, f10.get(), f7.get(), out.data()), 20);
      // The 7-byte field in frame bytes 5 to 11, the 10-byte field in 12 to 21.
      std::string wire =
          RequestFrame(0x0A, c.field7 + c.field10 + *e.tags) + kAck + kAck + kEndFrame;
      const std::string got = Wire(wire.size());
      EXPECT_EQ(got, wire);
      ASSERT_GE(got.size(), 22u);
      EXPECT_EQ(got.substr(5, 7), c.field7);
      EXPECT_EQ(got.substr(12, 10), c.field10);
    }
  }
}

// Nowhere to write the result: nothing is opened or sent.
TEST_F(Exports, MissingResultBufferSendsNothing) {
  ScopedWaitScale fast(20);
  for (Export which :
       {Export::Logon, Export::CardNo, Export::MemberNo, Export::CashReceipt, Export::CardMember})
    EXPECT_EQ(Call(which, kReaderPort, 20, nullptr), -3);
  // The next call's request is the first thing the reader sees.
  ResultBuffer out;
  EXPECT_EQ(RDX2200_CDNo_Req(kReaderPort, 20, kField10.data(), kField7.data(), out.data()), 15);
  std::string wire = ReadingExports()[1].request + kEndFrame;
  EXPECT_EQ(Wire(wire.size()), wire);
}

// A negative time-out would wait as good as forever; it times out at once.
TEST_F(Exports, NegativeTimeOutEndsAtOnce) {
  ResultBuffer out;
  auto start = std::chrono::steady_clock::now();
  int ret = RDX2200_MShipNo_Req(kReaderPort, -1, kField10.data(), kField7.data(), out.data());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  ASSERT_EQ(ret, 15);
  EXPECT_EQ(out.Text(ret), Cp949("02TimeOut입니다"));
}

// The logon response: its frame, then ACK; no end frame, nothing in the result buffer.
TEST_F(Exports, LogonResponseSendsItsDataAndAcknowledges) {
  ScopedWaitScale fast(50);
  std::string data255;
  for (int i = 0; i < 255; ++i) data255 += static_cast<char>(i);
  const std::string withZeros("K\0Y\0", 4);
  struct Case {
    std::string data;
    std::string reply;
    std::string acks;
  } cases[] = {
      {withZeros, "", kAck},  // silent reader: after 1 s (scaled)
      {data255, "", kAck},    // the longest data
      {"", "", kAck},         // no data at all
      {withZeros, CardReaderSim::Reply("OK!", 0xAC), kAck + kAck},  // the reader answers
      {withZeros, kNak, kAck + kAck},                               // or refuses: still 0
  };
  for (const Case& c : cases) {
    sim_->Clear();
    if (!c.reply.empty()) sim_->Answer(0xAC, c.reply);
    ResultBuffer out;
    ASSERT_EQ(RDX2200_CAT_LOGON_RES(kReaderPort, 12345, c.data.data(),
                                    static_cast<int>(c.data.size()), out.data()),
              0);
    EXPECT_TRUE(out.UntouchedFrom(0));
    std::string wire = RequestFrame(0xAC, c.data) + c.acks;
    ASSERT_EQ(c.data.size() == 255 ? wire.size() : 0u, c.data.size() == 255 ? 262u : 0u);
    EXPECT_EQ(Wire(wire.size()), wire);
  }
}

// Lengths the frame cannot carry are refused before the port is touched, with the port failure
// text in the buffer, so that a caller showing the text of -3 shows no stale bytes.
TEST_F(Exports, LogonResponseRefusesLengthsOutsideItsRange) {
  ScopedWaitScale fast(20);
  std::string data(300, 'd');
  const std::string text = Cp949("Com 포트[03] 이상입니다");
  struct Case {
    const char* data;
    int length;
  } cases[] = {
      {data.data(), 256}, {data.data(), 300}, {data.data(), -1}, {nullptr, 5}, {nullptr, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    ResultBuffer out;
    EXPECT_EQ(RDX2200_CAT_LOGON_RES(kReaderPort, 0, c.data, c.length, out.data()), -3);
    EXPECT_EQ(out.Text(static_cast<int>(text.size())), text);
    EXPECT_TRUE(out.UntouchedFrom(text.size()));
  }
  EXPECT_EQ(RDX2200_CAT_LOGON_RES(kReaderPort, 0, nullptr, 5, nullptr), -3);
  // Nothing was sent, and the port was free for the next call all along.
  ResultBuffer out;
  EXPECT_EQ(RDX2200_CAT_LOGON_RES(kReaderPort, 0, data.data(), 1, out.data()), 0);
  std::string wire = RequestFrame(0xAC, "d") + kAck;
  EXPECT_EQ(Wire(wire.size()), wire);
}

// A reader that answers the logon response within the second: the link acknowledges the
// complete reply, then the export sends its own ACK. A reply of LEN 2 has a length byte of
// STX value.
TEST_F(Exports, LogonResponseAnsweredGetsTwoAcks) {
  ScopedWaitScale fast(200);
  for (const std::string& reply :
       {CardReaderSim::Frame(0xAC, "00"), CardReaderSim::Frame(0xAC, "\x06\x15\x02")}) {
    sim_->Clear();
    sim_->Answer(0xAC, reply);
    ResultBuffer out;
    ASSERT_EQ(RDX2200_CAT_LOGON_RES(kReaderPort, 0, "LR", 2, out.data()), 0);
    std::string wire = RequestFrame(0xAC, "LR") + kAck + kAck;
    EXPECT_EQ(Wire(wire.size()), wire);
  }
}

// LEN and the record count are binary: control-byte values in them, and in the data, are
// read by position.
TEST_F(Exports, RepliesWithControlByteValuesInLengthCountAndData) {
  std::string card = CardPart();
  card[3] = '\x15';
  card[5] = '\x02';
  card[20] = '\x06';
  std::string cardLayout = "00" + card.substr(0, 11);
  cardLayout[11] = ' ';
  cardLayout += card.substr(12, 2) + card.substr(14, 37);
  const std::string lead = "00" + std::string("MEMBER12\0ZW", 11);
  struct Case {
    Export which;
    std::string data;
    std::string result;
  } cases[] = {
      {Export::MemberNo, MemberPart(2), lead + "02" + Spaced(Records(2))},
      {Export::MemberNo, MemberPart(6), lead + "06" + Spaced(Records(6))},
      {Export::MemberNo, MemberPart(10), lead + "10" + Spaced(Records(10))},  // LEN 527 = 0x020F
      {Export::CashReceipt, MemberPart(20), lead + "20" + Spaced(Records(20))},
      {Export::CashReceipt, MemberPart(12), lead + "12" + Spaced(Records(12))},
      {Export::CardNo, card, cardLayout},
      {Export::CardMember, card + '#' + static_cast<char>(9) + Records(9),
       cardLayout + "09" + Spaced(Records(9))},
  };
  auto requests = ReadingExports();
  for (const Case& c : cases) {
    const ExportCase& e = requests[static_cast<int>(c.which)];
    SCOPED_TRACE(std::string(e.name) + " " + std::to_string(c.data.size()));
    sim_->Clear();
    sim_->Answer(0x0A, CardReaderSim::Reply(c.data));
    ResultBuffer out;
    int ret = Call(c.which, kReaderPort, 30, out.data());
    ASSERT_EQ(ret, static_cast<int>(c.result.size()));
    EXPECT_EQ(out.Text(ret), c.result);
    std::string wire = e.request + kAck + kAck + kEndFrame;
    EXPECT_EQ(Wire(wire.size()), wire);
  }
}

// A reply that declares more records than it carries is a device fault, not padding.
TEST_F(Exports, ReplyShorterThanItsRecordCountIsADeviceFault) {
  std::string declares3 = MemberPart(2);
  declares3[12] = 3;
  std::string cardMember = CardPart() + '#' + static_cast<char>(3) + Records(2);
  struct Case {
    Export which;
    std::string data;
  } cases[] = {{Export::CashReceipt, declares3},
               {Export::MemberNo, declares3},
               {Export::CardMember, cardMember}};
  for (const Case& c : cases) {
    sim_->Clear();
    sim_->Answer(0x0A, CardReaderSim::Reply(c.data));
    ResultBuffer out;
    int ret = Call(c.which, kReaderPort, 30, out.data());
    ASSERT_EQ(ret, 15);
    EXPECT_EQ(out.Text(ret), Cp949("04동글장비 이상"));
  }
}

}  // namespace

namespace {

// Two callers at once against the one reader: the second waits for the first, so each gets
// its own reply, and the reader sees two whole exchanges one after the other.
TEST_F(Exports, TwoCallersAtOnceTakeTurns) {
  auto requests = ReadingExports();
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    sim_->Clear();
    sim_->Answer(0xAA, CardReaderSim::Reply("L0GON-OK", 0xAA), 20);
    sim_->Answer(0x0A, CardReaderSim::Reply(CardPart()), 20);
    ResultBuffer logonOut, cardOut;
    int logonRet = 0, cardRet = 0;
    std::thread a([&] { logonRet = Call(Export::Logon, kReaderPort, 30, logonOut.data()); });
    std::thread b([&] { cardRet = Call(Export::CardNo, kReaderPort, 30, cardOut.data()); });
    a.join();
    b.join();
    ASSERT_EQ(logonRet, 14);
    EXPECT_EQ(logonOut.Text(logonRet), "00L0GON-OK" + std::string(4, '\0'));
    ASSERT_EQ(cardRet, 52);
    EXPECT_EQ(cardOut.Text(cardRet), CardLayout());
    const std::string logon = requests[0].request + kAck + kAck + kEndFrame;
    const std::string card = requests[1].request + kAck + kAck + kEndFrame;
    std::string wire = Wire(logon.size() + card.size());
    EXPECT_TRUE(wire == logon + card || wire == card + logon) << wire.size();
  }
}

// One caller that keeps the reader busy call after call does not keep others out: a caller
// that comes while it runs is served as soon as the exchange under way has ended, before any
// later call of the busy one. The second caller comes ten times, once the busy one is under way
// and then again after each of its calls.
TEST_F(Exports, AWaitingCallerIsServedBeforeTheBusyCallersNextCall) {
  // Each request is answered a while after it came, so that an exchange lasts far longer than
  // it takes the second caller to line up.
  sim_->Always(0x0A, CardReaderSim::Reply(CardPart()), 50);
  const char busyField[] = "BUSY-CALLR", secondField[] = "SECOND-CLR";
  std::atomic<bool> secondDone{false};
  int busyCalls = 0, busyFailures = 0;
  std::thread busy([&] {
    ResultBuffer out;  // ready before the loop, so the busy caller calls again at once
    while (!secondDone && busyCalls < 200) {
      if (RDX2200_CDNo_Req(kReaderPort, 30, busyField, "BUSY-07", out.data()) != 52) ++busyFailures;
      ++busyCalls;
    }
  });
  constexpr int kRounds = 10;
  std::vector<double> cameAt;
  // The second caller comes once the busy one is under way: its requests reach the reader one
  // after the other.
  if (!qov::test::WaitUntil([&] { return sim_->FramesOf(0x0A).size() >= 3; }, 10000)) {
    secondDone = true;
    busy.join();
    FAIL() << "the busy caller's requests had not reached the reader after 10 s";
  }
  for (int round = 0; round < kRounds; ++round) {
    ResultBuffer out;
    cameAt.push_back(sim_->Now());
    EXPECT_EQ(RDX2200_CDNo_Req(kReaderPort, 30, secondField, "SECND07", out.data()), 52);
  }
  secondDone = true;
  busy.join();
  EXPECT_EQ(busyFailures, 0);

  // For each call of the second caller, the busy caller's requests that reached the reader
  // after it came and before its request: at most the one of the exchange under way.
  const std::vector<int> passedBy = RequestsThatPassed(
      sim_->FramesOf(0x0A), cameAt,
      [&](const qov::tools::DeviceFrame& f) { return f.data.substr(7, 10) == secondField; });
  ASSERT_EQ(passedBy.size(), cameAt.size());
  for (int n : passedBy) EXPECT_LE(n, 1) << "of " << busyCalls << " calls of the busy caller";
}

// A reader thread that cannot start: the port failure, and the next call works.
TEST_F(Exports, AThreadThatCannotStartIsAPortFailure) {
  qov::platform::testing::FailNextReaderStart();
  ResultBuffer out;
  ASSERT_EQ(RDX2200_CDNo_Req(kReaderPort, 30, kField10.data(), kField7.data(), out.data()), -3);
  EXPECT_EQ(out.Text(23), Cp949("Com 포트[03] 이상입니다"));
  qov::platform::testing::FailNextReaderStart();
  EXPECT_EQ(RDX2200_CAT_LOGON_RES(kReaderPort, 0, "x", 1, out.data()), -3);
  EXPECT_EQ(sim_->ReceivedBytes(), "");
  sim_->Answer(0x0A, CardReaderSim::Reply(CardPart()));
  EXPECT_EQ(RDX2200_CDNo_Req(kReaderPort, 30, kField10.data(), kField7.data(), out.data()), 52);
}

}  // namespace
