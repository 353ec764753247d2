// The card reader's link on its own: the publication of parsed replies, the hex reader and
// reopening, against the simulated reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/serial.h"
#include "qovdll/devices/RdxLink.h"
#include "tests/cardreader/ReaderFixture.h"

using namespace qov::test;
using qov::tools::CardReaderSim;

namespace {

std::string Frame() {
  return std::string(reinterpret_cast<const char*>(rdx::gRdxFrame), rdx::gRdxFrameLen);
}

class RdxLink : public ReaderTest {
 protected:
  void TearDown() override {
    rdx::CloseRdxPort();
    ReaderTest::TearDown();
  }
  // Opens the link, lets the reader send bytes and parses them until something is published
  // (or a short wait ends), then waits for the acknowledgements it expects.
  rdx::RdxWait Feed(const std::string& bytes, size_t acks, uint32_t waitMs = 10000) {
    rdx::ResetRdxStores();
    EXPECT_EQ(rdx::OpenRdxPort(kReaderPort), 1);
    sim_->Send(bytes);
    rdx::RdxWait w = rdx::AwaitRdxReply(qov::platform::DeadlineAfter(waitMs));
    EXPECT_TRUE(sim_->WaitBytes(acks, 10000));
    return w;
  }
};

TEST(RdxHexToInt, ReadsHexDigitsAndRefusesOthers) {
  struct Case {
    const char* text;
    int count, result, value;
  } cases[] = {
      {"00ff", 4, 0, 255}, {"00FF", 4, 0, 255}, {"1a2B", 4, 0, 0x1A2B},  {"", 0, 0, 0},
      {"00G1", 4, -1, 77}, {"12 4", 4, -1, 77}, {"ffffx", 4, 0, 0xFFFF},
  };
  for (const Case& c : cases) {
    int value = 77;
    EXPECT_EQ(rdx::HexToInt(c.text, c.count, &value), c.result) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

// A reply of LEN 60: the data are frame bytes 9 to 64 and then four zero bytes; the frame
// store holds the LEN + 5 collected bytes, the check byte not among them.
TEST_F(RdxLink, ReplyIsPublishedWithItsDataAndAcknowledged) {
  std::string data;
  for (int i = 0; i < 56; ++i) data += static_cast<char>('A' + i % 26);
  std::string reply = CardReaderSim::Reply(data);
  ASSERT_EQ(reply.size(), 66u);
  Feed(reply, 1);
  ASSERT_EQ(rdx::gRDXDataLen, 60);
  EXPECT_EQ(Frame(), reply.substr(0, 65));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rdx::gRdxData), 64),
            data + std::string(8, '\0'));
  EXPECT_EQ(sim_->ReceivedBytes(), kAck);
}

// The first publication decides: the reply or the refusal that comes first is published and
// acknowledged, and what follows it in the opening is not parsed. A NAK inside a reply is one
// of its bytes.
TEST_F(RdxLink, FirstPublicationStandsForTheOpening) {
  const std::string refusal("\x6B\x15\x00\x02\x0B\x30\x31\x20", 8);
  const std::string reply = CardReaderSim::Reply("9876543210");
  const std::string withNak = reply.substr(0, 12) + kNak + reply.substr(12);
  struct Case {
    std::string bytes;
    int dataLen;
    std::string frame;
  } cases[] = {
      {reply + kNak + kNak + kNak, 14, reply.substr(0, 19)},
      {kNak + kNak + kNak, 2, refusal},
      {kNak + reply, 2, refusal},
      {"\x02\x06" + withNak, 14, withNak.substr(0, 19)},
      {reply + reply, 14, reply.substr(0, 19)},
  };
  for (const Case& c : cases) {
    sim_->Clear();
    EXPECT_EQ(Feed(c.bytes, 1), rdx::RdxWait::Published);
    rdx::CloseRdxPort();
    EXPECT_EQ(rdx::gRDXDataLen, c.dataLen);
    EXPECT_EQ(Frame(), c.frame);
    // An end frame on a new opening marks the point up to which everything the link sent has
    // reached the reader: one ACK, nothing for what followed.
    ASSERT_EQ(rdx::OpenRdxPort(kReaderPort), 1);
    rdx::SendRdxEnd();
    std::string wire = kAck + kEndFrame;
    EXPECT_EQ(Wire(wire.size()), wire);
    rdx::CloseRdxPort();
  }
}

// After a reply of LEN 0 (and its check byte, here of NAK value) a NAK is still a refusal.
TEST_F(RdxLink, AfterAnEmptyReplyANakStillRefuses) {
  std::string empty;
  for (unsigned char cmd = 0; empty.empty() || empty.back() != '\x15'; ++cmd)
    empty = CardReaderSim::Frame(cmd, "");
  EXPECT_EQ(Feed(empty + kNak, 2), rdx::RdxWait::Published);
  rdx::CloseRdxPort();
  EXPECT_EQ(rdx::gRDXDataLen, 2);
  EXPECT_EQ(rdx::gRdxFrame[1], 0x15);
}

TEST_F(RdxLink, ReplyOfLengthZeroIsAcknowledgedButPublishesNoData) {
  EXPECT_EQ(Feed(CardReaderSim::Frame(0x0A, ""), 1, 300), rdx::RdxWait::TimedOut);
  rdx::CloseRdxPort();
  EXPECT_EQ(rdx::gRDXDataLen, 0);
  EXPECT_EQ(rdx::gRdxFrameLen, 5);
}

// LEN 4092 would need 4097 collected bytes; the collection holds 4096. A NAK after it is one
// more byte of that reply, no refusal.
TEST_F(RdxLink, ReplyTooLongForTheCollectionNeverCompletes) {
  std::string reply = CardReaderSim::Reply(std::string(4088, 'x'));
  EXPECT_EQ(Feed(reply + std::string(64, 'y') + kNak, 0, 500), rdx::RdxWait::TimedOut);
  rdx::CloseRdxPort();
  EXPECT_EQ(rdx::gRDXDataLen, 0);
  EXPECT_EQ(sim_->ReceivedBytes(), "");
}

// The session's wait ends at each event of the parser, and a new opening finds the stores of
// the last one zeroed.
TEST_F(RdxLink, TheSessionsWaitEndsAtEachEventAndAnOpeningStartsEmpty) {
  ASSERT_EQ(Feed(CardReaderSim::Reply("9876543210"), 1), rdx::RdxWait::Published);
  ASSERT_EQ(rdx::gRDXDataLen, 14);
  ASSERT_TRUE(rdx::gRdxSession.Open(kReaderPort));
  EXPECT_EQ(rdx::gRDXDataLen, 0);
  EXPECT_EQ(rdx::gRdxFrameLen, 0);
  EXPECT_EQ(rdx::gRdxFrame[0], 0);
  EXPECT_EQ(rdx::gRdxData[0], 0);

  sim_->Clear();
  std::string empty;
  for (unsigned char cmd = 0; empty.empty() || empty.back() == '\x15'; ++cmd)
    empty = CardReaderSim::Frame(cmd, "");
  sim_->Send(empty + kNak);
  EXPECT_EQ(rdx::gRdxSession.Await(qov::platform::DeadlineAfter(10000)), rdx::RdxEvent::Reply);
  EXPECT_EQ(rdx::gRDXDataLen, 0);
  EXPECT_EQ(rdx::gRdxFrameLen, 5);
  EXPECT_EQ(rdx::gRdxSession.Await(qov::platform::DeadlineAfter(10000)), rdx::RdxEvent::Refusal);
  EXPECT_EQ(rdx::gRDXDataLen, 2);
  EXPECT_EQ(rdx::gRdxSession.Await(qov::platform::DeadlineAfter(100)), rdx::RdxEvent::TimedOut);
  EXPECT_TRUE(sim_->WaitBytes(2, 10000));
  EXPECT_EQ(sim_->ReceivedBytes(), kAck + kAck);
}

TEST_F(RdxLink, AHangUpEndsTheWait) {
  rdx::ResetRdxStores();
  ASSERT_EQ(rdx::OpenRdxPort(kReaderPort), 1);
  sim_->Send(CardReaderSim::Reply("cut").substr(0, 6));
  sim_->HangUp();
  EXPECT_EQ(rdx::AwaitRdxReply(qov::platform::DeadlineAfter(60000)), rdx::RdxWait::Fault);
  EXPECT_EQ(rdx::gRDXDataLen, 0);
}

TEST_F(RdxLink, OpeningAnOpenLinkClosesItFirst) {
  ASSERT_EQ(rdx::OpenRdxPort(kReaderPort), 1);
  ASSERT_EQ(rdx::OpenRdxPort(kReaderPort), 1);
  EXPECT_EQ(rdx::SendRdxEnd(), 0);
  EXPECT_EQ(Wire(6), kEndFrame);
}

TEST_F(RdxLink, PortHeldByAnotherOpenerDoesNotOpen) {
  qov::platform::SerialPort other;
  ASSERT_TRUE(other.Open(sim_->slavePath(), 38400));
  EXPECT_EQ(rdx::OpenRdxPort(kReaderPort), 0);
  other.Close();
  EXPECT_EQ(rdx::OpenRdxPort(kReaderPort), 1);
}

TEST_F(RdxLink, LogonResponseOutsideItsRangeSendsNothing) {
  ASSERT_EQ(rdx::OpenRdxPort(kReaderPort), 1);
  std::string data(300, 'd');
  EXPECT_EQ(rdx::SendRdxLogonResponse(data.data(), 256), -1);
  EXPECT_EQ(rdx::SendRdxLogonResponse(data.data(), -1), -1);
  EXPECT_EQ(rdx::SendRdxLogonResponse(nullptr, 3), -1);
  EXPECT_EQ(rdx::SendRdxLogonResponse(nullptr, 0), 0);
  EXPECT_EQ(Wire(6), RequestFrame(0xAC, ""));
}

}  // namespace
