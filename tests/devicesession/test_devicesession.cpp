// The device session on pseudo-terminal pairs: the bytes the device sends reach the feed in
// order, each wait ends where its kind says, a hang-up comes after the bytes before it, and the
// session writes what it is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/seriallink.h"
#include "qovdll/core/DeviceSession.h"
#include "tests/platform/PtyPair.h"
#include "tests/support/TestSupport.h"

namespace {

using qov::DeviceSession;
using qov::SessionEnd;
namespace plat = qov::platform;

// A device whose parser makes an event of every 'E'.
struct Fed {
  std::string bytes;
  bool operator()(unsigned char b) {
    bytes += static_cast<char>(b);
    return b == 'E';
  }
};

// Waits until the link's reader has taken count bytes, so that they are all queued together.
bool WaitQueued(const DeviceSession& session, uint64_t count) {
  const plat::Deadline until = plat::DeadlineAfter(10000);
  while (session.Link().BytesRead() < count && plat::LinkClock::now() < until) plat::SleepMs(1);
  return session.Link().BytesRead() >= count;
}

enum class Kind { Await, AwaitLast };

SessionEnd Wait(DeviceSession& session, Kind kind, uint32_t ms, Fed& fed) {
  const plat::Deadline until = plat::DeadlineAfter(ms);
  return kind == Kind::Await ? session.Await(until, fed) : session.AwaitLast(until, fed);
}

class DeviceSessionTest : public ::testing::Test {
 protected:
  qov::test::TempRoot tmp_;
};

// Two answers queued together: the first ends Await, and what is left waits for the next call;
// AwaitLast feeds everything queued with them before it ends. Silence ends at the deadline.
TEST_F(DeviceSessionTest, EachWaitEndsWhereItsKindSays) {
  struct Case {
    Kind kind;
    std::vector<std::string> fedPerWait;  // the last wait of each case times out
  };
  const Case cases[] = {
      {Kind::Await, {"abE", "cdE", "f"}},
      {Kind::AwaitLast, {"abEcdEf", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind == Kind::Await ? "Await" : "AwaitLast");
    qov::test::PtyPort pty(4);
    DeviceSession session(9600);
    ASSERT_TRUE(session.Open(4));
    pty.Send("abEcdEf");
    ASSERT_TRUE(WaitQueued(session, 7));
    for (size_t i = 0; i < c.fedPerWait.size(); ++i) {
      const bool last = i + 1 == c.fedPerWait.size();
      Fed fed;
      EXPECT_EQ(Wait(session, c.kind, last ? 100 : 10000, fed),
                last ? SessionEnd::TimedOut : SessionEnd::Event)
          << "wait " << i;
      EXPECT_EQ(fed.bytes, c.fedPerWait[i]) << "wait " << i;
    }
    session.Close();
    EXPECT_FALSE(session.IsOpen());
  }
}

TEST_F(DeviceSessionTest, AHangUpEndsEitherWaitAfterTheBytesBeforeIt) {
  for (Kind kind : {Kind::Await, Kind::AwaitLast}) {
    SCOPED_TRACE(kind == Kind::Await ? "Await" : "AwaitLast");
    qov::test::PtyPort pty(5);
    DeviceSession session(38400);
    ASSERT_TRUE(session.Open(5));
    pty.Send("xy");
    ASSERT_TRUE(WaitQueued(session, 2));
    pty.CloseMaster();
    Fed fed;
    EXPECT_EQ(Wait(session, kind, 10000, fed), SessionEnd::HungUp);
    EXPECT_EQ(fed.bytes, "xy");
    EXPECT_FALSE(session.Write("z", 1));
  }
}

TEST_F(DeviceSessionTest, WritesEveryByteAndOpensOnlyAPortThatIsThere) {
  qov::test::PtyPort pty(6);
  DeviceSession session(9600, qov::DtrOnClose::Drop);
  EXPECT_FALSE(session.Open(7));
  EXPECT_FALSE(session.IsOpen());
  EXPECT_FALSE(session.Write("x", 1));
  ASSERT_TRUE(session.Open(6));
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  ASSERT_TRUE(session.Write(all.data(), all.size()));
  EXPECT_EQ(pty.Read(all.size()), all);
  session.Close();
  session.Close();  // a closed session closes again without harm
  EXPECT_FALSE(session.IsOpen());
}

}  // namespace
