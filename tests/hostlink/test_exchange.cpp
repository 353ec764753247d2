/*
 * Drives QOVDataProcPos against ScriptedHost scripts, one script per connection, and checks the
 * return value, the bytes in the caller's buffer, what the host received and when, and the daily
 * log lines. Success cases use ExchangeTest, whose guard bytes after the 4096-byte buffer catch
 * overruns. The failure tables build their own host, wait scale and temp root, so no two cases
 * share a log or a connection. After every exchange, good or bad, gHostSocket must be back at -1.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "qovdll/hostlink/HostSocket.h"
#include "tests/hostlink/ExchangeFixture.h"

using namespace qov::test;
using namespace qov::tools;

namespace {

// The first log line of every exchange that got a connection; the port is written in decimal, so
// it must be the scripted host's actual port.
std::string ConnectLine(uint16_t port) {
  return "DLL->VAN] IP :[127.0.0.1], Port=[" + std::to_string(port) + "] Connect OK";
}

// Log lines are compared as raw bytes in the encoding Cp949 produces, so each expected line
// written here in UTF-8 is converted first.
std::vector<std::string> Cp(std::initializer_list<std::string> utf8) {
  std::vector<std::string> out;
  for (const std::string& s : utf8) out.push_back(Cp949(s));
  return out;
}

}  // namespace

TEST_F(ExchangeTest, ApprovedAnswerOfATypeWithoutEotIsReturnedWithTheExactWire) {
  const std::string request = Request("1200");
  const std::string answer = Answer("0000", "APPROVED");
  // Type 1200 ends after the ACK EOT: the script reads those two bytes and never sends an EOT, yet
  // the call returns 1.
  host_.Push({Send(kEnq3), ReadFrame(), Send(answer), ReadBytes(2)});
  ASSERT_EQ(Run(request), 1);
  EXPECT_EQ(AnswerText(), answer);
  EXPECT_TRUE(GuardIntact());
  // Received(0) is read only after the script has finished, so the trailing ACK EOT is sure to be
  // in it.
  ASSERT_TRUE(host_.WaitFinished(1, 5000));
  // The check byte goes on the wire right after the request's ETX; the caller passes the request
  // without it.
  EXPECT_EQ(host_.Received(0), WithCheckByte(request) + kAckEot);
  std::string frame = WithCheckByte(request);
  // Six lines in order: connect, greeting, sent frame with its check byte, received answer, the
  // ACK EOT line and the normal-answer line to the caller.
  EXPECT_EQ(Log(),
            Cp({ConnectLine(host_.port()), "VAN->DLL] RECV ENQ OK",
                "DLL->VAN] SEND_DATA OK[" + frame + "]", "VAN->DLL] RECV_DATA OK[" + answer + "]",
                "DLL->VAN] ACK+EOT전송", "DLL->APP] 정상응답[" + answer + "]"}));
  EXPECT_EQ(gHostSocket, -1);
}

TEST_F(ExchangeTest, RefusedAnswerIsReturnedAfterItsPause) {
  // A voucher answer carries its code at bytes 1 to 4; bytes 12 to 15 are message text.
  const std::string answer = Frame("0000" + std::string(100, ' '));
  host_.Push({Send(kEnq3), ReadFrame(), Send(answer), ReadBytes(2)});
  // A refusal still returns 1 with the answer, but only after a pause of at least 50 ms at this
  // scale.
  auto before = std::chrono::steady_clock::now();
  ASSERT_EQ(Run("\x02XEMO\x1c"
                "9000\x1c"
                "T1\x03"),
            1);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));
  EXPECT_EQ(AnswerText(), answer);
  // The last line is the refusal line, not the normal-answer line the approved cases end with.
  EXPECT_EQ(Log().back(), Cp949("DLL->APP] 거절응답[" + answer + "]"));
}

// One failure case: a script for a single connection, the text the buffer must start with, and the
// log lines expected after the connect line.
struct FailureRow {
  const char* name;
  Script script;
  std::string text;               // at the start of the buffer
  std::vector<std::string> tail;  // the last log lines (UTF-8), after the connect line
};

// Pause(10000) in a script keeps the host silent past every scaled wait, so in those rows the
// DLL's own time-out ends the exchange.
TEST(ExchangeFailures, EveryRowGivesItsTextAndLogLines) {
  const std::string request = Request("1200");
  const std::string frame = WithCheckByte(request);
  // The frame is logged once per transmission: the retry rows repeat it after each host NAK, but
  // not after a wrong check byte, which the DLL answers with a NAK and no resend.
  const std::string sent = "DLL->VAN] SEND_DATA OK[" + frame + "]";
  const std::string good = Answer("0000");
  // Flipping the low bit of the last byte spoils only the check byte; the rest is a valid
  // approval.
  const std::string bad = WrongCheckByte(good);
  const FailureRow rows[] = {
      {"silent host", {Pause(10000)}, "WAIT ENQ ERROR", {"DLL->APP] Recv ENQ FAIL-종료"}},
      {"greeting begins with EOT",
       {Send("\x04"), Pause(10000)},
       "WAIT ENQ ERROR",
       {"DLL->APP] Recv ENQ FAIL-종료"}},
      {"greeting begins with STX",
       {Send("\x02"
             "ab\x03"
             "c"),
        Pause(10000)},
       "WAIT ENQ ERROR",
       {"DLL->APP] Recv ENQ FAIL-종료"}},
      {"closed before greeting", {Close()}, "WAIT ENQ ERROR", {"DLL->APP] Recv ENQ FAIL-종료"}},
      {"no answer",
       {Send(kEnq3), ReadFrame(), Pause(10000)},
       "RECV_DATA TimeOut",
       {"VAN->DLL] RECV ENQ OK", sent, "DLL->APP] RECV_DATA FAIL-종료"}},
      {"closed instead of answer",
       {Send(kEnq3), ReadFrame(), Close()},
       "RECV_DATA ERROR",
       {"VAN->DLL] RECV ENQ OK", sent, "DLL->APP] RECV_DATA FAIL-종료"}},
      {"reset instead of answer",
       {Send(kEnq3), ReadFrame(), Reset()},
       "RECV_DATA ERROR",
       {"VAN->DLL] RECV ENQ OK", sent, "DLL->APP] RECV_DATA FAIL-종료"}},
      {"answer stalls mid-frame",
       {Send(kEnq3), ReadFrame(),
        Send("\x02"
             "12345"),
        Pause(10000)},
       "RECV_DATA ERROR",
       {"VAN->DLL] RECV ENQ OK", sent, "DLL->APP] RECV_DATA FAIL-종료"}},
      {"fourth NAK",
       {Send(kEnq3), ReadFrame(), Send(kNak), ReadFrame(), Send(kNak), ReadFrame(), Send(kNak),
        ReadFrame(), Send(kNak), Pause(10000)},
       "LRC CHECK ERROR",
       {"VAN->DLL] RECV ENQ OK", sent, "VAN->DLL] NAK RECV_DATA FAIL-재시도[1]", sent,
        "VAN->DLL] NAK RECV_DATA FAIL-재시도[2]", sent, "VAN->DLL] NAK RECV_DATA FAIL-재시도[3]",
        sent, "DLL->APP] NAK RECV_DATA FAIL-재시도 회수초과[4]"}},
      {"fourth wrong check byte",
       {Send(kEnq3), ReadFrame(), Send(bad), ReadBytes(1), Send(bad), ReadBytes(1), Send(bad),
        ReadBytes(1), Send(bad), Pause(10000)},
       "LRC CHECK ERROR",
       {"VAN->DLL] RECV ENQ OK", sent, "DLL->VAN] NAK 전송재시도[1]", "DLL->VAN] NAK 전송재시도[2]",
        "DLL->VAN] NAK 전송재시도[3]", "DLL->APP] LRC 검증 FAIL-재시도 회수초과[4]"}},
      {"NAK, wrong check byte, NAK, NAK",
       {Send(kEnq3), ReadFrame(), Send(kNak), ReadFrame(), Send(bad), ReadBytes(1), Send(kNak),
        ReadFrame(), Send(kNak), Pause(10000)},
       "LRC CHECK ERROR",
       {"VAN->DLL] RECV ENQ OK", sent, "VAN->DLL] NAK RECV_DATA FAIL-재시도[1]", sent,
        "DLL->VAN] NAK 전송재시도[2]", "VAN->DLL] NAK RECV_DATA FAIL-재시도[3]", sent,
        "DLL->APP] NAK RECV_DATA FAIL-재시도 회수초과[4]"}},
      {"lone byte answers are wrong check bytes",
       {Send(kEnq3), ReadFrame(), Send("\x04"), ReadBytes(1), Send("\x06"), ReadBytes(1),
        Send("\n"), ReadBytes(1), Send("\x04"), Pause(10000)},
       "LRC CHECK ERROR",
       {"VAN->DLL] RECV ENQ OK", sent, "DLL->VAN] NAK 전송재시도[1]", "DLL->VAN] NAK 전송재시도[2]",
        "DLL->VAN] NAK 전송재시도[3]", "DLL->APP] LRC 검증 FAIL-재시도 회수초과[4]"}},
  };
  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.name);
    TempRoot root;
    qov::platform::testing::ScopedWaitScale scale(100);
    ScriptedHost host;
    host.Push(row.script);
    // Four guard bytes of 0xEE follow the 4096 the export may use; a text that ran past the buffer
    // would change the first of them.
    char answer[4096 + 4];
    std::memset(answer, 0, 4096);
    std::memset(answer + 4096, 0xEE, 4);
    // Every row fails, and each failure returns 0 with its text at the start of the buffer.
    EXPECT_EQ(QOVDataProcPos("127.0.0.1", host.port(), request.c_str(), answer), 0);
    // The text's bytes only: the zero after it is the caller's fill.
    EXPECT_EQ(std::string(answer, row.text.size() + 1), row.text + std::string(1, '\0'));
    EXPECT_EQ(static_cast<unsigned char>(answer[4096]), 0xEE);
    EXPECT_EQ(gHostSocket, -1);
    // The whole log must match: the connect line first, then the row's tail, each converted to the
    // log's encoding.
    std::vector<std::string> log = LogTexts(root);
    std::vector<std::string> want{ConnectLine(host.port())};
    for (const std::string& t : row.tail) want.push_back(t);
    for (std::string& w : want) w = Cp949(w);
    EXPECT_EQ(log, want);
  }
}

TEST(ExchangeFailures, UnreachableHostOrBadAddressGivesOpenSocketErrorAtOnceWithoutLog) {
  TempRoot root;
  uint16_t deadPort;
  {
    // The host is destroyed when this block ends, so the calls below go to a port it no longer
    // listens on.
    ScriptedHost gone;
    deadPort = gone.port();
  }
  // A name that resolves, one that does not and a malformed dotted address all fail the same way,
  // well within five seconds, and no log file is ever created.
  for (const char* address : {"127.0.0.1", "localhost", "not.an.address", "127.0.0.1.5"}) {
    char answer[4096] = {};
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(QOVDataProcPos(address, deadPort, Request("1200").c_str(), answer), 0) << address;
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_EQ(std::string(answer), "Open Socket Error") << address;
    EXPECT_EQ(gHostSocket, -1);
  }
  EXPECT_FALSE(FileExists(root.TodaysLog()));
}

TEST(ExchangeArguments, BadCallsAreRefusedBeforeAnythingIsSent) {
  TempRoot root;
  ScriptedHost host;
  // STX (1) + header and FS (5) + type and FS (5) + 4083 filler + ETX (1) = 4095 bytes, which is
  // already refused as too long.
  const std::string longRequest = "\x02"
                                  "HDR1\x1c"
                                  "1200\x1c" +
                                  std::string(4095 - 12, 'x') + "\x03";
  ASSERT_EQ(longRequest.size(), 4095u);
  // Each row breaks one rule; the second row's request is well formed, so only its null address is
  // at fault.
  struct Row {
    const char* address;
    const char* request;
    const char* text;
  } rows[] = {
      {"127.0.0.1", nullptr, "Invalid Argument"},
      {nullptr,
       "\x02"
       "HDR1\x1c"
       "1200\x1c\x03",
       "Invalid Argument"},
      {"127.0.0.1", longRequest.c_str(), "Request Too Long"},
      {"127.0.0.1",
       "HDR1\x1c"
       "1200\x1c"
       "abc\x03",
       "Request Format Error"},
      {"127.0.0.1",
       "\x02"
       "HDR1\x1c"
       "1200\x1c"
       "abc",
       "Request Format Error"},
      {"127.0.0.1",
       "\x02"
       "HDR1\x03",
       "Request Format Error"},
      {"127.0.0.1", "", "Request Format Error"},
  };
  // Every bad call returns 0 with its text and leaves the guard byte untouched.
  for (const Row& r : rows) {
    char answer[4100];
    std::memset(answer, 0, 4096);
    std::memset(answer + 4096, 0xEE, 4);
    EXPECT_EQ(QOVDataProcPos(r.address, host.port(), r.request, answer), 0) << r.text;
    EXPECT_EQ(std::string(answer), r.text);
    EXPECT_EQ(static_cast<unsigned char>(answer[4096]), 0xEE);
  }
  // A null answer buffer is refused with 0 as well, there being nowhere to write a text.
  EXPECT_EQ(QOVDataProcPos("127.0.0.1", host.port(), Request("1200").c_str(), nullptr), 0);
  // Zero connections shows that no bad call reached the host, and the missing log file shows that
  // none of them logged anything.
  EXPECT_EQ(host.Connections(), 0);
  EXPECT_FALSE(FileExists(root.TodaysLog()));
}

TEST_F(ExchangeTest, ThreeNaksThenARightAnswerSendsTheFrameFourTimes) {
  const std::string request = Request("1205");
  const std::string answer = Answer("0000");
  // Each host NAK makes the DLL resend the same frame; three NAKs stay under the limit, so the
  // fourth send gets the answer.
  host_.Push({Send(kEnq3), ReadFrame(), Send(kNak), ReadFrame(), Send(kNak), ReadFrame(),
              Send(kNak), ReadFrame(), Send(answer), ReadBytes(2)});
  ASSERT_EQ(Run(request), 1);
  EXPECT_EQ(AnswerText(), answer);
  ASSERT_TRUE(host_.WaitFinished(1, 5000));
  const std::string frame = WithCheckByte(request);
  // Four identical frames, each with its check byte, then the ACK EOT for the accepted answer.
  EXPECT_EQ(host_.Received(0), frame + frame + frame + frame + kAckEot);
}

TEST_F(ExchangeTest, NakWrongCheckByteNakThenARightAnswerIsAccepted) {
  const std::string request = Request("1200");
  const std::string answer = Answer("0000");
  // The DLL answers the wrong check byte with a single NAK byte and does not resend its own frame.
  host_.Push({Send(kEnq3), ReadFrame(), Send(kNak), ReadFrame(), Send(WrongCheckByte(answer)),
              ReadBytes(1), Send(kNak), ReadFrame(), Send(answer), ReadBytes(2)});
  ASSERT_EQ(Run(request), 1);
  ASSERT_TRUE(host_.WaitFinished(1, 5000));
  const std::string frame = WithCheckByte(request);
  // Frame, frame, the DLL's NAK, a third frame after the second host NAK, then ACK EOT: three
  // retries used, the fourth try succeeds.
  EXPECT_EQ(host_.Received(0), frame + frame + kNak + frame + kAckEot);
}

TEST_F(ExchangeTest, CheckBytesOfEightyAndAboveAreAccepted) {
  // The three high bytes are chosen so the check byte comes out at 0x80 or above; the assert stops
  // the test if they ever give a lower one.
  const std::string answer = Answer("0000", "\xC7\xD1\xB1");
  ASSERT_GE(static_cast<unsigned char>(answer.back()), 0x80);
  host_.Push({Send(kEnq3), ReadFrame(), Send(answer), ReadBytes(2)});
  ASSERT_EQ(Run(Request("1200")), 1);
  EXPECT_EQ(AnswerText(), answer);
}

TEST_F(ExchangeTest, ControlByteInsideAnAnswerEndsItsRead) {
  // The read ends at the ACK inside the answer, whose check byte is then wrong; the host's
  // next, clean answer is accepted.
  const std::string good = Answer("0000");
  // The host reads one byte, the DLL's NAK for the cut frame, before it sends the clean answer.
  host_.Push({Send(kEnq3), ReadFrame(),
              Send("\x02"
                   "12\x06"),
              ReadBytes(1), Send(good), ReadBytes(2)});
  ASSERT_EQ(Run(Request("1200")), 1);
  EXPECT_EQ(AnswerText(), good);
}

TEST_F(ExchangeTest, AnswerOfExactly4096BytesIsReturnedWhole) {
  // 16 bytes of header and code plus Frame's three framing bytes; the assert confirms the total of
  // 4096.
  std::string body = "1234567890\x1c"
                     "0000\x1c" +
                     std::string(4096 - 3 - 16, 'A');
  const std::string answer = Frame(body);
  ASSERT_EQ(answer.size(), 4096u);
  host_.Push({Send(kEnq3), ReadFrame(), Send(answer), ReadBytes(2)});
  ASSERT_EQ(Run(Request("1200")), 1);
  // With all 4096 bytes used the buffer holds no zero, so the comparison uses a fixed length
  // instead of AnswerText.
  EXPECT_EQ(std::string(answer_, 4096), answer);
  EXPECT_TRUE(GuardIntact());
  // The log lines stay whole lines even though the frame does not fit one.
  std::vector<std::string> log = Log();
  // Still six lines, and the receive line starts with its 23-character prefix and then the frame's
  // STX.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[3].substr(0, 24), "VAN->DLL] RECV_DATA OK[\x02");
}

TEST_F(ExchangeTest, LongerAnswerIsCutAt4096Bytes) {
  // 4096 bytes with no end rule in them, the last being the right check byte of the rest.
  std::string first = "\x02"
                      "1234567890\x1c"
                      "0000\x1c" +
                      std::string(4095 - 17, 'B');
  ASSERT_EQ(first.size(), 4095u);
  // The check byte covers all 4095 bytes before it, so the frame that is cut at 4096 passes the
  // check.
  first += static_cast<char>(CheckByte(first));
  // 500 more bytes follow at once, and the script never reads an ACK EOT; the pause keeps the link
  // open while the DLL reads.
  host_.Push({Send(kEnq3), ReadFrame(), Send(first + std::string(500, 'C')), Pause(300)});
  ASSERT_EQ(Run(Request("1200")), 1);
  // The buffer holds exactly the first 4096 bytes, and the guard shows the other 500 never reached
  // it.
  EXPECT_EQ(std::string(answer_, 4096), first);
  EXPECT_TRUE(GuardIntact());
}

TEST_F(ExchangeTest, ApprovedAnswerWithEotIsReturnedAfterTheEot) {
  const std::string answer = Answer("0000");
  // Type 1100, unlike 1200, waits for an EOT after the ACK EOT; here the host sends it at once.
  host_.Push({Send(kEnq3), ReadFrame(), Send(answer), ReadBytes(2), Send(kEot)});
  ASSERT_EQ(Run(Request("1100")), 1);
  EXPECT_EQ(AnswerText(), answer);
  std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 2u);
  // The EOT line comes just before the normal-answer line to the caller.
  EXPECT_EQ(log[log.size() - 2], Cp949("VAN->DLL] EOT 수신 OK"));
  EXPECT_EQ(log.back(), Cp949("DLL->APP] 정상응답[" + answer + "]"));
}

TEST_F(ExchangeTest, StrayFrameDuringTheEotWaitDoesNotCount) {
  const std::string answer = Answer("0000");
  // A stray frame at the end of each of three windows would be two time-outs if it counted.
  host_.Push({Send(kEnq3), ReadFrame(), Send(answer), ReadBytes(2), Pause(150), Send("\x06"),
              Pause(150),
              Send("\x02"
                   "X\x03"
                   "Y"),
              Pause(150), Send(kEot)});
  ASSERT_EQ(Run(Request("7100")), 1);
  EXPECT_EQ(AnswerText(), answer);
  // No missing-EOT line shows that neither stray counted as a time-out.
  for (const std::string& line : Log()) EXPECT_NE(line, Cp949("VAN->DLL] EOT 미수신-망취소"));
}

namespace {

// Counts the log lines equal to the UTF-8 text once it is converted to the log's encoding.
int CountLine(const std::vector<std::string>& log, const std::string& utf8) {
  int n = 0;
  for (const std::string& l : log) n += l == Cp949(utf8);
  return n;
}

}  // namespace

TEST_F(ExchangeTest, MissingEotGivesTwoWindowsAndThenTheReversal) {
  const std::string answer = Answer("0000");
  // The host answers, takes the ACK EOT, then stays silent, so the EOT never comes.
  host_.Push({Send(kEnq3), ReadFrame(), Send(answer), ReadBytes(2), Pause(10000)});
  ASSERT_EQ(Run(Request("1100")), 0);
  // The host's clock, read right after the call returns, marks when it returned.
  double returned = host_.Now();
  EXPECT_EQ(AnswerText(), Cp949("망취소 실패"));
  std::vector<std::string> log = Log();
  // One missing-EOT line per window, two here, with the reversal-failure line last.
  EXPECT_EQ(CountLine(log, "VAN->DLL] EOT 미수신-망취소"), 2);
  EXPECT_EQ(log.back(), Cp949("DLL->APP] 망취소 실패"));
  // The pause (50 ms at this scale) and two windows of 200 ms after the ACK EOT arrived.
  std::vector<Arrival> arrivals = host_.Arrivals();
  double ackEotAt = -1;
  // The loop keeps overwriting ackEotAt, so it ends at the last 0x04 on connection 0, the EOT of
  // the ACK EOT.
  for (const Arrival& a : arrivals)
    if (a.connection == 0 && a.byte == 0x04) ackEotAt = a.ms;
  ASSERT_GE(ackEotAt, 0);
  // A 50 ms pause plus two 200 ms windows is 450 ms; 440 leaves 10 ms of slack.
  EXPECT_GE(returned - ackEotAt, 440.0);
}

TEST_F(ExchangeTest, MissingEotAfterARetryGivesOneWindow) {
  const std::string answer = Answer("0000");
  // The single NAK uses up one retry before the answer comes.
  host_.Push({Send(kEnq3), ReadFrame(), Send(kNak), ReadFrame(), Send(answer), ReadBytes(2),
              Pause(10000)});
  ASSERT_EQ(Run(Request("5100")), 0);
  double returned = host_.Now();
  // After a retry only one window is given, so only one missing-EOT line.
  EXPECT_EQ(CountLine(Log(), "VAN->DLL] EOT 미수신-망취소"), 1);
  double ackEotAt = -1;
  for (const Arrival& a : host_.Arrivals())
    if (a.connection == 0 && a.byte == 0x04) ackEotAt = a.ms;
  // A 50 ms pause plus one 200 ms window is 250 ms; 240 leaves the same 10 ms of slack.
  EXPECT_GE(returned - ackEotAt, 240.0);
}

TEST_F(ExchangeTest, EndlessStrayFramesDuringTheEotWaitAreBounded) {
  const std::string answer = Answer("0000");
  // Forty lone ACKs arrive together, more than the twelve the wait takes in, and then the host is
  // silent.
  host_.Push({Send(kEnq3), ReadFrame(), Send(answer), ReadBytes(2), Send(std::string(40, '\x06')),
              Pause(10000)});
  ASSERT_EQ(Run(Request("1100")), 0);
  EXPECT_EQ(AnswerText(), Cp949("망취소 실패"));
  // Ten stray frames restart the wait; the eleventh and twelfth count as its two time-outs.
  EXPECT_EQ(CountLine(Log(), "VAN->DLL] EOT 미수신-망취소"), 2);
}

TEST_F(ExchangeTest, FrameStallingInTheEotWaitIsAReceiveFailure) {
  const std::string answer = Answer("0000");
  // A frame that starts and then stalls is not a stray: it ends the wait after a single
  // missing-EOT line and closes the link.
  host_.Push({Send(kEnq3), ReadFrame(), Send(answer), ReadBytes(2),
              Send("\x02"
                   "AB"),
              Pause(10000)});
  ASSERT_EQ(Run(Request("1900")), 0);
  EXPECT_EQ(CountLine(Log(), "VAN->DLL] EOT 미수신-망취소"), 1);
  EXPECT_EQ(gHostSocket, -1);
}

TEST_F(ExchangeTest, LoneEnqGreetingIsAcceptedWhenItsWindowCloses) {
  const std::string answer = Answer("0000");
  // A single ENQ instead of three: the DLL waits out the whole greeting window before it sends.
  host_.Push({Send("\x05"), ReadFrame(), Send(answer), ReadBytes(2)});
  ASSERT_EQ(Run(Request("1200")), 1);
  EXPECT_EQ(AnswerText(), answer);
  // The request went out only after the greeting's window (1.5 s at this scale).
  std::vector<Arrival> arrivals = host_.Arrivals();
  ASSERT_FALSE(arrivals.empty());
  // The first byte from the DLL arrives at least 1400 ms after the host accepted, against a 1.5 s
  // window, leaving 100 ms of slack.
  EXPECT_GE(arrivals.front().ms - host_.AcceptedAt(0), 1400.0);
}

TEST(HostSocket, FailedSendClosesTheSocketOnce) {
  int pair[2];
  // With the peer end closed, any send on pair[0] fails.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ::close(pair[1]);
  gHostSocket = pair[0];
  // A failed send returns 0 and leaves gHostSocket at -1.
  EXPECT_EQ(SendHostFrame("\x02"
                          "abc\x03"),
            0);
  EXPECT_EQ(gHostSocket, -1);
  // An empty text is a failed send as well.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  gHostSocket = pair[0];
  EXPECT_EQ(SendHostFrame(""), 0);
  EXPECT_EQ(gHostSocket, -1);
  ::close(pair[1]);
}
