// The serial link on pseudo-terminal pairs: $QOV_ROOT/ports/COMn links to the slave, the test
// holds the master and keeps its own slave descriptor open, as the device simulators do.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <string>
#include <thread>

#include "platform/paths.h"
#include "platform/seriallink.h"
#include "platform/seriallink_testing.h"
#include "tests/platform/PtyPair.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace qov::platform;
using qov::test::PtyPort;

// Reads count bytes through Next, with a generous bound.
std::string NextBytes(SerialLink& link, size_t count) {
  std::string got;
  const Deadline until = DeadlineAfter(10000);
  while (got.size() < count) {
    int b = link.Next(until);
    if (b < 0) break;
    got += static_cast<char>(b);
  }
  return got;
}

bool WaitBytesRead(const SerialLink& link, uint64_t n) {
  for (int i = 0; i < 10000 && link.BytesRead() < n; ++i) usleep(1000);
  return link.BytesRead() >= n;
}

TEST(SerialLinkNames, OneOrTwoDigitsInEveryFormNameTheSamePort) {
  struct Case {
    const char* name;
    int port;
  };
  const Case cases[] = {
      {"COM1", 1},          {"com9", 9},     {"COM10", 10},      {"COM99", 99}, {"\\\\.\\COM3", 3},
      {"\\\\.\\COM12", 12}, {"//./COM7", 7}, {"//./cOm42", 42},  {"COM0", 0},   {"COM100", 0},
      {"COM01", 0},         {"COM", 0},      {"COM1a", 0},       {"COM 1", 0},  {"LPT1", 0},
      {"\\\\.\\COM100", 0}, {"//.COM3", 0},  {"\\\\.\\LPT1", 0}, {"", 0},       {"xCOM1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LinkPortNumber(c.name), c.port) << c.name;
  EXPECT_EQ(LinkPortName(1), "COM1");
  EXPECT_EQ(LinkPortName(99), "COM99");
  for (int bad : {0, -1, 100, INT_MAX, INT_MIN}) EXPECT_EQ(LinkPortName(bad), "") << bad;
}

TEST(SerialLinkTimes, SecondsBecomeMillisecondsWithOneCap) {
  struct Case {
    int64_t seconds;
    uint32_t ms;
  };
  const Case cases[] = {
      {INT64_MIN, 0},
      {INT_MIN, 0},
      {-1, 0},
      {0, 0},
      {1, 1000},
      {60, 60000},
      {2147483, 2147483000u},
      {2147484, kLinkMaxWaitMs},
      {INT_MAX, kLinkMaxWaitMs},
      {4294968, kLinkMaxWaitMs},
      {INT64_MAX / 1000 + 1, kLinkMaxWaitMs},
      {INT64_MAX, kLinkMaxWaitMs},
  };
  for (const Case& c : cases) EXPECT_EQ(SecondsToMs(c.seconds), c.ms) << c.seconds;
  EXPECT_EQ(MsUntil(LinkClock::now() - std::chrono::seconds(1)), 0u);
  EXPECT_LE(MsUntil(DeadlineAfter(5000)), 5000u);
  EXPECT_GT(MsUntil(DeadlineAfter(5000)), 0u);
}

TEST(SerialLinkTimes, AWriteGetsItsLineTimeRoundedUpPlusTwoSeconds) {
  struct Case {
    size_t bytes;
    uint32_t baud;
    uint32_t ms;
  };
  const Case cases[] = {
      {0, 9600, 2000},
      {1, 9600, 2002},       // 10 bits at 9600 baud: 1.04 ms, rounded up
      {960, 9600, 3000},     // exactly one second of line time
      {4096, 38400, 3067},   // a full frame store at the terminal's rate: 1066.7 ms
      {4096, 115200, 2356},  // 355.6 ms
      {100, 0, 2000},        // no rate: no line time, only the device's two seconds
      {size_t{1} << 32, 9600, kLinkMaxWaitMs},  // longer than the longest wait: capped
  };
  for (const Case& c : cases)
    EXPECT_EQ(LinkWriteBudgetMs(c.bytes, c.baud), c.ms) << c.bytes << " at " << c.baud;
}

class SerialLinkTest : public ::testing::Test {
 protected:
  qov::test::TempRoot tmp_;
};

TEST_F(SerialLinkTest, OpensByNumberPurgesAndCarriesEveryByteValueBothWays) {
  PtyPort pty(4);
  pty.Send("stale");
  // The stale bytes wait on the line before the opening.
  ASSERT_TRUE(qov::test::WaitUntil(
      [&] {
        int n = 0;
        return ::ioctl(pty.slave, FIONREAD, &n) == 0 && n == 5;
      },
      10000))
      << "the stale bytes did not reach the line";
  SerialLink link;
  ASSERT_TRUE(link.Open(4, 9600)) << link.LastError();
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  pty.Send(all);
  EXPECT_EQ(NextBytes(link, all.size()), all);  // nothing of what came before the opening
  ASSERT_TRUE(link.Write(all.data(), all.size(), 1000));
  EXPECT_EQ(pty.Read(all.size()), all);
}

TEST_F(SerialLinkTest, RefusesNumbersOutsideTheRuleAndMissingDevices) {
  PtyPort pty(12);
  SerialLink link;
  EXPECT_TRUE(link.Open(12, 38400));
  link.Close();
  EXPECT_FALSE(link.IsOpen());
  for (int bad : {0, -3, 100, 1012}) EXPECT_FALSE(link.Open(bad, 38400)) << bad;
  // A dangling link fails like a missing device.
  ASSERT_EQ(::symlink((tmp_.path() + "/nothing").c_str(), (QovRoot() + "/ports/COM13").c_str()), 0);
  EXPECT_FALSE(link.Open(13, 38400));
  EXPECT_FALSE(link.IsOpen());
  EXPECT_FALSE(link.Write("x", 1, 100));
}

TEST_F(SerialLinkTest, WaitsEndAtTheDeadline) {
  PtyPort pty(5);
  SerialLink link;
  ASSERT_TRUE(link.Open(5, 9600));
  const Deadline past = LinkClock::now();
  EXPECT_EQ(link.WaitUntil(past), LinkWait::TimedOut);
  EXPECT_EQ(link.Next(past), kLinkTimedOut);
  const Deadline soon = DeadlineAfter(100);
  EXPECT_EQ(link.Next(soon), kLinkTimedOut);
  EXPECT_GE(LinkClock::now(), soon);

  // A byte that is waiting comes before the deadline is looked at.
  pty.Send("Q");
  ASSERT_EQ(link.WaitUntil(DeadlineAfter(10000)), LinkWait::Ready);
  EXPECT_EQ(link.Next(past), 'Q');
}

TEST_F(SerialLinkTest, AWaitingCallerSleeps) {
  PtyPort pty(6);
  SerialLink link;
  ASSERT_TRUE(link.Open(6, 9600));
  rusage before{}, after{};
  ::getrusage(RUSAGE_THREAD, &before);
  EXPECT_EQ(link.Next(DeadlineAfter(500)), kLinkTimedOut);
  ::getrusage(RUSAGE_THREAD, &after);
  auto us = [](const rusage& r) {
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000000LL + r.ru_utime.tv_usec +
           r.ru_stime.tv_usec;
  };
  // A waiting loop would spend most of the half second on the processor; a sleep spends none.
  EXPECT_LT(us(after) - us(before), 50000);
}

TEST_F(SerialLinkTest, AHangUpComesAfterTheBytesBeforeItAndEndsWrites) {
  PtyPort pty(7);
  std::atomic<int> hangUps{0};
  SerialLink link;
  link.SetNotice([&](LinkNotice n) {
    if (n == LinkNotice::HungUp) ++hangUps;
  });
  ASSERT_TRUE(link.Open(7, 9600));
  pty.Send("AB");
  ASSERT_TRUE(WaitBytesRead(link, 2));
  pty.CloseMaster();
  EXPECT_EQ(NextBytes(link, 2), "AB");
  EXPECT_EQ(link.Next(DeadlineAfter(10000)), kLinkHungUp);
  EXPECT_EQ(link.WaitUntil(DeadlineAfter(10000)), LinkWait::HungUp);
  EXPECT_TRUE(link.HungUp());
  EXPECT_FALSE(link.Write("x", 1, 200));
  link.Close();  // the reader has ended: its notice has run
  EXPECT_EQ(hangUps.load(), 1);
}

TEST_F(SerialLinkTest, AReadThatDoesNotFitIsDroppedWholeAndTheQueueKeepsItsBytes) {
  PtyPort pty(8);
  std::atomic<int> overflows{0}, posts{0};
  SerialLink link;
  link.SetNotice([&](LinkNotice n) { ++(n == LinkNotice::Overflow ? overflows : posts); });
  ASSERT_TRUE(link.Open(8, 9600, 16));
  pty.Send("0123456789");
  ASSERT_TRUE(WaitBytesRead(link, 10));
  pty.Send("abcdefghij");  // 10 more do not fit beside the 10 queued
  ASSERT_TRUE(WaitBytesRead(link, 20));
  EXPECT_EQ(link.DroppedReads(), 1u);
  unsigned char out[32];
  size_t n = link.Take(out, sizeof out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "0123456789");
  pty.Send("XYZ");
  EXPECT_EQ(NextBytes(link, 3), "XYZ");
  link.Close();  // the reader has ended: its notices have run
  EXPECT_EQ(overflows.load(), 1);
  EXPECT_GE(posts.load(), 2);
}

TEST_F(SerialLinkTest, PauseDropsWhatArrivesAndPurgeDropsWhatWaits) {
  PtyPort pty(9);
  SerialLink link;
  ASSERT_TRUE(link.Open(9, 9600));
  link.Pause();
  pty.Send("dropped");
  ASSERT_TRUE(WaitBytesRead(link, 7));
  link.Resume();
  pty.Send("kept");
  EXPECT_EQ(NextBytes(link, 4), "kept");
  pty.Send("old");
  ASSERT_TRUE(WaitBytesRead(link, 14));
  link.PurgeInput();
  EXPECT_EQ(link.Next(LinkClock::now()), kLinkTimedOut);
  pty.Send("new");
  EXPECT_EQ(NextBytes(link, 3), "new");
}

TEST_F(SerialLinkTest, ANewOpeningStartsEmptyAndClosingTwiceIsHarmless) {
  PtyPort pty(10);
  SerialLink link;
  ASSERT_TRUE(link.Open(10, 9600));
  pty.Send("left over");
  ASSERT_TRUE(WaitBytesRead(link, 9));
  ASSERT_TRUE(link.Open(10, 9600));  // closes the first opening
  EXPECT_EQ(link.BytesRead(), 0u);
  EXPECT_EQ(link.Next(LinkClock::now()), kLinkTimedOut);
  pty.Send("fresh");
  EXPECT_EQ(NextBytes(link, 5), "fresh");
  link.Close(true);
  link.Close();
  EXPECT_FALSE(link.IsOpen());
}

TEST_F(SerialLinkTest, AReaderThatCannotStartLeavesNothingOpen) {
  PtyPort pty(11);
  SerialLink link;
  qov::platform::testing::FailNextReaderStart();
  EXPECT_FALSE(link.Open(11, 9600));
  EXPECT_FALSE(link.IsOpen());
  // The port was released: the next opening (exclusive) succeeds.
  EXPECT_TRUE(link.Open(11, 9600));
}

}  // namespace
