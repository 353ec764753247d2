/*
 * Tests tracing, wait scaling and the clock. TraceOutput appends lines to the file QOV_TRACE names
 * and drops them when it is unset; a table of setups then checks which existing files it refuses,
 * with standard error redirected by StderrToFile so the refusal message can be compared.
 * ScaledWait is checked inside and outside a ScopedWaitScale, and TickCount and Now against
 * SleepMs.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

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
  // With QOV_TRACE unset the line goes nowhere and no file is made.
  plat::TraceOutput("dropped\n");
  EXPECT_FALSE(qov::test::FileExists(file));
  ::setenv("QOV_TRACE", file.c_str(), 1);
  plat::TraceOutput("one\n");
  plat::TraceOutput("two\n");
  // A null line is accepted and adds nothing, so the file holds exactly the two lines.
  plat::TraceOutput(nullptr);
  ::unsetenv("QOV_TRACE");
  EXPECT_EQ(qov::test::ReadFile(file), "one\ntwo\n");
}

namespace {

// Standard error goes to a file while it lives.
class StderrToFile {
 public:
  explicit StderrToFile(const std::string& path) {
    // Flushing first keeps earlier buffered output on the real standard error.
    std::fflush(stderr);
    // The duplicate of descriptor 2 is what the destructor puts back.
    saved_ = ::dup(2);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrToFile() {
    // Lines buffered during capture must reach the file before descriptor 2 is switched back.
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

}  // namespace

// The trace file is the user's own: a looser one is narrowed to 0600; a link (even one to a file
// of the user's), another user's file or one that is no regular file is never written, and
// standard error names it once. Owners other than the user need root to set.
TEST(Trace, LinksModesAndOwnersOfTheTraceFile) {
  // Only root can chown a file to 65534, which the last row needs.
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    std::function<void(const std::string& sink, const std::string& elsewhere)> setup;
    std::string refused;  // the reason named on standard error, "" when the lines go in
    bool needsRoot;
  } cases[] = {
      {"a new file", [](const std::string&, const std::string&) {}, "", false},
      {"a file of 0666",
       [](const std::string& sink, const std::string&) {
         // chmod sets 0666 whatever mode the write and umask left, so narrowing to 0600 is really
         // tested.
         qov::test::WriteFile(sink, "earlier\n", 0666);
         ::chmod(sink.c_str(), 0666);
       },
       "", false},
      {"a link to a file",
       [](const std::string& sink, const std::string& elsewhere) {
         qov::test::WriteFile(elsewhere, "earlier\n", 0600);
         EXPECT_EQ(::symlink(elsewhere.c_str(), sink.c_str()), 0);
       },
       "a symbolic link", false},
      {"a dangling link",
       [](const std::string& sink, const std::string& elsewhere) {
         EXPECT_EQ(::symlink(elsewhere.c_str(), sink.c_str()), 0);
       },
       "a symbolic link", false},
      {"a pipe",
       [](const std::string& sink, const std::string&) {
         EXPECT_EQ(::mkfifo(sink.c_str(), 0600), 0);
       },
       "not a regular file or folder", false},
      {"another user's file",
       [](const std::string& sink, const std::string&) {
         qov::test::WriteFile(sink, "earlier\n", 0666);
         ::chmod(sink.c_str(), 0666);
         EXPECT_EQ(::chown(sink.c_str(), 65534, 65534), 0);
       },
       "owned by another user", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && !root) {
      std::printf("row \"%s\" left out: setting another owner needs root\n", c.name);
      continue;
    }
    qov::test::TempRoot t;
    const std::string sink = t.path() + "/trace.txt", elsewhere = t.path() + "/elsewhere";
    const std::string err = t.path() + "/stderr.txt";
    c.setup(sink, elsewhere);
    struct stat before {};
    // Whether the file existed decides if "earlier" must precede the new lines; before keeps mode
    // and owner for refused rows.
    const bool existed = ::lstat(sink.c_str(), &before) == 0;
    ::setenv("QOV_TRACE", sink.c_str(), 1);
    {
      StderrToFile capture(err);
      plat::TraceOutput("one\n");
      plat::TraceOutput("two\n");
    }
    ::unsetenv("QOV_TRACE");
    struct stat after {};
    // lstat examines a link itself, not its target.
    ASSERT_EQ(::lstat(sink.c_str(), &after), 0);
    if (c.refused.empty()) {
      EXPECT_EQ(qov::test::ReadFile(sink), std::string(existed ? "earlier\n" : "") + "one\ntwo\n");
      // 07777 keeps permission and special bits; a 0666 file must come out as 0600.
      EXPECT_EQ(after.st_mode & 07777, 0600u);
      EXPECT_EQ(qov::test::ReadFile(err), "");
      continue;
    }
    EXPECT_EQ(after.st_mode, before.st_mode) << "left as it was";
    EXPECT_EQ(after.st_uid, before.st_uid);
    // A pipe would block a read, so only a regular file's contents are checked.
    if (S_ISREG(after.st_mode)) {
      EXPECT_EQ(qov::test::ReadFile(sink), "earlier\n");
    }
    // The dangling link's target never exists; the other link's target must be untouched.
    if (qov::test::FileExists(elsewhere)) {
      EXPECT_EQ(qov::test::ReadFile(elsewhere), "earlier\n") << "written through the link";
    }
    // Two lines were written but exactly one message must appear.
    EXPECT_EQ(qov::test::ReadFile(err),
              "trace file [" + sink + "] refused (" + c.refused + "): its lines are dropped\n");
  }
}

TEST(Waits, ScaleAppliesOnlyWhileSetAndNeverReachesZero) {
  EXPECT_EQ(plat::ScaledWait(15000), 15000u);
  {
    plat::testing::ScopedWaitScale s(10);
    // Under scale 10, 15000 becomes 150, and 20, which would fall below 1, is held at 1; only 0
    // stays 0.
    EXPECT_EQ(plat::ScaledWait(15000), 150u);
    EXPECT_EQ(plat::ScaledWait(20), 1u);
    EXPECT_EQ(plat::ScaledWait(0), 0u);
  }
  // Leaving the scope restores the unscaled wait.
  EXPECT_EQ(plat::ScaledWait(2000), 2000u);
}

TEST(Clock, TickCountFollowsSleep) {
  uint32_t before = plat::TickCount();
  plat::SleepMs(30);
  // Unsigned subtraction gives the right span even if the 32-bit count wraps between reads.
  uint32_t spent = plat::TickCount() - before;
  EXPECT_GE(spent, 30u);
  plat::LocalTime now = plat::Now();
  // The year bound only checks that the clock was set; milliseconds must lie in 0 to 999.
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.millisecond, 0);
  EXPECT_LE(now.millisecond, 999);
}
