// The card reader's link on its own: the reply parser's publication, the hex reader and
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

std::string Frame() { return std::string(reinterpret_cast<const char*>(rdx::gRdxFrame), rdx::gRdxFrameLen.load()); }

class RdxLink : public ReaderTest {
 protected:
  void TearDown() override {
    rdx::CloseRdxPort();
    ReaderTest::TearDown();
  }
  // Opens the link, lets the reader send bytes and waits for the acknowledgements it expects.
  void Feed(const std::string& bytes, size_t acks) {
    rdx::ResetRdxStores();
    ASSERT_EQ(rdx::OpenRdxPort(kReaderPort), 1);
    sim_->Send(bytes);
    ASSERT_TRUE(sim_->WaitBytes(acks, 10000));
  }
};

TEST(RdxHexToInt, ReadsHexDigitsAndRefusesOthers) {
  struct Case {
    const char* text;
    int count, result, value;
  } cases[] = {
      {"00ff", 4, 0, 255}, {"00FF", 4, 0, 255}, {"1a2B", 4, 0, 0x1A2B}, {"", 0, 0, 0},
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
  ASSERT_EQ(rdx::gRDXDataLen.load(), 60);
  EXPECT_EQ(Frame(), reply.substr(0, 65));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rdx::gRdxData), 64), data + std::string(8, '\0'));
  EXPECT_EQ(sim_->ReceivedBytes(), kAck);
}

TEST_F(RdxLink, AckAndStxAreDroppedAndNotCounted) {
  std::string data = "0123456789";
  std::string reply = CardReaderSim::Reply(data);
  std::string noisy = reply.substr(0, 3) + "\x06" + reply.substr(3, 6) + "\x02\x06" + reply.substr(9);
  Feed("\x02" + noisy, 1);
  ASSERT_EQ(rdx::gRDXDataLen.load(), 14);
  EXPECT_EQ(Frame(), reply.substr(0, 19));
}

// A NAK anywhere publishes the refusal frame; once something is published, a later reply of
// the same opening is acknowledged but changes nothing the export reads, and a later NAK is
// ignored.
TEST_F(RdxLink, FirstPublicationStandsForTheOpening) {
  const std::string refusal("\x6B\x15\x00\x02\x0B\x30\x31\x20", 8);
  const std::string reply = CardReaderSim::Reply("9876543210");
  struct Case {
    std::string bytes;
    size_t acks;
    int dataLen;
    std::string frame;
  } cases[] = {
      {reply + kNak + kNak + kNak, 1, 14, reply.substr(0, 19)},
      {kNak + kNak + kNak, 1, 2, refusal},
      {kNak + reply, 2, 2, refusal},
      {reply.substr(0, 7) + kNak + reply.substr(7), 2, 2, refusal},
      {reply + reply, 1, 14, reply.substr(0, 19)},
  };
  for (const Case& c : cases) {
    sim_->Clear();
    Feed(c.bytes, c.acks);
    // Closing joins the reader thread; an end frame sent on a new opening marks the point up
    // to which everything the link sent has reached the reader.
    rdx::CloseRdxPort();
    EXPECT_EQ(rdx::gRDXDataLen.load(), c.dataLen);
    EXPECT_EQ(Frame(), c.frame);
    ASSERT_EQ(rdx::OpenRdxPort(kReaderPort), 1);
    rdx::SendRdxEnd();
    std::string wire = std::string(c.acks, '\x06') + kEndFrame;
    EXPECT_EQ(Wire(wire.size()), wire);
    rdx::CloseRdxPort();
  }
}

// The byte after a complete reply is its check byte, whatever its value: one of 0x15 is no NAK.
TEST_F(RdxLink, CheckByteOfNakValueIsNoRefusal) {
  std::string reply;
  for (char last = '0'; last <= 'z' && (reply.empty() || reply.back() != '\x15'); ++last)
    reply = CardReaderSim::Reply(std::string("CHECKBYTE") + last);
  ASSERT_EQ(reply.back(), '\x15');
  Feed(reply, 1);
  rdx::CloseRdxPort();
  EXPECT_EQ(rdx::gRDXDataLen.load(), 14);
  EXPECT_EQ(Frame(), reply.substr(0, 19));
  EXPECT_EQ(sim_->ReceivedBytes(), kAck);
  // After a reply of LEN 0 (and its check byte) a NAK is still a refusal.
  sim_->Clear();
  Feed(CardReaderSim::Frame(0x0A, "") + kNak, 2);
  rdx::CloseRdxPort();
  EXPECT_EQ(rdx::gRDXDataLen.load(), 2);
  EXPECT_EQ(rdx::gRdxFrame[1], 0x15);
}

TEST_F(RdxLink, ReplyOfLengthZeroIsAcknowledgedButPublishesNoData) {
  Feed(CardReaderSim::Frame(0x0A, ""), 1);
  rdx::CloseRdxPort();
  EXPECT_EQ(rdx::gRDXDataLen.load(), 0);
  EXPECT_EQ(rdx::gRdxFrameLen.load(), 5);
}

TEST_F(RdxLink, ReplyTooLongForTheCollectionNeverCompletes) {
  // LEN 4092 would need 4097 collected bytes; the collection holds 4096.
  std::string reply = CardReaderSim::Reply(std::string(4088, 'x'));
  rdx::ResetRdxStores();
  ASSERT_EQ(rdx::OpenRdxPort(kReaderPort), 1);
  sim_->Send(reply);
  sim_->Send(std::string(64, 'y'));
  // Something after the long reply shows it has been taken in: a NAK is still answered.
  sim_->Send(kNak);
  ASSERT_TRUE(sim_->WaitBytes(1, 10000));
  rdx::CloseRdxPort();
  EXPECT_EQ(rdx::gRDXDataLen.load(), 2);
  EXPECT_EQ(sim_->ReceivedBytes(), kAck);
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
