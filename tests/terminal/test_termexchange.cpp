// The terminal exports against a simulated payment terminal on a pseudo-terminal pair: bytes on
// the wire both ways, the caller's buffers byte for byte, the log's lines, every result.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial.h"
#include "platform/seriallink_testing.h"
#include "platform/waits_testing.h"
#include "qovdll/devices/TermExports.h"
#include "tests/terminal/TermFixture.h"

using namespace qov::test;
using qov::platform::testing::ScopedWaitScale;

namespace {

const std::string kCard = "1234567890123456";
const std::string kCardMasked = "12345678****3456";
// A "D1" approval request: card number, amount, instalments.
const std::string kD1Request = Req("D1\x1c" + kCard +
                                   "\x1c"
                                   "000015000\x1c"
                                   "00");
const std::string kD1Response = Sim::Frame("D1\x1c" + kCard +
                                           "\x1c"
                                           "0000\x1c"
                                           "30012345\x1c"
                                           "APPROVED");
const std::string kD1ResponseLogged = Unchecked(Sim::Frame("D1\x1c" + kCardMasked +
                                                           "\x1c"
                                                           "0000\x1c"
                                                           "30012345\x1c"
                                                           "APPROVED"));

std::string WrongCheck(std::string frame) {
  frame.back() = static_cast<char>(frame.back() ^ 0x01);
  return frame;
}

class TermExchange : public TermTest {};

}  // namespace

TEST_F(TermExchange, ApprovalThroughBothExports) {
  for (AuthFn fn : {&K7700_AuthReq, &ZIZODIVO_AuthReq}) {
    const size_t before = sim_.ReceivedBytes().size();
    const size_t logBefore = Log().size();
    GoodTerminal(sim_, kD1Response);
    ASSERT_EQ(Call(kD1Request, fn), 0);
    ASSERT_TRUE(sim_.WaitDone(5000));

    // The wire: the request with its check byte, then the library's ACK after the response.
    EXPECT_EQ(sim_.ReceivedBytes().substr(before), WithCheck(kD1Request) + kAck);
    // The request buffer got the check byte after ETX and nothing else.
    EXPECT_EQ(RequestArea(),
              RequestAreaWith(std::string(1, static_cast<char>(Sim::CheckByte(kD1Request)))));
    // The response buffer: STX to ETX, one zero byte, and not a byte more.
    EXPECT_EQ(Response(), ResponseWith(Unchecked(kD1Response) + '\0'));
    EXPECT_TRUE(ResponseGuardIntact());

    std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), logBefore + 2);
    const std::string maskedRequest = Req("D1\x1c" + kCardMasked +
                                          "\x1c"
                                          "000015000\x1c"
                                          "00");
    // The check byte is of the real request; the log copy is masked after it was computed.
    EXPECT_EQ(log[logBefore],
              "K7700 Req[" + maskedRequest + static_cast<char>(Sim::CheckByte(kD1Request)));
    EXPECT_EQ(log[logBefore + 1], "K7700 Res[" + kD1ResponseLogged);
  }
  std::string file = ReadFile(root_.TodaysLog());
  EXPECT_EQ(file.find(kCard), std::string::npos);
  EXPECT_EQ(file.find("9012"), std::string::npos);
}

// The terminal may send several replies in one burst; none of them may be lost between the
// reader thread and the polling export.
TEST_F(TermExchange, RepliesArrivingTogetherAreEachSeen) {
  struct Case {
    const char* name;
    std::string onRequest, onAck;
  };
  // A second frame right after the EOT whose check byte matches over everything collected since
  // the first STX: it must not replace the frame being handed to the caller.
  const std::string second = "\x02"
                             "D1\x1c"
                             "9999888877776666\x03";
  unsigned char x = 0;
  for (char c : kD1Response.substr(1) + second)
    x = static_cast<unsigned char>(x ^ static_cast<unsigned char>(c));
  const std::string secondFrame = second + static_cast<char>(x | 0x20);
  const std::vector<Case> cases = {
      {"a second matching frame after the EOT", kAck + kD1Response, kEot + secondFrame},
      {"ACK and frame together", kAck + kD1Response, kEot},
      {"frame and EOT before the library's ACK", kAck + kD1Response + kEot, ""},
      {"EOT followed by more bytes", kAck + kD1Response,
       kEot + kAck + kNak +
           "\x02"
           "D1\x1c"
           "junk"},
      {"a flood of ACKs before the frame", std::string(5000, '\x06') + kD1Response, kEot},
      {"noise before the ACK and between frame and EOT",
       "\x01\x07\xff"
       "abc" +
           kAck + "zz\x03" + kD1Response,
       kNak + kEnded + kLinkFailed + kAck + kEot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = sim_.ReceivedBytes().size();
    OnRequest(sim_, Say(c.onRequest));
    if (!c.onAck.empty()) OnAck(sim_, Say(c.onAck));
    EXPECT_EQ(Call(kD1Request, K7700_AuthReq), 0);
    // The library's ACK may still be on its way when the call returns.
    const std::string wire = WithCheck(kD1Request) + kAck;
    ASSERT_TRUE(sim_.WaitBytes(before + wire.size(), 5000));
    ASSERT_TRUE(sim_.WaitDone(5000));
    EXPECT_EQ(sim_.ReceivedBytes().substr(before), wire);
    EXPECT_EQ(Response(), ResponseWith(Unchecked(kD1Response) + '\0'));
  }
}

TEST_F(TermExchange, CheckByteOf0x80AndAboveIsAccepted) {
  std::string body = "D2\x1c" + kCard +
                     "\x1c"
                     "0000\x1c"
                     "\xbd\xc2\xc0\xce";  // CP949 text in the answer
  unsigned char x = 0;
  for (char c : body + "\x03") x = static_cast<unsigned char>(x ^ static_cast<unsigned char>(c));
  if ((x & 0x80) == 0) body += "\xc1";
  const std::string response = Sim::Frame(body);
  ASSERT_GE(static_cast<unsigned char>(response.back()), 0x80);
  GoodTerminal(sim_, response);
  EXPECT_EQ(Call(Req("D2\x1c" + kCard), K7700_AuthReq), 0);
  EXPECT_EQ(Response(), ResponseWith(Unchecked(response) + '\0'));
}

// A response of 4095 bytes from STX to ETX fills the 4096-byte buffer with its zero byte; one
// byte more never matches and the call runs into the overall limit.
TEST_F(TermExchange, LongestResponseFillsTheBufferExactly) {
  const std::string longest = Sim::Frame("D8" + std::string(4091, 'x'));
  ASSERT_EQ(longest.size(), 4096u);
  GoodTerminal(sim_, longest);
  ASSERT_EQ(Call(Req("D8\x1c"
                     "1"),
                 K7700_AuthReq),
            0);
  EXPECT_EQ(Response(), Unchecked(longest) + '\0');
  EXPECT_TRUE(ResponseGuardIntact());

  ScopedWaitScale scale(100);
  const std::string tooLong = Sim::Frame("D8" + std::string(4092, 'x'));
  OnRequest(sim_, Say(kAck + tooLong));
  EXPECT_EQ(Call(Req("D8\x1c"
                     "1"),
                 K7700_AuthReq),
            -2);
  EXPECT_EQ(Response(), ResponseWith("Time Out"));
  EXPECT_TRUE(ResponseGuardIntact());
}

// Log copies through the export: which field is masked and which frames are logged at all.
TEST_F(TermExchange, LogLinesByCommandCode) {
  struct Case {
    const char* name;
    std::string request, response;
    std::string requestLog, responseLog;  // what follows "K7700 Req[" and "K7700 Res["
  };
  const std::string d6Request = Req("D6\x1c"
                                    "7102\x1c"
                                    "A\x1c"
                                    "B\x1c"
                                    "01012345678\x1c"
                                    "C");
  const std::string d6Response = Sim::Frame("D6\x1c"
                                            "1104\x1c"
                                            "A\x1c"
                                            "B\x1c" +
                                            kCard +
                                            "\x1c"
                                            "OK");
  const std::string d7Request = Req("D7\x1c"
                                    "20261215");
  const std::string d7Response = Sim::Frame("D7\x1c"
                                            "20261215\x1c"
                                            "TOTALS\x1c"
                                            "000120000");
  const std::vector<Case> cases = {
      {"D6 with 7102 and 1104", d6Request, d6Response,
       Req("D6\x1c"
           "7102\x1c"
           "A\x1c"
           "B\x1c"
           "010****5678\x1c"
           "C") +
           static_cast<char>(Sim::CheckByte(d6Request)),
       Unchecked(Sim::Frame("D6\x1c"
                            "1104\x1c"
                            "A\x1c"
                            "B\x1c" +
                            kCardMasked +
                            "\x1c"
                            "OK"))},
      {"D7: request not logged, response whole", d7Request, d7Response, "", Unchecked(d7Response)},
      {"unknown code: neither is logged", Req("Z1\x1c" + kCard), Sim::Frame("Z1\x1c" + kCard), "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t logBefore = Log().size();
    GoodTerminal(sim_, c.response);
    ASSERT_EQ(Call(c.request, K7700_AuthReq), 0);
    std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), logBefore + 2);
    EXPECT_EQ(log[logBefore], "K7700 Req[" + c.requestLog);
    EXPECT_EQ(log[logBefore + 1], "K7700 Res[" + c.responseLog);
  }
  EXPECT_EQ(ReadFile(root_.TodaysLog()).find(kCard), std::string::npos);
}

namespace {

struct Failure {
  const char* name;
  std::function<void(Sim&)> script;
  int result;
  const char* text;  // UTF-8; the buffer and the log get its CP949 bytes
  bool acked;        // the library acknowledged a response frame
  bool logged;       // a result line follows the request line
  unsigned scale;    // wait scale in permille
  long long minMs, maxMs;
};

}  // namespace

// Every failure: result, the text alone in the response buffer, the log lines, the wire.
// Expiring waits run at a tenth (3 s -> 300 ms, 60 s -> 6 s); lower bounds show that the wait
// really ran, upper bounds only separate a prompt end from the next limit.
TEST_F(TermExchange, FailuresGiveTheirResultTextAndLogLine) {
  const std::string frame = kD1Response;
  auto request = [](DeviceAnswer a) { return [a](Sim& sim) { OnRequest(sim, a); }; };
  const std::vector<Failure> cases = {
      {"silent terminal", [](Sim&) {}, -1, "시리얼 통신 오류", false, true, 100, 300, 5000},
      {"garbage instead of ACK", request(Say("\x01\x07\xff\x30\x03\x04")), -1, "시리얼 통신 오류",
       false, true, 100, 300, 5000},
      {"frame without ACK", request(Say(frame)), -1, "시리얼 통신 오류", false, true, 100, 300,
       5000},
      {"NAK", request(Say(kNak)), -4, "데이터 오류", false, true, 1000, 0, 2500},
      {"terminal ended", request(Say(kEnded)), -3, "단말기 종료", false, true, 1000, 0, 2500},
      {"approval link failed", request(Say(kLinkFailed)), -5, "단말기 승인 통신 장애", false, true,
       1000, 0, 2500},
      {"NAK after ACK", request(Say(kAck, 0, {Say(kNak, 50)})), -4, "데이터 오류", false, true,
       1000, 0, 2500},
      {"ended after ACK", request(Say(kAck, 0, {Say(kEnded, 50)})), -3, "단말기 종료", false, true,
       1000, 0, 2500},
      {"link failed after ACK", request(Say(kAck, 0, {Say(kLinkFailed, 50)})), -5,
       "단말기 승인 통신 장애", false, true, 1000, 0, 2500},
      {"ACK, then no frame", request(Say(kAck)), -2, "Time Out", false, true, 100, 6000, 20000},
      {"wrong check byte: neither ACK nor NAK", request(Say(kAck + WrongCheck(frame))), -2,
       "Time Out", false, true, 100, 6000, 20000},
      {"stall mid-frame", request(Say(kAck + frame.substr(0, 12))), -2, "Time Out", false, true,
       100, 6000, 20000},
      {"no EOT", request(Say(kAck + frame)), -1, "통신 오류", true, true, 100, 300, 5000},
      {"hang-up before ACK", request(SayAndHangUp("")), -1, "시리얼 통신 오류", false, true, 1000,
       0, 2500},
      {"hang-up awaiting the frame", request(Say(kAck, 0, {SayAndHangUp("", 50)})), -1,
       "시리얼 통신 오류", false, true, 1000, 0, 2500},
      {"hang-up mid-frame", request(SayAndHangUp(kAck + frame.substr(0, 9))), -1,
       "시리얼 통신 오류", false, true, 1000, 0, 2500},
      {"hang-up awaiting EOT",
       [frame](Sim& sim) {
         OnRequest(sim, Say(kAck + frame));
         OnAck(sim, SayAndHangUp(""));
       },
       -1, "통신 오류", true, true, 1000, 0, 2500},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;  // a fresh log and ports folder for each case
    Sim sim(kPort);
    ScopedWaitScale scale(c.scale);
    c.script(sim);
    const int result = Call(kD1Request, K7700_AuthReq);
    EXPECT_EQ(result, c.result);
    EXPECT_GE(spentMs_ + 2, c.minMs);  // two clocks, each cut to whole milliseconds
    EXPECT_LT(spentMs_, c.maxMs);
    EXPECT_EQ(Response(), ResponseWith(Cp949(c.text)));
    EXPECT_TRUE(ResponseGuardIntact());
    EXPECT_EQ(RequestArea(),
              RequestAreaWith(std::string(1, static_cast<char>(Sim::CheckByte(kD1Request)))));

    std::vector<std::string> log = LogTexts(root);
    ASSERT_EQ(log.size(), c.logged ? 2u : 1u);
    EXPECT_EQ(log[0].substr(0, 10), "K7700 Req[");
    if (c.logged) {
      EXPECT_EQ(log[1], "K7700 Res[" + Cp949(c.text));
    }

    // The request went out once, never again after a NAK, and a response frame got an ACK only
    // when its check byte matched.
    const std::string wire = WithCheck(kD1Request) + (c.acked ? kAck : "");
    sim.WaitBytes(wire.size(), 1000);
    sim.WaitDone(1000);
    EXPECT_EQ(sim.ReceivedBytes(), wire);
  }
}

TEST_F(TermExchange, PortThatDoesNotOpen) {
  ASSERT_EQ(::symlink("/nonexistent/tty", (root_.root() + "/ports/COM9").c_str()), 0);
  qov::platform::SerialPort holder;  // another program holds COM4
  ASSERT_TRUE(holder.Open(sim_.slavePath(), 9600));
  for (int port : {9, 0, -3, 4, 100000}) {
    SCOPED_TRACE(port);
    TempRoot root;  // its own log; the ports of the fixture's root stay in force
    ::setenv("QOV_ROOT", root_.root().c_str(), 1);
    EXPECT_EQ(Call(kD1Request, K7700_AuthReq, port), -1);
    EXPECT_EQ(Response(), ResponseWith("PortOpen err"));
    std::vector<std::string> log = LogTexts(root);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "PortOpen err");
  }
  holder.Close();
  EXPECT_EQ(sim_.ReceivedBytes(), "");
}

// A request without ETX cannot be framed: it is refused before the port opens, and nothing is
// read past the terminating zero or past 4096 bytes.
TEST_F(TermExchange, RequestWithoutEtxIsRefused) {
  struct Case {
    const char* name;
    std::string request;
    std::string logged;  // the request line's copy
  };
  const std::vector<Case> cases = {
      {"ends without ETX",
       "\x02"
       "D1\x1c"
       "12345",
       "\x02"
       "D1\x1c"
       "*****"},
      {"4096 bytes, no ETX, no zero", std::string(4096, 'D'), ""},
      // An ETX there leaves no room for the check byte and the zero after it.
      {"ETX at byte 4094", "\x02" + std::string(4093, 'D') + "\x03", ""},
      {"ETX at byte 4095", "\x02" + std::string(4094, 'D') + "\x03", ""},
      {"ETX after the first zero",
       std::string("\x02"
                   "D1\x1c"
                   "12\0\x03",
                   8),
       "\x02"
       "D1\x1c"
       "**"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    Sim sim(kPort);
    EXPECT_EQ(Call(c.request, K7700_AuthReq), -4);
    EXPECT_EQ(Response(), ResponseWith(Cp949("데이터 오류")));
    EXPECT_EQ(RequestArea(), RequestAreaWith(""));
    std::vector<std::string> log = LogTexts(root);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "K7700 Req[" + c.logged);
    EXPECT_EQ(log[1], "K7700 Res[" + Cp949("데이터 오류"));
    EXPECT_EQ(sim.ReceivedBytes(), "");
  }
}

// The last place for an ETX is byte 4093: the check byte goes into 4094, a zero stays in 4095.
TEST_F(TermExchange, EtxAtByte4093IsTheLastThatIsSent) {
  const std::string request = "\x02"
                              "D8" +
                              std::string(4090, 'q') + "\x03";
  ASSERT_EQ(request.size(), 4094u);
  GoodTerminal(sim_, kD1Response);
  ASSERT_EQ(Call(request, K7700_AuthReq), 0);
  EXPECT_EQ(RequestArea(),
            RequestAreaWith(std::string(1, static_cast<char>(Sim::CheckByte(request)))));
  ASSERT_TRUE(sim_.WaitDone(5000));
  EXPECT_EQ(sim_.ReceivedBytes(), WithCheck(request) + kAck);
}

TEST_F(TermExchange, NullBuffersAreRefused) {
  EXPECT_EQ(K7700_AuthReq(kPort, nullptr, response_), -4);
  EXPECT_EQ(std::string(response_, 11), Cp949("데이터 오류"));
  char request[64] = "\x02"
                     "D1\x1c"
                     "1\x03";
  EXPECT_EQ(ZIZODIVO_AuthReq(kPort, request, nullptr), -4);
  EXPECT_EQ(sim_.ReceivedBytes(), "");
}

// Each call opens the link afresh: what an earlier call left (a good frame never closed with
// EOT) is not handed to the next one.
TEST_F(TermExchange, NextCallStartsClean) {
  ScopedWaitScale scale(100);
  const std::string first = Sim::Frame("D1\x1c"
                                       "1111222233334444\x1c"
                                       "FIRST");
  OnRequest(sim_, Say(kAck + first));
  EXPECT_EQ(Call(kD1Request, K7700_AuthReq), -1);
  ASSERT_TRUE(sim_.WaitDone(5000));

  const std::string second = Sim::Frame("D1\x1c"
                                        "5555666677778888\x1c"
                                        "SECOND");
  OnRequest(sim_, Say(kAck, 0, {Say(second, 100)}));
  OnAck(sim_, Say(kEot));
  EXPECT_EQ(Call(kD1Request, K7700_AuthReq), 0);
  EXPECT_EQ(Response(), ResponseWith(Unchecked(second) + '\0'));
  // And a NAK call after it leaves only its own text.
  OnRequest(sim_, Say(kNak));
  EXPECT_EQ(Call(kD1Request, K7700_AuthReq), -4);
  EXPECT_EQ(Response(), ResponseWith(Cp949("데이터 오류")));
}

// Two callers at once, one through each export, against the one terminal: the second waits for
// the first, so each gets the response to its own request and the terminal sees two whole
// exchanges one after the other.
TEST_F(TermExchange, TwoCallersAtOnceTakeTurns) {
  // The terminal answers each request with its card field.
  auto answer = [](const std::string& request) {
    return Sim::Frame("D1\x1c" + request.substr(4, 16) +
                      "\x1c"
                      "0000\x1c"
                      "APPROVED");
  };
  const std::string cardA = "1111222233334444", cardB = "5555666677778888";
  const std::string reqA = Req("D1\x1c" + cardA +
                               "\x1c"
                               "000001000\x1c"
                               "00");
  const std::string reqB = Req("D1\x1c" + cardB +
                               "\x1c"
                               "000002000\x1c"
                               "00");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const size_t before = sim_.ReceivedBytes().size();
    for (int i = 0; i < 2; ++i) {
      DeviceAnswer reply;
      reply.make = [answer](const qov::tools::DeviceFrame& f) { return kAck + answer(f.bytes); };
      OnRequest(sim_, reply);
      OnAck(sim_, Say(kEot));
    }
    char requestA[4096] = {}, requestB[4096] = {}, responseA[4096] = {}, responseB[4096] = {};
    std::memcpy(requestA, reqA.data(), reqA.size());
    std::memcpy(requestB, reqB.data(), reqB.size());
    int a = 1, b = 1;
    std::thread ta([&] { a = K7700_AuthReq(kPort, requestA, responseA); });
    std::thread tb([&] { b = ZIZODIVO_AuthReq(kPort, requestB, responseB); });
    ta.join();
    tb.join();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(std::string(responseA), Unchecked(answer(reqA)));
    EXPECT_EQ(std::string(responseB), Unchecked(answer(reqB)));
    ASSERT_TRUE(sim_.WaitDone(5000));
    const std::string wire = sim_.ReceivedBytes().substr(before);
    const std::string exA = WithCheck(reqA) + kAck, exB = WithCheck(reqB) + kAck;
    EXPECT_TRUE(wire == exA + exB || wire == exB + exA);
  }
}

// One caller that keeps the terminal busy call after call does not keep others out: a caller
// that comes while it runs is served as soon as the exchange under way has ended, before any
// later call of the busy one. The second caller comes sixteen times, once the busy one is under
// way and then again after each of its calls.
TEST_F(TermExchange, AWaitingCallerIsServedBeforeTheBusyCallersNextCall) {
  ScopedWaitScale scale(100);
  auto body = [](const std::string& card) {
    return "D1\x1c" + card +
           "\x1c"
           "000001000\x1c"
           "00";
  };
  const std::string reqA = Req(body("1111222233334444")), reqB = Req(body("5555666677778888"));
  // Each request is answered a while after it came, so that an exchange lasts far longer than
  // it takes the second caller to line up.
  DeviceAnswer reply;
  reply.delayMs = 40;
  reply.make = [](const qov::tools::DeviceFrame& f) {
    return kAck + Sim::Frame("D1\x1c" + f.bytes.substr(4, 16) + "\x1c" + "0000");
  };
  sim_.Always(Sim::kFrame, reply);
  sim_.Always(Sim::Byte(0x06), Say(kEot));

  std::atomic<bool> secondDone{false};
  int busyCalls = 0, busyFailures = 0;
  std::thread busy([&] {
    // The buffers are ready before the loop, so the busy caller calls again at once.
    char request[4096] = {}, response[4096] = {};
    std::memcpy(request, reqA.data(), reqA.size());
    while (!secondDone && busyCalls < 100) {
      if (K7700_AuthReq(kPort, request, response) != 0) ++busyFailures;
      ++busyCalls;
    }
  });
  constexpr int kRounds = 16;
  std::vector<double> cameAt;
  // The second caller comes once the busy one is under way: its requests reach the terminal one
  // after the other.
  if (!qov::test::WaitUntil([&] { return sim_.FramesOf(Sim::kFrame).size() >= 3; }, 10000)) {
    secondDone = true;
    busy.join();
    FAIL() << "the busy caller's requests had not reached the terminal after 10 s";
  }
  for (int round = 0; round < kRounds; ++round) {
    char request[4096] = {}, response[4096] = {};
    std::memcpy(request, reqB.data(), reqB.size());
    cameAt.push_back(sim_.Now());
    EXPECT_EQ(ZIZODIVO_AuthReq(kPort, request, response), 0);
    EXPECT_EQ(std::string(response).substr(4, 16), "5555666677778888");
  }
  secondDone = true;
  busy.join();
  EXPECT_EQ(busyFailures, 0);

  // For each call of the second caller, the busy caller's requests that reached the terminal
  // after it came and before its request: at most the one of the exchange under way (sent
  // after that exchange's pause).
  const std::vector<int> passedBy = RequestsThatPassed(
      sim_.FramesOf(Sim::kFrame), cameAt,
      [&](const qov::tools::DeviceFrame& f) { return f.bytes == WithCheck(reqB); });
  ASSERT_EQ(passedBy.size(), cameAt.size());
  for (int n : passedBy) EXPECT_LE(n, 1) << "of " << busyCalls << " calls of the busy caller";
}

// A reader thread that cannot start: the port does not open, and the next call works.
TEST_F(TermExchange, AThreadThatCannotStartIsAPortFailure) {
  qov::platform::testing::FailNextReaderStart();
  EXPECT_EQ(Call(kD1Request, K7700_AuthReq), -1);
  EXPECT_EQ(Response(), ResponseWith("PortOpen err"));
  EXPECT_EQ(sim_.ReceivedBytes(), "");
  GoodTerminal(sim_, kD1Response);
  EXPECT_EQ(Call(kD1Request, K7700_AuthReq), 0);
}
