// The host link's log lines with card numbers and other digits in the request, the answer and
// the reversal, read back from the day's log in a private HOME. The wire and the caller's answer
// keep every digit.
#include <cstdlib>
#include <string>
#include <vector>

#include "qovdll/core/Helpers.h"
#include "qovdll/core/Log.h"
#include "tests/logmask/FieldRows.h"
#include "tests/hostlink/ExchangeFixture.h"

using namespace qov::test;
using namespace qov::tools;

namespace {

class LogMaskHost : public ExchangeTest {};

// A card number that a caller puts into a request in clear, and digits that are no card number.
TEST_F(LogMaskHost, RequestLinesMaskCardNumbersAndKeepOtherDigits) {
  int connection = 0;
  for (const FieldRow& row : FieldRows()) {
    SCOPED_TRACE(row.name);
    const std::string field = Cp949(row.field), logged = Cp949(row.logged);
    const std::string request = Request("1200", field);
    const std::string answer = Answer("0000", "APPROVED");
    host_.Push({Send(kEnq3), ReadFrame(), Send(answer), ReadBytes(2)});
    const size_t before = Log().size();
    ASSERT_EQ(Run(request), 1);
    EXPECT_EQ(AnswerText(), answer);
    ASSERT_TRUE(host_.WaitFinished(connection + 1, 5000));
    EXPECT_EQ(host_.Received(connection++), WithCheckByte(request) + kAckEot);  // the wire keeps it
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), before + 6);
    const char checkByte = WithCheckByte(request).back();
    EXPECT_EQ(log[before + 2],
              Cp949("DLL->VAN] SEND_DATA OK[") + Request("1200", logged) + checkByte + "]");
  }
}

// An answer that carries a card number: the caller gets it whole, the log masked.
TEST_F(LogMaskHost, AnswerLinesMaskCardNumbersAndTheCallerGetsThemWhole) {
  int connection = 0;
  for (const FieldRow& row : FieldRows()) {
    SCOPED_TRACE(row.name);
    const std::string answer = Answer("0000", "APPROVED\x1c" + Cp949(row.field));
    const std::string shown =
        Answer("0000", "APPROVED\x1c" + Cp949(row.logged)).substr(0, answer.size() - 1) +
        answer.back();
    host_.Push({Send(kEnq3), ReadFrame(), Send(answer), ReadBytes(2)});
    const size_t before = Log().size();
    ASSERT_EQ(Run(Request("1200")), 1);
    EXPECT_EQ(AnswerText(), answer);
    ASSERT_TRUE(host_.WaitFinished(++connection, 5000));
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), before + 6);
    EXPECT_EQ(log[before + 3], Cp949("VAN->DLL] RECV_DATA OK[") + shown + "]");
    EXPECT_EQ(log[before + 5], Cp949("DLL->APP] 정상응답[") + shown + "]");
  }
}

// The reversal frame copies the request's card field: the host gets it, the log shows it masked.
TEST_F(LogMaskHost, ReversalLinesMaskTheCardFieldTheyCopy) {
  const std::string card = "4512345678901234=2512";
  const std::string request = Request("1100", "r2\x1c" + card +
                                                  "\x1c"
                                                  "r4\x1c"
                                                  "r5\x1c"
                                                  "r6\x1c"
                                                  "r7\x1c"
                                                  "r8\x1c"
                                                  "r9");
  const std::string answer = Answer("0000", "a2\x1c"
                                            "a3\x1c"
                                            "a4\x1c"
                                            "a5\x1c"
                                            "a6-long\x1c"
                                            "a7\x1c"
                                            "a8\x1c"
                                            "a9");
  host_.Push({Send(kEnq3), ReadFrame(), Send(answer), ReadBytes(2)});
  host_.Push({Send(kEnq3), ReadFrame(), Send("\x06")});
  ASSERT_EQ(Run(request), 0);
  EXPECT_EQ(AnswerText(), Cp949("신용 망취소 완료"));
  ASSERT_TRUE(host_.WaitFinished(2, 5000));
  EXPECT_NE(host_.Received(1).find("\x1c" + card + "\x1c"), std::string::npos);
  const std::string log = ReadFile(root_.TodaysLog());
  EXPECT_EQ(log.find("4512345678901234"), std::string::npos) << log;
  EXPECT_EQ(log.find("=2512"), std::string::npos);
  bool sent = false;
  for (const std::string& line : Log())
    if (line.rfind(Cp949("DLL->VAN] 망취소 SEND_DATA OK["), 0) == 0) {
      sent = true;
      EXPECT_NE(line.find("\x1c"
                          "45123456****1234=****\x1c"),
                std::string::npos)
          << line;
    }
  EXPECT_TRUE(sent);
}

// A card number across the place where a long line is cut is masked as far as it is written.
TEST_F(LogMaskHost, ACardNumberAcrossTheLinesCutIsMasked) {
  // The stamp takes 21 to 23 bytes, so 17 to 19 bytes of the number are written.
  const std::string text = std::string(4050, 'x') + "4512345678901234=25121010";
  WriteLog(text.c_str());
  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 1u);
  ASSERT_GT(log[0].size(), 4050u + 12);
  EXPECT_EQ(log[0].substr(4050),
            std::string("45123456****1234=********").substr(0, log[0].size() - 4050));
}

// Trace lines go through the same step.
TEST_F(LogMaskHost, TraceLinesMaskCardNumbers) {
  const std::string trace = root_.path() + "/trace.txt";
  ::setenv("QOV_TRACE", trace.c_str(), 1);
  DebugTrace("amount=[%s],ret=[%d]\n", "000010000", 15);
  // Track data runs to the next control byte, so the bracket after it is masked as well.
  DebugTrace("card=[%s]\n", "4512345678901234=2512");
  // A text cut to the trace buffer: the number across the cut is masked as far as it goes.
  DebugTrace("%s%s", std::string(4080, 'y').c_str(), "4512345678901234");
  ::unsetenv("QOV_TRACE");
  EXPECT_EQ(ReadFile(trace), "amount=[000010000],ret=[15]\ncard=[45123456****1234=*****\n" +
                                 std::string(4080, 'y') + "45123456****123");
}

}  // namespace
