// The dialog's receive parser: what it recognises for each request, how it finds its way back
// into the stream, and its limits.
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
using qov::tools::PadSim;

struct Seen {
  size_t at;  // index of the byte that gave it
  PadOutcome outcome;
  int x, y;
  bool operator==(const Seen& o) const { return at == o.at && outcome == o.outcome && x == o.x && y == o.y; }
};

std::vector<Seen> Feed(CPadReceiveParser& p, const std::string& bytes) {
  std::vector<Seen> seen;
  for (size_t i = 0; i < bytes.size(); ++i) {
    PadEvent e = p.Feed(static_cast<unsigned char>(bytes[i]));
    if (e.outcome != PadOutcome::None) seen.push_back({i, e.outcome, e.x, e.y});
  }
  return seen;
}

std::string Data(size_t n, char c = 'd') { return std::string(n, c); }

struct Case {
  const char* name;
  int request;
  std::string bytes;
  std::vector<Seen> expected;
};

TEST(PadParser, RecognisesEachAnswerOfItsRequest) {
  const std::string pin = PadSim::Frame(0xB3, "041234");
  const std::string sign = PadSim::Frame(0xB2, Data(16) + Hex("00 04") + "QUJD");
  const std::string enc = PadSim::Frame(0xB4, "01xx" + Data(16, 'e'));
  const std::string ack = PadSim::Frame(0x06);
  const Case cases[] = {
      {"init ack", PAD_REQ_INIT, Hex("02 00 02 06 03 07"), {{5, PadOutcome::PadReady, 0, 0}}},
      {"init esc", PAD_REQ_INIT, Hex("02 00 02 1B 03 1A"), {{3, PadOutcome::Cancel, 0, 0}}},
      {"init ignores nak", PAD_REQ_INIT, Hex("02 00 02 15 03 17"), {}},
      {"point", PAD_REQ_SIGN, Hex("02 B1 10 20 03 00"), {{1, PadOutcome::PointBegins, 0, 0}, {4, PadOutcome::Point, 16, 32}}},
      {"point corner", PAD_REQ_SIGN, Hex("02 B1 80 40 03 00"), {{1, PadOutcome::PointBegins, 0, 0}, {4, PadOutcome::Point, 128, 64}}},
      {"point x 129", PAD_REQ_SIGN, Hex("02 B1 81 20 03 00"), {{1, PadOutcome::PointBegins, 0, 0}}},
      {"point y 65", PAD_REQ_SIGN, Hex("02 B1 10 41 03 00"), {{1, PadOutcome::PointBegins, 0, 0}}},
      // A value 3 is taken as the ETX: the unit ends early and nothing is drawn.
      {"point x 3", PAD_REQ_SIGN, Hex("02 B1 03 20 03 00") + Hex("02 B1 01 02 03 00"),
       {{1, PadOutcome::PointBegins, 0, 0}, {7, PadOutcome::PointBegins, 0, 0}, {10, PadOutcome::Point, 1, 2}}},
      {"sign ack then stop", PAD_REQ_SIGN, ack + PadSim::Frame(0xBC), {{9, PadOutcome::Cancel, 0, 0}}},
      {"sign data on its own", PAD_REQ_SIGN, ack + sign,
       {{9, PadOutcome::SignDataBegins, 0, 0}, {sign.size() + 5, PadOutcome::SignDataComplete, 0, 0}}},
      {"sign data asked for", PAD_REQ_SIGNDATA, sign, {{sign.size() - 1, PadOutcome::SignDataComplete, 0, 0}}},
      {"pin", PAD_REQ_PIN, ack + pin, {{ack.size() + pin.size() - 1, PadOutcome::PinComplete, 0, 0}}},
      {"pin eot", PAD_REQ_PIN, Hex("02 00 02 04 03 05"), {{4, PadOutcome::Cancel, 0, 0}}},
      {"pin stop", PAD_REQ_PIN, PadSim::Frame(0xBC), {{4, PadOutcome::Cancel, 0, 0}}},
      {"pin ignores pin-enc answer", PAD_REQ_PIN, enc, {}},
      {"pin enc", PAD_REQ_PINENC, enc, {{enc.size() - 1, PadOutcome::PinEncComplete, 0, 0}}},
      {"pin enc eot", PAD_REQ_PINENC, Hex("02 00 02 04 03"), {{4, PadOutcome::Cancel, 0, 0}}},
      {"nothing sent yet", PAD_REQ_NONE, ack + pin, {}},
  };
  for (const Case& c : cases) {
    CPadReceiveParser p;
    p.StartRequest(c.request);
    EXPECT_EQ(Feed(p, c.bytes), c.expected) << c.name;
  }
}

TEST(PadParser, SignatureClearLeavesTheUnitOpenUntilTheNextEtx) {
  CPadReceiveParser p;
  p.StartRequest(PAD_REQ_SIGN);
  std::string stream = Hex("02 B1 EE EE 03 33") + Hex("02 B1 10 10 03 00") + Hex("02 B1 05 06 03 00");
  EXPECT_EQ(Feed(p, stream.substr(0, 5)),
            (std::vector<Seen>{{1, PadOutcome::PointBegins, 0, 0}, {4, PadOutcome::SignCleared, 0, 0}}));
  EXPECT_EQ(p.m_nFramePhase, FRAME_BODY);
  // The point frame after the clear is collected into the same unit and dropped at its ETX...
  EXPECT_TRUE(Feed(p, stream.substr(5, 7)).empty());
  EXPECT_EQ(p.m_nFramePhase, FRAME_WAIT_STX);
  // ...and the one after it is parsed normally.
  EXPECT_EQ(Feed(p, stream.substr(12)), (std::vector<Seen>{{1, PadOutcome::PointBegins, 0, 0}, {4, PadOutcome::Point, 5, 6}}));
}

TEST(PadParser, FindsItsWayBackIntoTheStream) {
  CPadReceiveParser p;
  p.StartRequest(PAD_REQ_PIN);
  // Noise before the STX, a foreign frame in the header phase, then the answer.
  std::string noise = Hex("FF 00 B3 41");
  std::string stream = noise + PadSim::Frame(0x06) + PadSim::Frame(0x15) + PadSim::Frame(0xB3, "0299");
  auto got = Feed(p, stream);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].outcome, PadOutcome::PinComplete);
  char pin[42] = {};
  EXPECT_EQ(p.CopyPin(pin, sizeof pin), 2);
  EXPECT_STREQ(pin, "99");

  // A new request resets whatever was half received.
  p.StartRequest(PAD_REQ_PIN);
  std::string half = PadSim::Frame(0xB3, "0412");
  Feed(p, half.substr(0, 6));
  EXPECT_EQ(p.m_nFramePhase, FRAME_BODY);
  p.StartRequest(PAD_REQ_INIT);
  EXPECT_EQ(p.m_nFramePhase, FRAME_WAIT_STX);
  EXPECT_EQ(p.m_nFrameCount, 0);
  EXPECT_EQ(Feed(p, PadSim::Frame(0x06)).back().outcome, PadOutcome::PadReady);
}

TEST(PadParser, BufferWrapsAt2048AndLongAnswersLimitAtIt) {
  for (int len : {2048, 2049, 4000}) {
    CPadReceiveParser p;
    p.StartRequest(PAD_REQ_SIGNDATA);
    std::string frame = Hex("02") + std::string(1, static_cast<char>(len >> 8)) +
                        std::string(1, static_cast<char>(len & 0xFF)) + Hex("B2") + Data(static_cast<size_t>(len) + 10);
    auto got = Feed(p, frame);
    if (len == 2048) {
      ASSERT_FALSE(got.empty());
      EXPECT_EQ(got[0].outcome, PadOutcome::SignDataComplete);
      EXPECT_EQ(got[0].at, 4u + 2047u);
    } else {
      EXPECT_TRUE(got.empty()) << len;
    }
    EXPECT_LE(p.m_nFrameCount, kFrameBufSize);
  }
  // Collected bytes without any STX never overrun the buffer: the count wraps.
  CPadReceiveParser p;
  p.StartRequest(PAD_REQ_INIT);
  EXPECT_TRUE(Feed(p, Data(5000, 'x')).empty());
  EXPECT_EQ(p.m_nFrameCount, 5000 - 2 * kFrameBufSize);
}

TEST(PadParser, AnswerReadersStayInsideTheFrame) {
  struct PinCase {
    std::string data;
    int outSize;
    int want;
    std::string pin;
  } pins[] = {
      {"041234", 42, 4, "1234"},
      {"00", 42, 0, ""},
      {"05" "1234", 42, 0, ""},  // claims one character more than the frame carries
      {"45" + Data(45, '7'), 42, 0, ""},  // more than the dialog's 41 characters
      {"41" + Data(41, '7'), 42, 41, Data(41, '7')},
      {"0", 42, 0, ""},
  };
  for (const auto& c : pins) {
    CPadReceiveParser p;
    p.StartRequest(PAD_REQ_PIN);
    auto got = Feed(p, PadSim::Frame(0xB3, c.data));
    ASSERT_EQ(got.size(), 1u) << c.data;
    char out[64];
    std::memset(out, 'z', sizeof out);
    out[63] = 0;
    EXPECT_EQ(p.CopyPin(out, c.outSize), c.want) << c.data;
    if (c.want > 0) {
      EXPECT_EQ(std::string(out), c.pin);
    } else {
      EXPECT_EQ(out[0], 'z');
    }
  }

  struct EncCase {
    std::string data;
    int want;
  } encs[] = {{"01xx" + Data(16, 'e'), 1}, {"00xx" + Data(16, 'e'), 0}, {"01xx" + Data(15, 'e'), 0}, {"01xx" + Data(14, 'e'), 0}};
  for (const auto& c : encs) {
    CPadReceiveParser p;
    p.StartRequest(PAD_REQ_PINENC);
    ASSERT_EQ(Feed(p, PadSim::Frame(0xB4, c.data)).size(), 1u);
    unsigned char block[16] = {};
    EXPECT_EQ(p.CopyPinEncBlock(block), c.want) << c.data.size();
    if (c.want) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 16), Data(16, 'e'));
    }
  }

  struct SignCase {
    std::string data;
    int declared, copied;
  } signs[] = {
      {Data(16) + Hex("00 04") + "QUJD", 4, 4},
      {Data(16) + Hex("01 2C") + Data(300, 'A'), 300, 300},
      {Data(16) + Hex("FF FF") + Data(100, 'A'), 65535, 100},  // claims more than it carries
      {Data(10), 0, 0},
  };
  for (const auto& c : signs) {
    CPadReceiveParser p;
    p.StartRequest(PAD_REQ_SIGNDATA);
    ASSERT_EQ(Feed(p, PadSim::Frame(0xB2, c.data)).size(), 1u);
    char text[2048];
    int declared = -1;
    EXPECT_EQ(p.CopySignText(text, sizeof text, &declared), c.copied);
    EXPECT_EQ(declared, c.declared);
    EXPECT_EQ(std::strlen(text), static_cast<size_t>(c.copied));
    EXPECT_EQ(p.CopySignText(text, 3, nullptr), c.copied < 2 ? c.copied : 2);
  }
}

}  // namespace
