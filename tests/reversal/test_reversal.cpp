// The reversal of an approval whose EOT never comes, through QOVDataProcPos against the
// scripted host: the frame on the second connection, the host's answers, the texts and the log.
#include <cstdlib>
#include <string>
#include <vector>

#include "qovdll/hostlink/CardCrypt.h"
#include "qovdll/hostlink/HostSocket.h"
#include "qovdll/hostlink/Reversal.h"
#include "tests/crypto/CryptoFixture.h"
#include "tests/hostlink/ExchangeFixture.h"

using namespace qov::test;
using namespace qov::tools;

namespace {

// The separator placed between the fields of a frame body.
const std::string kFs = "\x1c";
const std::string kAck = "\x06";

std::string Join(const std::vector<std::string>& fields) {
  std::string out;
  // Puts one FS between fields and none at either end, so {"a", "b"} gives a, FS, b.
  for (size_t i = 0; i < fields.size(); ++i) out += (i ? kFs : "") + fields[i];
  return out;
}

// A cashier request: STX, header, FS, type, FS, fields r2 ... r<last>, ETX.
std::string CashierRequest(const std::string& type, int last = 12, const std::string& r4 = "r4") {
  // Field 0 is the header and field 1 the type. Fields 2 to last are "r<n>", except field 4, which
  // callers may replace with, for example, an encrypted identification.
  std::vector<std::string> f = {"HDR1", type};
  for (int i = 2; i <= last; ++i) f.push_back(i == 4 ? r4 : "r" + std::to_string(i));
  // Wrapped in STX and ETX only; no check byte is added here.
  return "\x02" + Join(f) + "\x03";
}

// An approved answer: a ten-character first field, "0000", then a2 ... a<last>; the fields
// that reversal rows cut to six characters are longer than that.
std::string ApprovedAnswer(int last = 15, const std::string& first = "1234567890",
                           const std::string& code = "0000") {
  // With first at index 0 and code at index 1, each answer field's index matches its a<n> name.
  std::vector<std::string> f = {first, code};
  for (int i = 2; i <= last; ++i)
    f.push_back(i == 2 || i == 6 || i == 7 ? "a" + std::to_string(i) + "-long"
                                           : "a" + std::to_string(i));
  return Frame(Join(f));
}

// The first connection: approved, acknowledged, and no EOT after it.
Script ApprovedWithoutEot(const std::string& answer) {
  // The host greets, reads the request, answers, then reads two bytes and sends nothing more. The
  // EOT the exchange waits for therefore never arrives.
  return {Send(kEnq3), ReadFrame(), Send(answer), ReadBytes(2)};
}

std::string ReversalConnectLine(uint16_t port) {
  return Cp949("DLL->VAN] 망취소 IP :[127.0.0.1], Port=[" + std::to_string(port) + "] Connect OK");
}

int CountLines(const std::vector<std::string>& log, const std::string& utf8) {
  int n = 0;
  // Counts exact whole-line matches after converting the expected UTF-8 text with Cp949.
  for (const std::string& line : log) n += line == Cp949(utf8);
  return n;
}

class ReversalTest : public ExchangeTest {
 protected:
  ReversalTest() {
    // The caller's QOV_KEYS is saved and cleared for the test's lifetime, and the destructor
    // restores or unsets it. The process environment is left as it was found.
    if (const char* k = std::getenv("QOV_KEYS")) hadKeys_ = true, oldKeys_ = k;
    ::unsetenv("QOV_KEYS");
    // Writes the test card key to keys.ini under the root with owner-only permissions.
    WriteFile(root_.root() + "/keys.ini", KeyFileText(kTestCardKey), 0600);
    ::setenv("QOV_TRACE", (root_.path() + "/trace.txt").c_str(), 1);
  }
  ~ReversalTest() override {
    ::unsetenv("QOV_TRACE");
    if (hadKeys_)
      ::setenv("QOV_KEYS", oldKeys_.c_str(), 1);
    else
      ::unsetenv("QOV_KEYS");
  }
  // Runs an approved request whose EOT never comes; the second connection runs reversal.
  int RunReversal(const std::string& request, const std::string& answer, Script reversal) {
    // Scripts are served in connection order. The first connection gets the approval without EOT,
    // the second gets the reversal script.
    host_.Push(ApprovedWithoutEot(answer));
    host_.Push(std::move(reversal));
    return Run(request);
  }
  // Reads the trace file whose path the constructor put in QOV_TRACE.
  std::string Trace() const { return ReadFile(root_.path() + "/trace.txt"); }

  bool hadKeys_ = false;
  std::string oldKeys_;
};

// One expected reversal per transaction type. In body, '|' stands for FS and is replaced before
// framing.
struct Row {
  const char* type;
  std::string body;    // the reversal frame between STX and ETX
  const char* result;  // UTF-8
};

TEST_F(ReversalTest, EachTypeSendsItsFrameOnTheSecondConnection) {
  // In each row the sent type is the request type with its last digit set to 9. For 1100 the frame
  // carries the header, 1109, r2 to r9, answer field 6 cut to six characters, a8 and a trailing
  // FS.
  const Row rows[] = {
      {"1100", "HDR1|1109|r2|r3|r4|r5|r6|r7|r8|r9|a6-lon|a8|", "신용 망취소 완료"},
      {"1106", "HDR1|1109|r2|r3|r4|r5|r6|r7|r8|r9|a6-lon|a8|", "신용 망취소 완료"},
      {"1900", "HDR1|1909|r2|r3|r4|r5|r6|a12|a13|a14|a6-lon|a9|a8|00|N", "PayBack망취소 완료"},
      {"5100", "HDR1|5109|r2|r3|r4|r5|r6|r8|r9|r10|a7-lon|a9|", "포인트 망취소 완료"},
      {"5200", "HDR1|5209|r2|r3|r4|r5|r6|r8|r9|r10|a7-lon|a9|", "포인트 망취소 완료"},
      {"5400", "HDR1|5409|r2|r3|r4|r5|r6|r7|r8|r9|a7-lon|a9|", "포인트 망취소 완료"},
      {"7100", "HDR1|7109|r2|r3|r4||0r5|r6|r7|r8|a2-lon|a4|", "현금 망취소 완료"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    std::string body = row.body;
    for (char& c : body)
      if (c == '|') c = '\x1c';
    const std::string frame = Frame(body);
    // Connection numbers keep growing across rows, so each row counts from the host's current
    // total.
    const int first = host_.Connections();
    host_.Push(ApprovedWithoutEot(ApprovedAnswer()));
    // The reversal connection acknowledges the frame with a single ACK.
    host_.Push({Send(kEnq3), ReadFrame(), Send(kAck)});
    // Run returns 0 even though the approval was reversed; the outcome is carried in the answer
    // text.
    ASSERT_EQ(Run(CashierRequest(row.type)), 0);
    ASSERT_TRUE(host_.WaitFinished(first + 2, 5000));
    // first + 1 is this row's second connection, the one that carries the reversal.
    EXPECT_EQ(host_.Received(first + 1), frame);
    EXPECT_EQ(AnswerText(), Cp949(row.result));
    std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 4u);
    // The last four log lines are the connect, the send with the full frame, the ACK, and the text
    // handed back.
    EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
              (std::vector<std::string>{ReversalConnectLine(host_.port()),
                                        Cp949("DLL->VAN] 망취소 SEND_DATA OK[") + frame + "]",
                                        Cp949("VAN->DLL] 망취소 ACK RECV_DATA OK-정상"),
                                        Cp949("DLL->APP] " + std::string(row.result))}));
  }
}

TEST_F(ReversalTest, ApprovedCreditWithoutEotGivesTheExactFrameAndLog) {
  const std::string request = CashierRequest("1100", 9);  // R9 is the last field
  const std::string answer = ApprovedAnswer(8);           // A8 is the last field
  ASSERT_EQ(RunReversal(request, answer, {Send(kEnq3), ReadFrame(), Send(kAck)}), 0);
  ASSERT_TRUE(host_.WaitFinished(2, 5000));
  // The first connection receives the request with its check byte, then kAckEot, even though the
  // host never sent an EOT.
  EXPECT_EQ(host_.Received(0), WithCheckByte(request) + kAckEot);
  // The last fields carry no ETX or check byte into the reversal frame.
  EXPECT_EQ(host_.Received(1), Frame("HDR1\x1c"
                                     "1109\x1c"
                                     "r2\x1c"
                                     "r3\x1c"
                                     "r4\x1c"
                                     "r5\x1c"
                                     "r6\x1c"
                                     "r7\x1c"
                                     "r8\x1c"
                                     "r9\x1c"
                                     "a6-lon\x1c"
                                     "a8\x1c"));
  EXPECT_EQ(AnswerText(), Cp949("신용 망취소 완료"));
  // Past the text, the answer buffer must be zeros up to 30 bytes, so no earlier content stays
  // behind.
  for (size_t i = AnswerText().size(); i < 30; ++i) EXPECT_EQ(answer_[i], '\0');
  std::vector<std::string> log = Log();
  // Exactly two log lines record the missing EOT.
  EXPECT_EQ(CountLines(log, "VAN->DLL] EOT 미수신-망취소"), 2);
  EXPECT_EQ(log.back(), Cp949("DLL->APP] 신용 망취소 완료"));
  // After the run the host socket is closed, shown by gHostSocket being -1.
  EXPECT_EQ(gHostSocket, -1);
}

TEST_F(ReversalTest, CashIdentificationGoesOutDecryptedAndIsMaskedInTheLog) {
  char encrypted[41] = {};
  // Encrypts the identification number with the test key. The result is fixed, so the request is
  // the same on every run.
  ASSERT_EQ(cryptCard_QOV_Cash(1, "01012345678", encrypted), 0);
  ASSERT_EQ(std::string(encrypted), "KD8FCGPCOFDCHJLB");
  ASSERT_EQ(RunReversal(CashierRequest("7407", 9, encrypted), ApprovedAnswer(),
                        {Send(kEnq3), ReadFrame(), Send(kAck)}),
            0);
  ASSERT_TRUE(host_.WaitFinished(2, 5000));
  // Type 7407 is reversed as 7109, with field 4 decrypted to the plain number and followed by an
  // empty field.
  EXPECT_EQ(host_.Received(1), Frame("HDR1\x1c"
                                     "7109\x1c"
                                     "r2\x1c"
                                     "r3\x1c"
                                     "01012345678\x1c\x1c"
                                     "0r5\x1c"
                                     "r6\x1c"
                                     "r7\x1c"
                                     "r8\x1c"
                                     "a2-lon\x1c"
                                     "a4\x1c"));
  EXPECT_EQ(AnswerText(), Cp949("현금 망취소 완료"));
  // The logged copy of the frame replaces field 4 with four asterisks and ends with ETX.
  const std::string shown = "HDR1\x1c"
                            "7109\x1c"
                            "r2\x1c"
                            "r3\x1c"
                            "****\x1c\x1c"
                            "0r5\x1c"
                            "r6\x1c"
                            "r7\x1c"
                            "r8\x1c"
                            "a2-lon\x1c"
                            "a4\x1c\x03";
  std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 3u);
  const std::string sentLine = log[log.size() - 3];
  // The last two characters of the send line, which come after ETX, are left out of the
  // comparison.
  EXPECT_EQ(sentLine.substr(0, sentLine.size() - 2),
            Cp949("DLL->VAN] 망취소 SEND_DATA OK[") + "\x02" + shown);
  // Neither the number nor the key appears in the log or the trace.
  for (const std::string& text : {ReadFile(root_.TodaysLog()), Trace()}) {
    EXPECT_EQ(text.find("01012345678"), std::string::npos);
    EXPECT_EQ(text.find(kTestCardKey), std::string::npos);
  }
}

struct FailureRow {
  const char* name;
  std::string request;
  std::string answer;
  Script reversal;
  int framesSent;          // reversal frames that reach the host
  std::string lastButOne;  // UTF-8 log line before "DLL->APP] 망취소 실패"
};

TEST_F(ReversalTest, FailuresGiveTheFailureText) {
  const std::string request = CashierRequest("1100");
  const std::string answer = ApprovedAnswer();
  const std::string nak = "\x15";
  const std::string stray = Frame("not an answer");
  std::string elevenStrays, tenStrays;
  for (int i = 0; i < 11; ++i) elevenStrays += stray;
  for (int i = 0; i < 10; ++i) tenStrays += stray;
  // Bytes 12 to 15 read "0000", so the exchange reverses, but the second field is not "0000".
  const std::string refusedSecondField = Frame("12345\x1c"
                                               "999990000\x1c"
                                               "a2\x1c"
                                               "a3\x1c"
                                               "a4\x1c"
                                               "a5\x1c"
                                               "a6\x1c"
                                               "a7\x1c"
                                               "a8");
  // The rows cover these failures: a fourth NAK after three retries (four frames sent); no
  // greeting, or EOT as the greeting, before any frame; bad request, answer or identification
  // before sending; and a missing, closed, stalled or eleven-stray answer after one frame.
  FailureRow rows[] = {
      {"four NAKs",
       request,
       answer,
       {Send(kEnq3), ReadFrame(), Send(nak), ReadFrame(), Send(nak), ReadFrame(), Send(nak),
        ReadFrame(), Send(nak)},
       4,
       "DLL->APP] 망취소 NAK RECV_DATA FAIL-재시도 회수초과[4]"},
      {"no greeting", request, answer, {Pause(3000)}, 0, "DLL->APP] 망취소 WAIT ENQ ERROR-종료"},
      {"greeting of EOT",
       request,
       answer,
       {Send("\x04"), Pause(3000)},
       0,
       "DLL->APP] 망취소 WAIT ENQ ERROR-종료"},
      {"second field not 0000",
       request,
       refusedSecondField,
       {Send(kEnq3), ReadFrame(2000)},
       0,
       "DLL->APP] 망취소 SEND_DATA FAIL[]-종료"},
      {"request with too few fields",
       CashierRequest("1100", 8),
       answer,
       {Send(kEnq3), ReadFrame(2000)},
       0,
       "DLL->APP] 망취소 SEND_DATA FAIL[]-종료"},
      {"answer with too few fields",
       CashierRequest("1900"),
       ApprovedAnswer(13),
       {Send(kEnq3), ReadFrame(2000)},
       0,
       "DLL->APP] 망취소 SEND_DATA FAIL[]-종료"},
      {"identification that does not decrypt",
       CashierRequest("7407", 9, "NOTENCRYPTED0000"),
       answer,
       {Send(kEnq3), ReadFrame(2000)},
       0,
       "DLL->APP] 망취소 SEND_DATA FAIL[]-종료"},
      {"no answer",
       request,
       answer,
       {Send(kEnq3), ReadFrame(), Pause(3000)},
       1,
       "DLL->APP] 망취소 RECV_DATA FAIL-종료"},
      {"closed instead of answer",
       request,
       answer,
       {Send(kEnq3), ReadFrame(), Close()},
       1,
       "DLL->APP] 망취소 RECV_DATA FAIL-종료"},
      {"answer stalls mid-frame",
       request,
       answer,
       {Send(kEnq3), ReadFrame(),
        Send("\x02"
             "abc"),
        Pause(5000)},
       1,
       "DLL->APP] 망취소 RECV_DATA FAIL-종료"},
      {"eleven other frames",
       request,
       answer,
       {Send(kEnq3), ReadFrame(), Send(elevenStrays + kAck), Pause(3000)},
       1,
       "DLL->APP] 망취소 RECV_DATA FAIL-종료"},
  };
  // row is not const because its script is moved into the host.
  for (FailureRow& row : rows) {
    SCOPED_TRACE(row.name);
    const int first = host_.Connections();
    host_.Push(ApprovedWithoutEot(row.answer));
    host_.Push(std::move(row.reversal));
    ASSERT_EQ(Run(row.request), 0);
    EXPECT_EQ(AnswerText(), Cp949("망취소 실패"));
    std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], Cp949(row.lastButOne));
    EXPECT_EQ(log.back(), Cp949("DLL->APP] 망취소 실패"));
    // Exactly two connections are made, so a failed reversal is not retried on a third.
    ASSERT_EQ(host_.Connections(), first + 2);
    ASSERT_TRUE(host_.WaitFinished(first + 1, 5000));
    const std::string got = host_.Received(first + 1);
    int frames = 0;
    // Counts frames by their STX and header; ++at moves past each match so that no frame is
    // counted twice.
    for (size_t at = 0; (at = got.find("\x02HDR1", at)) != std::string::npos; ++at) ++frames;
    EXPECT_EQ(frames, row.framesSent);
    // The socket is closed on every failure path too.
    EXPECT_EQ(gHostSocket, -1);
  }
}

TEST_F(ReversalTest, ThreeNaksOrTenOtherFramesStillEndInTheAck) {
  const std::string nak = "\x15";
  std::string tenStrays;
  for (int i = 0; i < 10; ++i) tenStrays += Frame("not an answer");
  // These limits are inclusive. Three NAKs then ACK, or ten stray frames then ACK, still succeed,
  // each one short of the failure rows above.
  const Script scripts[] = {
      {Send(kEnq3), ReadFrame(), Send(nak), ReadFrame(), Send(nak), ReadFrame(), Send(nak),
       ReadFrame(), Send(kAck)},
      {Send(kEnq3), ReadFrame(), Send(tenStrays + kAck)},
  };
  for (const Script& script : scripts) {
    const int first = host_.Connections();
    ASSERT_EQ(RunReversal(CashierRequest("5400"), ApprovedAnswer(), script), 0);
    EXPECT_EQ(AnswerText(), Cp949("포인트 망취소 완료"));
    ASSERT_TRUE(host_.WaitFinished(first + 2, 5000));
  }
}

TEST(ReversalFrame, ShortFieldsAreTakenWholeAndTextsMustBeFramed) {
  const std::string request = WithCheckByte(CashierRequest("1100"));
  const std::string answer = Frame("1234567890\x1c"
                                   "0000\x1c"
                                   "a2\x1c"
                                   "a3\x1c"
                                   "a4\x1c"
                                   "a5\x1c"
                                   "abc\x1c"
                                   "a7\x1c"
                                   "a8\x1c"
                                   "a9");
  unsigned char out[4096];
  // Builds into out and turns the len bytes written into a string, so a length of 0 gives an empty
  // string.
  auto build = [&](const std::string& req, const std::string& ans, const char* type) {
    // Fills out with 0xEE so that any byte written past the frame shows up.
    std::memset(out, 0xEE, sizeof out);
    int len = BuildReversalFrame(reinterpret_cast<const unsigned char*>(req.data()),
                                 static_cast<int>(req.size()),
                                 reinterpret_cast<const unsigned char*>(ans.data()),
                                 static_cast<int>(ans.size()), type, out);
    return std::string(reinterpret_cast<char*>(out), static_cast<size_t>(len));
  };
  // Answer field 6 is "abc", shorter than six characters, and is taken whole.
  const std::string frame = build(request, answer, "1100");
  EXPECT_EQ(frame, Frame("HDR1\x1c"
                         "1109\x1c"
                         "r2\x1c"
                         "r3\x1c"
                         "r4\x1c"
                         "r5\x1c"
                         "r6\x1c"
                         "r7\x1c"
                         "r8\x1c"
                         "r9\x1c"
                         "abc\x1c"
                         "a8\x1c"));
  EXPECT_EQ(out[frame.size()], 0xEE);  // no terminator after the frame
  // An unknown type builds nothing.
  EXPECT_EQ(build(request, answer, "9000"), "");
  EXPECT_EQ(build(request, answer, "1200"), frame);  // the builder serves 1200 too
  EXPECT_EQ(build(request.substr(0, request.size() - 2), answer, "1100"),
            "");  // no ETX before the check byte
  // An answer cut to three bytes has too few fields.
  EXPECT_EQ(build(request, answer.substr(0, 3), "1100"), "");
  // A type of only two characters is refused.
  EXPECT_EQ(build(request, answer, "11"), "");
  // A frame over 4096 bytes is not built.
  const std::string big = WithCheckByte(CashierRequest("1100", 12, std::string(4000, 'x')));
  const std::string bigAnswer = Frame("1234567890\x1c"
                                      "0000\x1c"
                                      "a2\x1c"
                                      "a3\x1c"
                                      "a4\x1c"
                                      "a5\x1c"
                                      "a6\x1c"
                                      "a7\x1c" +
                                      std::string(200, 'y'));
  EXPECT_EQ(build(big, bigAnswer, "1100"), "");
}

}  // namespace
