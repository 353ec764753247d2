// The dialog's receive parser as byte tables: the bytes the pad sends, the request the parser
// waits on, and the events it must report, with the byte that gives each.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qovdll/pad/PadParser.h"
#include "tests/pad/PadTestSupport.h"
#include "tools/padsim/PadSim.h"

namespace {

using namespace qov::pad;
using qov::test::Hex;
using qov::test::ToHex;
using qov::tools::PadSim;

struct Seen {
  size_t at;  // index of the byte that gave it
  PadEvent outcome;
  int x = 0, y = 0;
  bool operator==(const Seen& o) const {
    return at == o.at && outcome == o.outcome && x == o.x && y == o.y;
  }
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{" << s.at << ", " << static_cast<int>(s.outcome) << ", " << s.x << ", " << s.y
            << "}";
}

std::vector<Seen> Feed(PadParser& p, const std::string& bytes) {
  std::vector<Seen> seen;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const PadEvent e = p.Feed(static_cast<unsigned char>(bytes[i]));
    const bool point = e == PadEvent::Point;
    if (e != PadEvent::None) seen.push_back({i, e, point ? p.PointX() : 0, point ? p.PointY() : 0});
  }
  return seen;
}

std::string Data(size_t n, char c = 'd') { return std::string(n, c); }

// The 0xB2 data: 16 leading bytes, the text length L as sent, then the text.
std::string SignData(int declared, const std::string& text) {
  return Data(16, '0') + static_cast<char>(declared >> 8) + static_cast<char>(declared & 0xFF) +
         text;
}
std::string SignFrame(size_t textLen) {
  return PadSim::Frame(0xB2, SignData(static_cast<int>(textLen), Data(textLen, 'S')));
}

// A frame with a LEN of its own choosing, whatever it carries.
std::string RawFrame(int len, unsigned char cmd, const std::string& rest) {
  return Hex("02") + static_cast<char>(len >> 8) + static_cast<char>(len & 0xFF) +
         static_cast<char>(cmd) + rest;
}

struct Case {
  std::string name;
  int request;
  std::string bytes;
  std::vector<Seen> expected;
};

void RunTable(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    PadParser p;
    p.Restart(c.request);
    EXPECT_EQ(Feed(p, c.bytes), c.expected) << c.name << ": " << ToHex(c.bytes.substr(0, 12));
  }
}

const std::string kAck = PadSim::Frame(0x06);
const std::string kPin = PadSim::Frame(0xB3, "041234");
const std::string kEnc = PadSim::Frame(0xB4, "01xx" + Data(16, 'e'));

TEST(PadParser, PadInit) {
  const size_t a = kAck.size();
  RunTable({
      {"ack", PAD_REQ_INIT, Hex("02 00 02 06 03 07"), {{5, PadEvent::PadReady}}},
      {"esc", PAD_REQ_INIT, Hex("02 00 02 1B 03 1A"), {{3, PadEvent::Cancel}}},
      {"nak is passed over",
       PAD_REQ_INIT,
       Hex("02 00 02 15 03 17") + kAck,
       {{6 + a - 1, PadEvent::PadReady}}},
      // Late point frames of an earlier signature: their values are no command bytes.
      {"late point 1B",
       PAD_REQ_INIT,
       Hex("02 B1 1B 20 03 89") + kAck,
       {{6 + a - 1, PadEvent::PadReady}}},
      {"late point 06",
       PAD_REQ_INIT,
       Hex("02 B1 06 20 03 94") + kAck,
       {{6 + a - 1, PadEvent::PadReady}}},
      {"only the first ack counts", PAD_REQ_INIT, kAck + kAck, {{a - 1, PadEvent::PadReady}}},
      {"ack with data", PAD_REQ_INIT, PadSim::Frame(0x06, "xyz"), {{8, PadEvent::PadReady}}},
      // A LEN too short for a command byte: the frame's bytes fall back to the STX hunt.
      {"len 1", PAD_REQ_INIT, Hex("02 00 01 06 03") + kAck, {{5 + a - 1, PadEvent::PadReady}}},
      {"noise first",
       PAD_REQ_INIT,
       Hex("FF 06 1B 03 00") + kAck,
       {{5 + a - 1, PadEvent::PadReady}}},
  });
}

TEST(PadParser, SignRequest) {
  std::vector<Case> cases = {
      {"point",
       PAD_REQ_SIGN,
       Hex("02 B1 10 20 03 00"),
       {{1, PadEvent::PointBegins}, {4, PadEvent::Point, 16, 32}}},
      {"point corner",
       PAD_REQ_SIGN,
       Hex("02 B1 80 40 03 00"),
       {{1, PadEvent::PointBegins}, {4, PadEvent::Point, 128, 64}}},
      {"point x 129", PAD_REQ_SIGN, Hex("02 B1 81 20 03 00"), {{1, PadEvent::PointBegins}}},
      {"point y 65", PAD_REQ_SIGN, Hex("02 B1 10 41 03 00"), {{1, PadEvent::PointBegins}}},
      // Values are read by their place: 3 is a coordinate, not an ETX.
      {"point x 3",
       PAD_REQ_SIGN,
       Hex("02 B1 03 20 03 00"),
       {{1, PadEvent::PointBegins}, {4, PadEvent::Point, 3, 32}}},
      // A check byte of 0x02 is the frame's last byte, not the next frame's STX.
      {"check byte 02",
       PAD_REQ_SIGN,
       Hex("02 B1 80 30 03 02") + Hex("02 B1 05 06 03 00"),
       {{1, PadEvent::PointBegins},
        {4, PadEvent::Point, 128, 48},
        {7, PadEvent::PointBegins},
        {10, PadEvent::Point, 5, 6}}},
      {"clear, then the next point",
       PAD_REQ_SIGN,
       Hex("02 B1 EE EE 03 33") + Hex("02 B1 10 10 03 00"),
       {{1, PadEvent::PointBegins},
        {4, PadEvent::SignCleared},
        {7, PadEvent::PointBegins},
        {10, PadEvent::Point, 16, 16}}},
      {"ack then stop",
       PAD_REQ_SIGN,
       kAck + PadSim::Frame(0xBC),
       {{kAck.size() + 3, PadEvent::Cancel}}},
      {"stop with data", PAD_REQ_SIGN, PadSim::Frame(0xBC, "zz"), {{3, PadEvent::Cancel}}},
      {"foreign frame holding B1 and BC",
       PAD_REQ_SIGN,
       PadSim::Frame(0x15, Hex("02 B1 BC 02 00 BC")) + kAck,
       {}},
  };
  // The pad's signature data, sent on its own: LEN = L + 20. These L put 0xBC, 0xB1 or 0xB2 in
  // the LEN bytes, which are no command bytes.
  for (size_t l : {168, 424, 680, 936, 1192, 1448, 1704, 1960, 157, 158, 300}) {
    const std::string frame = SignFrame(l);
    cases.push_back({"signature L " + std::to_string(l),
                     PAD_REQ_SIGN,
                     kAck + frame,
                     {{kAck.size() + 3, PadEvent::SignDataBegins},
                      {kAck.size() + frame.size() - 1, PadEvent::SignDataComplete}}});
  }
  RunTable(cases);
}

TEST(PadParser, SignDataRequest) {
  const std::string sign = SignFrame(4);
  std::vector<Case> cases = {
      {"asked for", PAD_REQ_SIGNDATA, sign, {{sign.size() - 1, PadEvent::SignDataComplete}}},
      {"points before it",
       PAD_REQ_SIGNDATA,
       Hex("02 B1 B2 02 03 00") + sign,
       {{6 + sign.size() - 1, PadEvent::SignDataComplete}}},
      {"stop is not a cancel here", PAD_REQ_SIGNDATA, PadSim::Frame(0xBC), {}},
      {"len 2048 completes",
       PAD_REQ_SIGNDATA,
       RawFrame(2048, 0xB2, Data(2048)),
       {{4 + 2047, PadEvent::SignDataComplete}}},
      // Too long for the buffer: passed over whole, and the next frame is read.
      {"len 2049 is passed over",
       PAD_REQ_SIGNDATA,
       RawFrame(2049, 0xB2, Data(2049)) + sign,
       {{4 + 2049 + sign.size() - 1, PadEvent::SignDataComplete}}},
  };
  for (size_t l : {157, 158, 168, 1960}) {
    const std::string frame = SignFrame(l);
    cases.push_back({"L " + std::to_string(l),
                     PAD_REQ_SIGNDATA,
                     frame,
                     {{frame.size() - 1, PadEvent::SignDataComplete}}});
  }
  RunTable(cases);
}

TEST(PadParser, PinRequests) {
  RunTable({
      {"pin", PAD_REQ_PIN, kAck + kPin, {{kAck.size() + kPin.size() - 1, PadEvent::PinComplete}}},
      {"pin eot", PAD_REQ_PIN, Hex("02 00 02 04 03 05"), {{3, PadEvent::Cancel}}},
      {"pin stop", PAD_REQ_PIN, PadSim::Frame(0xBC), {{3, PadEvent::Cancel}}},
      {"pin passes over the pin-enc answer", PAD_REQ_PIN, kEnc, {}},
      // A foreign frame whose data looks like a PIN answer is passed over by its LEN.
      {"foreign frame holding a pin answer",
       PAD_REQ_PIN,
       PadSim::Frame(0x15, kPin) + kPin,
       {{kPin.size() + 6 + kPin.size() - 1, PadEvent::PinComplete}}},
      {"pin enc", PAD_REQ_PINENC, kEnc, {{kEnc.size() - 1, PadEvent::PinEncComplete}}},
      {"pin enc eot", PAD_REQ_PINENC, Hex("02 00 02 04 03"), {{3, PadEvent::Cancel}}},
      {"pin enc stop",
       PAD_REQ_PINENC,
       kAck + PadSim::Frame(0xBC),
       {{kAck.size() + 3, PadEvent::Cancel}}},
      {"pin enc passes over the pin answer", PAD_REQ_PINENC, kPin, {}},
      {"nothing sent yet", PAD_REQ_NONE, kAck + kPin + PadSim::Frame(0xBC), {}},
  });
}

TEST(PadParser, AnAnswerStandsUntilTheNextRequest) {
  PadParser p;
  p.Restart(PAD_REQ_PIN);
  EXPECT_EQ(Feed(p, kPin + PadSim::Frame(0xB3, "0299")).size(), 1u);
  char pin[42] = {};
  EXPECT_EQ(p.CopyPin(pin, sizeof pin), 4);
  EXPECT_STREQ(pin, "1234");
  // A half-received answer is dropped by the next request.
  std::string half = PadSim::Frame(0xB3, "0412");
  p.Restart(PAD_REQ_PIN);
  Feed(p, half.substr(0, 6));
  EXPECT_EQ(p.Phase(), FRAME_BODY);
  p.Restart(PAD_REQ_INIT);
  EXPECT_EQ(p.Phase(), FRAME_WAIT_STX);
  EXPECT_EQ(p.Request(), PAD_REQ_INIT);
  EXPECT_EQ(Feed(p, kAck).back().outcome, PadEvent::PadReady);
}

TEST(PadParser, AnswerReadersStayInsideTheFrame) {
  struct PinCase {
    std::string data;
    int want;
    std::string pin;
  } pins[] = {
      {"041234", 4, "1234"},
      {"00", 0, ""},
      {"05"
       "1234",
       0, ""},                        // claims one character more than the frame carries
      {"45" + Data(45, '7'), 0, ""},  // more than the dialog's 41 characters
      {"41" + Data(41, '7'), 41, Data(41, '7')},
      {"0", 0, ""},
  };
  for (const auto& c : pins) {
    PadParser p;
    p.Restart(PAD_REQ_PIN);
    ASSERT_EQ(Feed(p, PadSim::Frame(0xB3, c.data)).size(), 1u) << c.data;
    char out[64];
    std::memset(out, 'z', sizeof out);
    out[63] = 0;
    EXPECT_EQ(p.CopyPin(out, 42), c.want) << c.data;
    if (c.want > 0) {
      EXPECT_EQ(std::string(out), c.pin);
    } else {
      EXPECT_EQ(out[0], 'z');
    }
  }

  struct EncCase {
    std::string data;
    int want;
  } encs[] = {
      {"01xx" + Data(16, 'e'), 1}, {"00xx" + Data(16, 'e'), 0}, {"01xx" + Data(15, 'e'), 0}};
  for (const auto& c : encs) {
    PadParser p;
    p.Restart(PAD_REQ_PINENC);
    ASSERT_EQ(Feed(p, PadSim::Frame(0xB4, c.data)).size(), 1u);
    unsigned char block[16] = {};
    EXPECT_EQ(p.CopyPinEncBlock(block), c.want) << c.data.size();
    if (c.want) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 16), Data(16, 'e'));
    }
  }
}

// The text length L is the pad's own 16-bit field: a text is taken only when the frame carries
// all of it, and no part of one that claims more.
TEST(PadParser, SignatureTextMustLieInsideItsFrame) {
  struct SignCase {
    std::string data;
    int declared, copied;
  } signs[] = {
      {SignData(4, "QUJD"), 4, 4},
      {SignData(300, Data(300, 'A')), 300, 300},
      {SignData(0, ""), 0, 0},
      {SignData(4, "QUJDxx"), 4, 4},  // carries more than it declares
      {SignData(0xFFFF, Data(100, 'A')), 0xFFFF, -1},
      {SignData(10000, Data(40, 'A')), 10000, -1},
      {SignData(41, Data(40, 'A')), 41, -1},  // one byte more than it carries
      {SignData(2030, Data(2028, 'A')), 2030, -1},
      {Data(10), 0, -1},  // too short to hold L at all
  };
  for (const auto& c : signs) {
    PadParser p;
    p.Restart(PAD_REQ_SIGNDATA);
    ASSERT_EQ(Feed(p, PadSim::Frame(0xB2, c.data)).size(), 1u) << c.declared;
    char text[2048];
    std::memset(text, 'z', sizeof text);
    int declared = -1;
    EXPECT_EQ(p.CopySignText(text, sizeof text, &declared), c.copied) << c.declared;
    EXPECT_EQ(declared, c.declared);
    EXPECT_EQ(std::strlen(text), static_cast<size_t>(c.copied < 0 ? 0 : c.copied));
    if (c.copied > 0) {
      EXPECT_EQ(std::string(text), c.data.substr(18, static_cast<size_t>(c.copied)));
    }
  }
  // The largest text the buffer holds: LEN 2048 carries 2028 bytes of text.
  PadParser p;
  p.Restart(PAD_REQ_SIGNDATA);
  ASSERT_EQ(Feed(p, PadSim::Frame(0xB2, SignData(2028, Data(2028, 'A')))).size(), 1u);
  char text[2048];
  EXPECT_EQ(p.CopySignText(text, sizeof text, nullptr), 2028);
  EXPECT_EQ(p.CopySignText(text, 2028, nullptr), -1);  // no room for its terminating zero
}

}  // namespace
