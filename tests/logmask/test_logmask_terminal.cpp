// The payment terminal's log lines through K7700_AuthReq against the simulated terminal: card
// numbers in any field are masked, other digits stay, and the frames on the wire and in the
// caller's response keep every digit.
#include <string>
#include <vector>

#include "platform/waits_testing.h"
#include "qovdll/devices/TermExports.h"
#include "tests/logmask/FieldRows.h"
#include "tests/terminal/TermFixture.h"

using namespace qov::test;

namespace {

// One K7700_AuthReq call: the request sent, the frame the simulated terminal answers with, and
// what each of the two log lines must hold. An empty requestLog means the request line ends at its
// bracket, as it does for every D7 request below.
struct TermRow {
  const char* name;
  std::string request, response;
  std::string requestLog;   // after "K7700 Req[": the masked frame and, when logged, its check byte
  std::string responseLog;  // after "K7700 Res["
};

class LogMaskTerminal : public TermTest {};

TEST_F(LogMaskTerminal, EveryFieldIsMaskedWhereItHoldsACardNumber) {
  // Shared by the first two rows; both expect nothing logged after "K7700 Req[".
  const std::string d7Request = Req("D7\x1c"
                                    "20261215");
  // The eight track bytes after '=' become eight stars, and the amount after the card field stays.
  const std::string d3Request = Req("D3\x1c"
                                    "4512345678901234=25121010\x1c"
                                    "000010000");
  // The card field fails Luhn, but its last 14 digits pass, so FieldRows expects it masked as
  // "12345678****3456".
  const std::string d1Request = Req("D1\x1c"
                                    "1234567890123456\x1c"
                                    "000010000\x1c"
                                    "20261216");
  // In the D1 and D3 responses the field right after the code is starred whole ("0000" becomes
  // "****"), but in the last row that field holds the card number, and the "0000" after it is
  // kept.
  const std::vector<TermRow> rows = {
      {"a card field after the one the code names", d7Request,
       Sim::Frame("D1\x1c"
                  "0000\x1c"
                  "4512345678901234=2512\x1c"
                  "APPROVED"),
       "",
       "\x02"
       "D1\x1c"
       "****\x1c"
       "45123456****1234=****\x1c"
       "APPROVED\x03"},
      {"a D7 response, logged whole until now", d7Request,
       Sim::Frame("D7\x1c"
                  "20261215\x1c"
                  "4111111111111111\x1c"
                  "000120000"),
       "",
       "\x02"
       "D7\x1c"
       "20261215\x1c"
       "41111111****1111\x1c"
       "000120000\x03"},
      {"a D3 card field with eight trailing bytes", d3Request,
       Sim::Frame("D3\x1c"
                  "0000\x1c"
                  "OK"),
       "\x02"
       "D3\x1c"
       "45123456****1234=********\x1c"
       "000010000\x03" +
           std::string(1, static_cast<char>(Sim::CheckByte(d3Request))),
       "\x02"
       "D3\x1c"
       "****\x1c"
       "OK\x03"},
      {"amounts, dates and approval numbers that fail the Luhn check", d1Request,
       Sim::Frame("D1\x1c"
                  "1234567890123456\x1c"
                  "0000\x1c"
                  "2026121500000001\x1c"
                  "20261216102030\x1c"
                  "APPROVED 12345678"),
       "\x02"
       "D1\x1c"
       "12345678****3456\x1c"
       "000010000\x1c"
       "20261216\x03" +
           std::string(1, static_cast<char>(Sim::CheckByte(d1Request))),
       "\x02"
       "D1\x1c"
       "12345678****3456\x1c"
       "0000\x1c"
       "2026121500000001\x1c"
       "20261216102030\x1c"
       "APPROVED 12345678\x03"},
  };
  for (const TermRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The simulator's bytes and the log build up across rows, so each row checks only what it
    // added.
    const size_t wireBefore = sim_.ReceivedBytes().size();
    const size_t logBefore = Log().size();
    GoodTerminal(sim_, row.response);
    ASSERT_EQ(Call(row.request, K7700_AuthReq), 0);
    // The caller's response keeps the frame's clear digits; masking touches only the log.
    EXPECT_EQ(Response(), ResponseWith(Unchecked(row.response) + '\0'));
    ASSERT_TRUE(sim_.WaitDone(5000));
    // The wire carries the request with its check byte, followed by the ACK, and no digit is
    // starred.
    EXPECT_EQ(sim_.ReceivedBytes().substr(wireBefore), WithCheck(row.request) + kAck);
    const std::vector<std::string> log = Log();
    // Each call writes exactly two lines, the request and then the response.
    ASSERT_EQ(log.size(), logBefore + 2);
    EXPECT_EQ(log[logBefore], "K7700 Req[" + row.requestLog);
    EXPECT_EQ(log[logBefore + 1], "K7700 Res[" + row.responseLog);
  }
  // The whole day's file is searched as well, so a clear fragment on any line fails the test.
  const std::string all = ReadFile(root_.TodaysLog());
  for (const char* card : {"4512345678901234", "4111111111111111", "=2512"})
    EXPECT_EQ(all.find(card), std::string::npos) << card;
}

// Every command code's request and answer, each carrying the table's field after a card field
// with track data: the terminal's field mask and the log's own step together leave no card
// number and no track data, and change no digit that belongs to none.
TEST_F(LogMaskTerminal, EveryCommandCodeMasksTheTableInItsRequestAndAnswer) {
  // The nested loop below makes 10 × 27 = 270 calls.
  qov::platform::testing::ScopedWaitScale fast(20);
  // The ten track bytes after '=' become the ten stars of cardLogged.
  const std::string card = "4512345678901234=2512101999";
  const std::string cardLogged = "45123456****1234=**********";
  struct Code {
    const char* name;
    std::string head;   // the body up to the card field
    bool requestShown;  // the request's frame is logged
    bool answerShown;   // the answer's frame is logged
  };
  // D7 logs only its answer, and an unknown code logs neither frame. The D6 heads carry a sub-code
  // and two more fields before the card.
  const std::vector<Code> codes = {
      {"D1", "D1\x1c", true, true},
      {"D2", "D2\x1c", true, true},
      {"D3", "D3\x1c", true, true},
      {"D4", "D4\x1c", true, true},
      {"D5", "D5\x1c", true, true},
      {"D6 1100",
       "D6\x1c"
       "1100\x1c"
       "a\x1c"
       "b\x1c",
       true, true},
      {"D6 7102",
       "D6\x1c"
       "7102\x1c"
       "a\x1c"
       "b\x1c",
       true, true},
      {"D6 with a code the field mask leaves alone",
       "D6\x1c"
       "9999\x1c"
       "a\x1c"
       "b\x1c",
       true, true},
      {"D7", "D7\x1c", false, true},
      {"unknown code", "X1\x1c", false, false},
  };
  for (const Code& code : codes) {
    for (const FieldRow& row : FieldRows()) {
      SCOPED_TRACE(std::string(code.name) + ": " + row.name);
      // The table's field sits between the card field and an amount, so masking on either side of
      // it is tried together.
      const std::string tail = "\x1c" + Cp949(row.field) +
                               "\x1c"
                               "000010000";
      // The request and the response share one body, so a single expected text serves both log
      // lines.
      const std::string request = Req(code.head + card + tail);
      const std::string response = Sim::Frame(code.head + card + tail);
      // Only the table's field varies; the card and the amount are masked or kept the same way in
      // every row.
      const std::string shown = code.head + cardLogged + "\x1c" + Cp949(row.logged) +
                                "\x1c"
                                "000010000\x03";
      const size_t logBefore = Log().size();
      GoodTerminal(sim_, response);
      ASSERT_EQ(Call(request, K7700_AuthReq), 0);
      EXPECT_EQ(Response(), ResponseWith(Unchecked(response) + '\0'));
      ASSERT_TRUE(sim_.WaitDone(5000));
      const std::vector<std::string> log = Log();
      ASSERT_EQ(log.size(), logBefore + 2);
      // A logged request ends with its check byte after the ETX, while the response line below has
      // none.
      EXPECT_EQ(log[logBefore],
                "K7700 Req[" + (code.requestShown
                                    ? "\x02" + shown +
                                          std::string(1, static_cast<char>(Sim::CheckByte(request)))
                                    : std::string()));
      EXPECT_EQ(log[logBefore + 1], "K7700 Res[" + (code.answerShown ? "\x02" + shown : ""));
    }
  }
  const std::string all = ReadFile(root_.TodaysLog());
  // Five clear digit runs, the loop's card and its track data plus three card numbers from the
  // table, must not appear anywhere in the day's log.
  for (const char* clear : {"4512345678901234", "=2512101999", "4539148803436467",
                            "6212345678901234569", "378282246310005"})
    EXPECT_EQ(all.find(clear), std::string::npos) << clear;
}

}  // namespace
