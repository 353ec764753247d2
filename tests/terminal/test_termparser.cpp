// The terminal's byte parser on byte tables: what the terminal sends in each phase of an
// exchange, and the states the parser gives, byte by byte. No port is involved.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qovdll/devices/TermLink.h"
#include "tools/devicesim/TerminalSim.h"

namespace {

using Sim = qov::tools::TerminalSim;

// The first three are the ASCII ACK, NAK and EOT controls; the other two are the single bytes that
// the rows below expect to give Ended and LinkFailed.
const std::string kAck("\x06", 1), kNak("\x15", 1), kEot("\x04", 1), kEnded("\xbc", 1),
    kFailed("\xa1", 1);

enum class Request { Approval, Cancel, Totals };

struct Row {
  const char* name;
  Request request;
  std::string bytes;
  std::vector<std::pair<size_t, TermEvent>> states;  // the byte index at which each state comes
  std::string frame;                                 // the good frame with its check byte, if any
};

std::vector<Row> Rows() {
  const std::string d1 = Sim::Frame("D1\x1c"
                                    "1234567890123456\x1c"
                                    "0000\x1c"
                                    "APPROVED");
  const std::string d2 = Sim::Frame("D2\x1c"
                                    "\xa1\xbc\x15\x06\x04"
                                    "\x1c"
                                    "OK");  // single bytes inside
  const std::string d7 = Sim::Frame("D7\x1c"
                                    "TOTALS");
  // Flipping the low bit of the last byte, the check byte that follows ETX in a frame from
  // Sim::Frame, spoils the check without changing the length, so the row expects the frame to stay
  // open through the EOT and ACK after it.
  std::string wrong = d1;
  wrong.back() = static_cast<char>(wrong.back() ^ 1);
  // A frame with an early ETX whose following byte is no check byte: the later ETX decides.
  const std::string inner = "\x02"
                            "D1\x1c"
                            "A\x03"
                            "Z"
                            "B\x03";
  // x is the XOR of every byte after STX through the second ETX, and the frame's last byte is x
  // with its 0x20 bit set; the row expects GoodFrame at exactly that byte.
  unsigned char x = 0;
  for (size_t i = 1; i < inner.size(); ++i) x ^= static_cast<unsigned char>(inner[i]);
  const std::string twoEtx = inner + static_cast<char>(x | 0x20);
  // With the two-byte type, 4091 filler bytes give the largest frame the rows expect to complete,
  // and 4092 give one byte more, which the last row expects never to reach GoodFrame, even through
  // the EOT.
  const std::string tooLong = Sim::Frame("D8" + std::string(4092, 'x'));
  const std::string longest = Sim::Frame("D8" + std::string(4091, 'x'));
  // The first row puts one ACK before d1, so d1's last byte sits at index a there; in the "one
  // response frame" row d1 comes first and ends at a - 1.
  const size_t a = d1.size();
  // In the "after a good frame" row the ACK, NAK and ended byte between the frame and EOT give no
  // state, yet a NAK after EOT is reported again.
  return {
      {"ACK, frame, EOT",
       Request::Approval,
       kAck + d1 + kEot,
       {{0, TermEvent::Ack},
        {1, TermEvent::Frame},
        {a, TermEvent::GoodFrame},
        {a + 1, TermEvent::Eot}},
       d1},
      {"NAK", Request::Approval, kNak, {{0, TermEvent::Nak}}, ""},
      {"terminal ended", Request::Cancel, kEnded, {{0, TermEvent::Ended}}, ""},
      {"approval link failed", Request::Approval, kFailed, {{0, TermEvent::LinkFailed}}, ""},
      {"noise outside a frame is ignored",
       Request::Totals,
       std::string("\x01\x03\x04\xff"
                   "abc",
                   7) +
           kAck,
       {{7, TermEvent::Ack}},
       ""},
      {"single bytes inside a frame are frame bytes",
       Request::Cancel,
       d2 + kEot,
       {{0, TermEvent::Frame}, {d2.size() - 1, TermEvent::GoodFrame}, {d2.size(), TermEvent::Eot}},
       d2},
      {"a wrong check byte leaves the frame open",
       Request::Approval,
       wrong + kEot + kAck,
       {{0, TermEvent::Frame}},
       ""},
      {"a later ETX is tried again",
       Request::Totals,
       twoEtx + kEot,
       {{0, TermEvent::Frame},
        {twoEtx.size() - 1, TermEvent::GoodFrame},
        {twoEtx.size(), TermEvent::Eot}},
       twoEtx},
      {"after a good frame only EOT counts",
       Request::Totals,
       d7 + kAck + kNak + kEnded + kEot + kNak,
       {{0, TermEvent::Frame},
        {d7.size() - 1, TermEvent::GoodFrame},
        {d7.size() + 3, TermEvent::Eot},
        {d7.size() + 4, TermEvent::Nak}},
       d7},
      {"one response frame per opening",
       Request::Approval,
       d1 + kEot + d7,
       {{0, TermEvent::Frame},
        {a - 1, TermEvent::GoodFrame},
        {a, TermEvent::Eot},
        {a + 1, TermEvent::Frame}},
       d1},
      {"the longest frame fits",
       Request::Totals,
       longest,
       {{0, TermEvent::Frame}, {longest.size() - 1, TermEvent::GoodFrame}},
       longest},
      {"one byte more never matches", Request::Totals, tooLong + kEot, {{0, TermEvent::Frame}}, ""},
  };
}

// Each row gets a fresh parser, and every state other than None is paired with the index of the
// byte that gave it. Afterwards Frame() must hold the last good frame, or nothing when none
// completed: in the "one response frame" row, the d7 opened after EOT leaves d1 in place.
TEST(TermFrameParser, ByteTables) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    TermFrameParser p;
    std::vector<std::pair<size_t, TermEvent>> states;
    for (size_t i = 0; i < row.bytes.size(); ++i) {
      const TermEvent s = p.Feed(static_cast<unsigned char>(row.bytes[i]));
      if (s != TermEvent::None) states.emplace_back(i, s);
    }
    EXPECT_EQ(states, row.states);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(p.Frame()), static_cast<size_t>(p.FrameLen())),
        row.frame);
  }
}

}  // namespace
