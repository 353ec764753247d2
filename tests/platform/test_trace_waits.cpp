#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/clock.h"
#include "platform/trace.h"
#include "platform/waits.h"
#include "platform/waits_testing.h"
#include "tests/support/TestSupport.h"

namespace plat = qov::platform;

TEST(Trace, FileSinkAppendsAndUnsetDrops) {
  qov::test::TempRoot t;
  std::string file = t.path() + "/trace.txt";
  ::unsetenv("QOV_TRACE");
  plat::TraceOutput("dropped\n");
  EXPECT_FALSE(qov::test::FileExists(file));
  ::setenv("QOV_TRACE", file.c_str(), 1);
  plat::TraceOutput("one\n");
  plat::TraceOutput("two\n");
  plat::TraceOutput(nullptr);
  ::unsetenv("QOV_TRACE");
  EXPECT_EQ(qov::test::ReadFile(file), "one\ntwo\n");
}

TEST(Waits, ScaleAppliesOnlyWhileSetAndNeverReachesZero) {
  EXPECT_EQ(plat::ScaledWait(15000), 15000u);
  {
    plat::testing::ScopedWaitScale s(10);
    EXPECT_EQ(plat::ScaledWait(15000), 150u);
    EXPECT_EQ(plat::ScaledWait(20), 1u);
    EXPECT_EQ(plat::ScaledWait(0), 0u);
  }
  EXPECT_EQ(plat::ScaledWait(2000), 2000u);
}

TEST(Clock, TickCountFollowsSleep) {
  uint32_t before = plat::TickCount();
  plat::SleepMs(30);
  uint32_t spent = plat::TickCount() - before;
  EXPECT_GE(spent, 30u);
  plat::LocalTime now = plat::Now();
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.millisecond, 0);
  EXPECT_LE(now.millisecond, 999);
}
