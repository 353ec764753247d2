// CARVIO_PinNormalNoDialog against the pad simulator, and the Cat link's frame parser.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/waits_testing.h"
#include "qovdll/pad/PadFrames.h"
#include "qovdll/pad/PadLock.h"
#include "qovdll/pad/PadSerialPort.h"
#include "qovdll/pad/carvio.h"
#include "qovdll/pad/PadExports.h"
#include "tests/pad/PadTestSupport.h"
#include "tools/padsim/PadSim.h"

namespace {

using qov::test::Cp949;
using qov::test::Hex;
using qov::test::ToHex;
using qov::tools::PadSim;

constexpr unsigned char kReset = 0xA0, kPinRequest = 0xA3;

// --- The reader's parser -------------------------------------------------------------------

// The states the parser reports for a byte stream, in order.
std::vector<int> FeedAll(qov::pad::PadParser& p, const std::string& bytes) {
  std::vector<int> states;
  for (unsigned char c : bytes) {
    const int state = CatStateOf(p.Feed(c), p);
    if (state != STATE_NONE) states.push_back(state);
  }
  return states;
}

TEST(CatParser, GoodFramesGiveTheirStateBadOnesNothing) {
  std::string b3 = PadSim::Frame(0xB3, "041234");
  std::string badCheck = b3;
  badCheck.back() = static_cast<char>(badCheck.back() ^ 1);
  std::string noEtx = b3;
  noEtx[noEtx.size() - 2] = 'x';
  std::string long2048 = PadSim::Frame(0xB3, std::string(2046, '5'));
  std::string long2049 = PadSim::Frame(0xB3, std::string(2047, '5'));
  const std::string ack = PadSim::Frame(0x06);
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> states;
  } cases[] = {
      {"ack", ack, {STATE_ACK}},
      {"esc", PadSim::Frame(0x1B), {STATE_ESC}},
      {"nak", PadSim::Frame(0x15), {STATE_NAK}},
      {"eot", PadSim::Frame(0x04), {STATE_EOT}},
      {"b5", PadSim::Frame(0xB5, "any"), {STATE_ACK_B5}},
      {"bc", PadSim::Frame(0xBC), {STATE_ACK_BC}},
      {"pin", b3, {STATE_ACK_B3}},
      // LEN 0x00B1 and 0x00BC: the LEN bytes are read by their place.
      {"pin with LEN B1", PadSim::Frame(0xB3, "04" + std::string(173, '1')), {STATE_ACK_B3}},
      {"pin with LEN BC", PadSim::Frame(0xB3, "04" + std::string(184, '1')), {STATE_ACK_B3}},
      {"noise then ack", Hex("FF 03 00 06") + ack, {STATE_ACK}},
      {"foreign frame holding an ack", PadSim::Frame(0xB2, ack) + ack, {STATE_ACK}},
      {"signature data ignored", PadSim::Frame(0xB2, "xx"), {}},
      {"encrypted pin ignored", PadSim::Frame(0xB4, "xx"), {}},
      {"wrong check byte", badCheck, {}},
      {"missing etx", noEtx, {}},
      {"length 0", Hex("02 00 00 06 03 06"), {}},
      {"length 2048", long2048, {STATE_ACK_B3}},
      {"length 2049", long2049, {}},
      {"bad frame then good", noEtx + ack, {STATE_ACK}},
      {"status cleared", PadSim::ShortFrame(0xEE, 0xEE), {}},
      {"status error", PadSim::ShortFrame(0x01, 0xEE), {STATE_STATUS_ERR}},
      {"status with bad check", Hex("02 B1 01 EE 03 00"), {}},
      // Late point frames are status frames of fixed size: their values are no commands.
      {"late point 1B then ack", Hex("02 B1 1B 20 03 89") + ack, {STATE_STATUS_ERR, STATE_ACK}},
      {"late point 06 then ack", Hex("02 B1 06 20 03 94") + ack, {STATE_STATUS_ERR, STATE_ACK}},
  };
  for (const auto& c : cases) {
    qov::pad::PadParser p(qov::pad::PadStrictness::Checked);
    EXPECT_EQ(FeedAll(p, c.bytes), c.states) << c.name;
  }
  // A PIN answer's data is readable once its state is reported.
  qov::pad::PadParser p(qov::pad::PadStrictness::Checked);
  EXPECT_EQ(FeedAll(p, b3), std::vector<int>{STATE_ACK_B3});
  EXPECT_EQ(p.DataLength(), 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.Data()), 6), "041234");
  EXPECT_EQ(FeedAll(p, long2048), std::vector<int>{STATE_ACK_B3});
  EXPECT_EQ(p.DataLength(), 2046);
}

// --- The export ------------------------------------------------------------------------------

class PinNoDialog : public qov::test::PadRootTest {
 protected:
  PinNoDialog() : scale_(250) {
    if (const char* t = std::getenv("QOV_TRACE")) hadTrace_ = true, oldTrace_ = t;
    ::setenv("QOV_TRACE", TracePath().c_str(), 1);
    std::memset(len_, 'L', sizeof len_);
    std::memset(data_, 'D', sizeof data_);
  }
  ~PinNoDialog() override {
    if (hadTrace_)
      ::setenv("QOV_TRACE", oldTrace_.c_str(), 1);
    else
      ::unsetenv("QOV_TRACE");
  }
  std::string TracePath() const { return root_.path() + "/trace.txt"; }
  std::string Trace() const {
    return qov::test::FileExists(TracePath()) ? qov::test::ReadFile(TracePath()) : "";
  }
  int Call(int port, const char* prompt = "PIN", int timeoutSec = 60) {
    return CARVIO_PinNormalNoDialog(port, prompt, timeoutSec, len_, data_);
  }
  static std::string PinRequest(const std::string& line1) {
    qov::pad::PadFrame f;
    qov::pad::BuildCatPinRequest(1, 20, line1.c_str(), Cp949("입력후확인키입력").c_str(), "", "", 2,
                                 &f);
    return std::string(f.data(), static_cast<size_t>(f.length));
  }
  // The commands the pad received, once at least `expect` frames have arrived (the last ones
  // may still be on their way when the export returns).
  static std::vector<unsigned char> Commands(const PadSim& pad, size_t expect = 0) {
    pad.WaitFrames(expect, 10000);
    std::vector<unsigned char> out;
    for (const auto& f : pad.Frames()) out.push_back(f.cmd);
    return out;
  }
  // The pad that acknowledges every reset.
  static void Acks(PadSim& pad) { pad.Always(kReset, PadSim::Frame(0x06)); }

  qov::platform::testing::ScopedWaitScale scale_;  // every fixed wait at a quarter
  bool hadTrace_ = false;
  std::string oldTrace_;
  char len_[8];
  char data_[2100];
};

const std::vector<unsigned char> kNormalRun = {kReset, kPinRequest, kReset, kReset, kReset};

TEST_F(PinNoDialog, PinAnswerFillsBothOutputs) {
  PadSim pad(4);
  Acks(pad);
  pad.Answer(kPinRequest, PadSim::Frame(0xB3, "041234"), 30);
  EXPECT_EQ(Call(4, "PIN"), 0);
  EXPECT_EQ(std::string(len_, 5), "0004L");  // four characters, no terminating zero
  EXPECT_EQ(std::string(data_, 6), std::string("1234\0D", 6));
  EXPECT_EQ(Commands(pad, kNormalRun.size()), kNormalRun);
  auto frames = pad.Frames();
  EXPECT_EQ(frames[0].bytes, Hex("02 00 04 A0 31 39 03 AF"));
  EXPECT_EQ(frames[1].bytes, PinRequest("PIN"));
  EXPECT_EQ(ToHex(frames[1].bytes.substr(0, 3)), "02 00 1E");
  // The PIN request follows the acknowledgement after a pause (25 ms here), the closing resets
  // are paused as long. Arrival times carry delivery jitter, so only a loose lower bound holds.
  EXPECT_GE(frames[1].ms - frames[0].ms, 10.0);
  EXPECT_GE(frames[4].ms - frames[2].ms, 30.0);
  // Nothing of the PIN reaches the trace or the log, and the link keeps no copy of it.
  EXPECT_EQ(Trace().find("1234"), std::string::npos);
  EXPECT_EQ(gnCatDataLen, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(gCatData), 8), std::string(8, '\0'));
  EXPECT_FALSE(qov::test::FileExists(root_.TodaysLog()));
}

// lenOut is the pad's two length characters read as a decimal number and printed with four
// digits, whatever the PIN characters behind them: it need not count what dataOut holds.
TEST_F(PinNoDialog, LengthTextIsThePadsTwoCharactersAsANumber) {
  struct Case {
    std::string data;  // of the 0xB3 answer
    const char* len;
    std::string pin;
  } cases[] = {
      {"-51234", "-005", "1234"}, {"091234", "0009", "1234"}, {" 41234", "0004", "1234"},
      {"+41234", "0004", "1234"}, {"4x1234", "0004", "1234"}, {"xx1234", "0000", "1234"},
      {"-x1234", "0000", "1234"}, {"99", "0099", ""},
  };
  PadSim pad(4);
  Acks(pad);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    pad.Answer(kPinRequest, PadSim::Frame(0xB3, c.data));
    std::memset(len_, 'L', sizeof len_);
    std::memset(data_, 'D', sizeof data_);
    ASSERT_EQ(Call(4), qov::pad::kPadOk);
    EXPECT_EQ(std::string(len_, 5), std::string(c.len) + "L");
    EXPECT_EQ(std::string(data_, c.pin.size() + 2), c.pin + std::string(1, '\0') + "D");
  }
}

TEST_F(PinNoDialog, PromptIsCutTo16BytesAndMayBeMissing) {
  PadSim pad(4);
  Acks(pad);
  pad.Always(kPinRequest, PadSim::Frame(0xB3, "021A"));
  const std::string korean = Cp949("비밀번호를 입력하세요 고객님");
  EXPECT_EQ(Call(4, korean.c_str()), 0);
  EXPECT_EQ(pad.FramesOf(kPinRequest).at(0).bytes, PinRequest(korean.substr(0, 16)));
  pad.Clear();
  EXPECT_EQ(Call(4, nullptr), 0);
  EXPECT_EQ(pad.FramesOf(kPinRequest).at(0).bytes, PinRequest(""));
  EXPECT_EQ(pad.FramesOf(kPinRequest).at(0).bytes.size(), 31u);
  EXPECT_EQ(std::string(data_), "1A");
}

TEST_F(PinNoDialog, PortThatDoesNotOpenSendsNothing) {
  EXPECT_EQ(Call(6), qov::pad::kPadPortFailed);
  EXPECT_EQ(Call(0), qov::pad::kPadPortFailed);
  EXPECT_EQ(len_[0], 'L');
  EXPECT_EQ(data_[0], 'D');
  PadSim pad(6);
  qov::platform::SerialPort holder;  // someone else holds the pad's port
  ASSERT_TRUE(holder.Open(pad.slavePath(), 38400));
  EXPECT_EQ(Call(6), qov::pad::kPadPortFailed);
  holder.Close();
  EXPECT_TRUE(pad.Frames().empty());
}

TEST_F(PinNoDialog, SilentPadGetsThreeResetsThenTheClosingOnes) {
  PadSim pad(4);
  double start = pad.Now();
  EXPECT_EQ(Call(4), qov::pad::kPadFault);
  EXPECT_EQ(Commands(pad, 6), std::vector<unsigned char>(6, kReset));
  auto frames = pad.Frames();
  // One second (here a quarter) between the unanswered resets, with room for delivery jitter.
  EXPECT_GE(frames[1].ms - frames[0].ms, 150.0);
  EXPECT_GE(frames[2].ms - frames[1].ms, 150.0);
  EXPECT_GE(frames[3].ms - start, 3 * 200.0);
  EXPECT_EQ(len_[0], 'L');
}

TEST_F(PinNoDialog, PadThatAcknowledgesOnlyTheSecondReset) {
  PadSim pad(4);
  pad.Answer(kReset, "");  // the first reset goes unanswered
  Acks(pad);
  pad.Answer(kPinRequest, PadSim::Frame(0xB3, "0499"));
  EXPECT_EQ(Call(4), qov::pad::kPadOk);
  EXPECT_EQ(Commands(pad, 6),
            (std::vector<unsigned char>{kReset, kReset, kPinRequest, kReset, kReset, kReset}));
  EXPECT_EQ(std::string(data_), "99");
}

TEST_F(PinNoDialog, AnswersThatEndNoWaitAreSkipped) {
  PadSim pad(4);
  Acks(pad);
  // A NAK and an ESC to the first reset do not end the reset wait.
  pad.Answer(kReset, PadSim::Frame(0x15) + PadSim::Frame(0x1B));
  pad.Answer(kPinRequest, PadSim::Frame(0x15) + PadSim::Frame(0x1B) + PadSim::Frame(0x04) +
                              PadSim::Frame(0xB5, "x") + PadSim::ShortFrame(0x01, 0xEE) +
                              PadSim::ShortFrame(0xEE, 0xEE));
  int result = 99;
  std::thread call([&] { result = Call(4); });
  ASSERT_TRUE(pad.WaitFrames(1, 20000, kPinRequest));
  pad.Send(PadSim::Frame(0xB3, "0275"), 300);  // the PIN comes well after the others
  call.join();
  EXPECT_EQ(result, qov::pad::kPadOk);
  EXPECT_EQ(std::string(data_), "75");
  EXPECT_EQ(Commands(pad, 6),
            (std::vector<unsigned char>{kReset, kReset, kPinRequest, kReset, kReset, kReset}));
}

TEST_F(PinNoDialog, CancelOnThePadIsTracedWithoutData) {
  PadSim pad(4);
  Acks(pad);
  pad.Answer(kPinRequest, PadSim::Frame(0xBC, "12"));
  EXPECT_EQ(Call(4), qov::pad::kPadCancelled);
  EXPECT_EQ(len_[0], 'L');
  EXPECT_EQ(data_[0], 'D');
  std::string trace = Trace();
  EXPECT_EQ(trace.rfind("(carvio.cpp)(", 0), 0u) << trace;
  EXPECT_NE(trace.find(")gnCatState = STATE_ACK_BC : gnCatState=[STATE_ACK_BC]\n"),
            std::string::npos);
  EXPECT_EQ(Commands(pad, kNormalRun.size()), kNormalRun);
}

TEST_F(PinNoDialog, NoPinWithinTheTimeOut) {
  PadSim pad(4);
  Acks(pad);
  for (int timeoutSec : {1, 0, -5}) {
    pad.Clear();
    EXPECT_EQ(Call(4, "PIN", timeoutSec), qov::pad::kPadTimeout) << timeoutSec;
    pad.WaitFrames(5, 10000);
    auto frames = pad.Frames();
    ASSERT_EQ(frames.size(), 5u);
    if (timeoutSec == 1) {
      EXPECT_GE(frames[2].ms - frames[1].ms, 150.0);
    }
  }
  EXPECT_EQ(len_[0], 'L');
}

TEST_F(PinNoDialog, BadPinFramesAreDroppedAndTheLongestIsTaken) {
  std::string b3 = PadSim::Frame(0xB3, "041234");
  std::string badCheck = b3;
  badCheck.back() = static_cast<char>(badCheck.back() ^ 0x40);
  std::string noEtx = b3;
  noEtx[noEtx.size() - 2] = '9';
  PadSim pad(4);
  Acks(pad);
  pad.Answer(kPinRequest, badCheck + noEtx + PadSim::Frame(0xB3, "04" + std::string(2045, '1')));
  EXPECT_EQ(Call(4, "PIN", 1), qov::pad::kPadTimeout);
  EXPECT_EQ(data_[0], 'D');

  pad.Answer(kPinRequest, PadSim::Frame(0xB3, "04" + std::string(2044, '2')));
  EXPECT_EQ(Call(4), qov::pad::kPadOk);
  EXPECT_EQ(std::string(len_, 4), "0004");
  EXPECT_EQ(std::string(data_), std::string(2044, '2'));
}

TEST_F(PinNoDialog, PinAnswerWithoutLengthCharactersCopiesNothing) {
  PadSim pad(4);
  Acks(pad);
  pad.Answer(kPinRequest, PadSim::Frame(0xB3, "4"));
  EXPECT_EQ(Call(4), qov::pad::kPadNoData);
  EXPECT_EQ(len_[0], 'L');
  EXPECT_EQ(data_[0], 'D');
  EXPECT_EQ(Commands(pad, kNormalRun.size()), kNormalRun);
}

TEST_F(PinNoDialog, MissingOutputBuffersAskNothingOfThePad) {
  PadSim pad(4);
  Acks(pad);
  EXPECT_EQ(CARVIO_PinNormalNoDialog(4, "PIN", 60, nullptr, data_), qov::pad::kPadNoData);
  EXPECT_EQ(CARVIO_PinNormalNoDialog(4, "PIN", 60, len_, nullptr), qov::pad::kPadNoData);
  EXPECT_TRUE(pad.Frames().empty());
}

TEST_F(PinNoDialog, PadThatHangsUpEndsTheWaitAsAPadFault) {
  PadSim pad(4);
  Acks(pad);
  int result = 99;
  std::thread call([&] { result = Call(4); });
  ASSERT_TRUE(pad.WaitFrames(1, 20000, kPinRequest));
  pad.HangUp();
  call.join();
  EXPECT_EQ(result, qov::pad::kPadFault);
  EXPECT_EQ(data_[0], 'D');
}

TEST_F(PinNoDialog, PortIsFreeAfterTheCallAndTheNextCallWorks) {
  PadSim pad(12);  // from 10 on the device-path name
  Acks(pad);
  pad.Always(kPinRequest, PadSim::Frame(0xB3, "011"));
  EXPECT_EQ(Call(12), qov::pad::kPadOk);
  qov::platform::SerialPort other;
  EXPECT_TRUE(other.Open(pad.slavePath(), 38400));
  other.Close();
  EXPECT_EQ(Call(12), qov::pad::kPadOk);
  EXPECT_EQ(std::string(data_), "1");
}

// One pad: two threads that ask for a PIN at once get one whole exchange each, one after the
// other; the second caller waits for the first call to end.
TEST_F(PinNoDialog, TwoCallersTakeThePadInTurn) {
  PadSim pad(4);
  Acks(pad);
  // The first PIN comes late enough that the second caller arrives while the first waits.
  pad.Answer(kPinRequest, PadSim::Frame(0xB3, "0211"), 400);
  pad.Answer(kPinRequest, PadSim::Frame(0xB3, "0222"));
  char len[2][8] = {}, data[2][64] = {};
  int result[2] = {99, 99};
  std::thread first([&] { result[0] = CARVIO_PinNormalNoDialog(4, "PIN", 60, len[0], data[0]); });
  ASSERT_TRUE(pad.WaitFrames(1, 20000, kPinRequest));
  std::thread second([&] { result[1] = CARVIO_PinNormalNoDialog(4, "PIN", 60, len[1], data[1]); });
  first.join();
  second.join();
  EXPECT_EQ(result[0], qov::pad::kPadOk);
  EXPECT_EQ(result[1], qov::pad::kPadOk);
  EXPECT_STREQ(data[0], "11");
  EXPECT_STREQ(data[1], "22");
  std::vector<unsigned char> twice = kNormalRun;
  twice.insert(twice.end(), kNormalRun.begin(), kNormalRun.end());
  EXPECT_EQ(Commands(pad, twice.size()), twice);
}

// A thread that already holds the pad cannot wait for it: its call does not run.
TEST_F(PinNoDialog, CallerThatHoldsThePadGetsAPadFaultAtOnce) {
  PadSim pad(4);
  Acks(pad);
  qov::pad::PadCallLock held;
  ASSERT_TRUE(held.Held());
  EXPECT_EQ(Call(4), qov::pad::kPadFault);
  EXPECT_TRUE(pad.Frames().empty());
  EXPECT_EQ(len_[0], 'L');
}

}  // namespace
