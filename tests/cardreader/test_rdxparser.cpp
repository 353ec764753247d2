// The card reader's reply parser on byte tables: what the reader sends for each kind of
// request, and the events the parser gives, byte by byte. No port is involved.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qovdll/devices/RdxLink.h"
#include "tools/devicesim/CardReaderSim.h"

namespace {

using qov::tools::CardReaderSim;
using rdx::RdxEvent;
using rdx::RdxReplyParser;

// One-byte control strings that the rows put before, inside or after replies.
const std::string kAck("\x06", 1), kStx("\x02", 1), kNak("\x15", 1);

// Records of 51 bytes whose bytes run through every value, control bytes included.
std::string Records(int n) {
  // Byte i is (i * 7 + n) & 0xFF. Because 7 is odd, any 256 consecutive indices give all 256
  // values. For n = 2 the 102 bytes start 2, 9, 16.
  std::string s;
  for (int i = 0; i < n * 51; ++i) s += static_cast<char>((i * 7 + n) & 0xFF);
  return s;
}
// Membership or cash-receipt data: 11 leading bytes, byte 11, the count, the records.
std::string MemberData(int n) {
  // The explicit length 12 keeps the NUL inside the literal. The count goes in as one char, so
  // MemberData(20) is 13 + 1020 = 1033 bytes.
  return std::string("MEMBER12\0ZW#", 12) + static_cast<char>(n) + Records(n);
}
// Card data of 51 bytes with NAK, STX and ACK among them.
std::string CardData() {
  // The literals are split so that a hex escape does not take in the digits after it. The three
  // pieces are 14 + 17 + 20 = 51 bytes.
  return std::string("AB\x15"
                     "4567\x02"
                     "9K#Y2",
                     14) +
         std::string("4111\x06\x15\x02"
                     "2223333444",
                     17) +
         std::string(20, '\x15');
}

enum class Request { Logon, CardNo, MemberNo, CashReceipt, CardMember, LogonResponse };

// One fed byte sequence and what the parser is expected to give back for it.
struct Row {
  const char* name;
  Request request;
  std::string bytes;
  std::vector<std::pair<size_t, RdxEvent>> events;  // the byte index at which each event comes
  std::string collected;                            // the collection at the end
};

// The index of a reply's last counted byte when it starts at `at`: the byte before its check byte.
size_t EndOf(const std::string& reply, size_t at = 0) { return at + reply.size() - 2; }

std::vector<Row> Rows() {
  const std::string logon = CardReaderSim::Reply("READY", 0xAA);
  const std::string card = CardReaderSim::Reply(CardData());
  const std::string two = CardReaderSim::Reply(MemberData(2));
  const std::string six = CardReaderSim::Reply(MemberData(6));
  const std::string ten = CardReaderSim::Reply(MemberData(10));
  const std::string twenty = CardReaderSim::Reply(MemberData(20));
  const std::string cardMember =
      CardReaderSim::Reply(CardData() + '#' + static_cast<char>(21) + Records(3));
  // LEN 0x0102, 0x0106 and 0x0115: a low byte of STX, ACK and NAK.
  const std::string len02 = CardReaderSim::Reply(std::string(0x102 - 4, 'x'));
  // Reply adds 4 to the data length to get LEN. So 0x106 - 4 = 258 data bytes give LEN 262 =
  // 0x0106, whose low byte is ACK.
  const std::string len06 = CardReaderSim::Reply(std::string(0x106 - 4, 'x'));
  const std::string len15 = CardReaderSim::Reply(std::string(0x115 - 4, 'x'));
  // Frame uses the payload length as LEN, so "00" gives LEN 2, and the empty payload below gives
  // LEN 0.
  const std::string shortAnswer = CardReaderSim::Frame(0xAC, "00");  // LEN 2
  const std::string empty = CardReaderSim::Frame(0x0A, "");
  // Tries final data characters from '0' upward until the reply's last byte, its check byte, is
  // 0x15.
  std::string nakCheck;
  for (char last = '0'; nakCheck.empty() || nakCheck.back() != '\x15'; ++last)
    nakCheck = CardReaderSim::Reply(std::string("CHECK") + last);
  // 4088 data bytes give LEN 4092, so the reply would need 4097 collected bytes. The collection
  // stops at 4096.
  const std::string tooLong = CardReaderSim::Reply(std::string(4088, 'y'));
  // The collection holds the LEN + 5 counted bytes and never the check byte, so the expected
  // collection is the reply minus its last byte.
  auto head = [](const std::string& r) { return r.substr(0, r.size() - 1); };

  // Event indices count from the start of the fed bytes. For example, the empty frame is 6 bytes:
  // index 4 completes it, 5 is its check byte, and the NAK at 6 refuses. EndOf(card, 3) shifts the
  // end past the three leading control bytes.
  return {
      {"logon reply", Request::Logon, logon, {{EndOf(logon), RdxEvent::Reply}}, head(logon)},
      {"card number with NAK, STX and ACK in its data",
       Request::CardNo,
       card,
       {{EndOf(card), RdxEvent::Reply}},
       head(card)},
      {"membership, 2 records", Request::MemberNo, two, {{EndOf(two), RdxEvent::Reply}}, head(two)},
      {"membership, 6 records", Request::MemberNo, six, {{EndOf(six), RdxEvent::Reply}}, head(six)},
      {"membership, 10 records: LEN high byte 0x02",
       Request::MemberNo,
       ten,
       {{EndOf(ten), RdxEvent::Reply}},
       head(ten)},
      {"cash receipt, 20 records",
       Request::CashReceipt,
       twenty,
       {{EndOf(twenty), RdxEvent::Reply}},
       head(twenty)},
      {"card and membership, count 21",
       Request::CardMember,
       cardMember,
       {{EndOf(cardMember), RdxEvent::Reply}},
       head(cardMember)},
      {"LEN low byte 0x02", Request::Logon, len02, {{EndOf(len02), RdxEvent::Reply}}, head(len02)},
      {"LEN low byte 0x06", Request::Logon, len06, {{EndOf(len06), RdxEvent::Reply}}, head(len06)},
      {"LEN low byte 0x15", Request::Logon, len15, {{EndOf(len15), RdxEvent::Reply}}, head(len15)},
      {"logon response answered with LEN 2",
       Request::LogonResponse,
       shortAnswer,
       {{EndOf(shortAnswer), RdxEvent::Reply}},
       head(shortAnswer)},
      {"ACK and STX before a reply are dropped",
       Request::CardNo,
       kAck + kStx + kAck + card,
       {{EndOf(card, 3), RdxEvent::Reply}},
       head(card)},
      {"NAK before a reply refuses",
       Request::CardNo,
       kNak + card,
       {{0, RdxEvent::Refusal}, {EndOf(card, 1), RdxEvent::Reply}},
       head(card)},
      {"NAK after the check byte refuses",
       Request::MemberNo,
       two + kNak,
       {{EndOf(two), RdxEvent::Reply}, {two.size(), RdxEvent::Refusal}},
       head(two)},
      {"a check byte of NAK value is no refusal",
       Request::Logon,
       nakCheck + kAck + kStx,
       {{EndOf(nakCheck), RdxEvent::Reply}},
       head(nakCheck)},
      {"a second reply after a complete one is not taken",
       Request::CardNo,
       card + logon,
       {{EndOf(card), RdxEvent::Reply}},
       head(card)},
      {"LEN 0 completes after five bytes; a NAK after it refuses",
       Request::CashReceipt,
       empty + kNak,
       {{4, RdxEvent::Reply}, {6, RdxEvent::Refusal}},
       head(empty)},
      {"a reply longer than the collection never completes",
       Request::Logon,
       tooLong + kNak,
       {},
       tooLong.substr(0, 4096)},
      {"a reply cut short",
       Request::CardMember,
       cardMember.substr(0, 100),
       {},
       cardMember.substr(0, 100)},
  };
}

// Each row gets a fresh parser, so no state carries over between rows.
TEST(RdxReplyParser, ByteTables) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    RdxReplyParser p;
    std::vector<std::pair<size_t, RdxEvent>> events;
    // The bytes are fed one at a time, and the index of every event other than None is kept. This
    // checks both which events come and exactly where they come.
    for (size_t i = 0; i < row.bytes.size(); ++i) {
      RdxEvent e = p.Feed(static_cast<unsigned char>(row.bytes[i]));
      if (e != RdxEvent::None) events.emplace_back(i, e);
    }
    EXPECT_EQ(events, row.events);
    // Even rows with no event must leave exactly the expected bytes collected, as with the
    // cut-short reply.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.Collected()),
                          static_cast<size_t>(p.CollectedCount())),
              row.collected);
  }
}

TEST(RdxReplyParser, LenIsReadByPositionAndResetStartsOver) {
  RdxReplyParser p;
  EXPECT_EQ(p.Len(), -1);
  // Bytes 2 and 3 are taken as the big-endian LEN whatever their values, so the NAK at byte 3
  // gives 0x0215 rather than a refusal.
  for (unsigned char b : {0x6B, 0x00, 0x02, 0x15}) p.Feed(b);
  EXPECT_EQ(p.Len(), 0x0215);
  // After Reset the next byte is a first byte again. There a NAK is a refusal, unlike the same
  // byte value a moment before.
  p.Reset();
  EXPECT_EQ(p.CollectedCount(), 0);
  EXPECT_EQ(p.Feed(0x15), RdxEvent::Refusal);
}

}  // namespace
