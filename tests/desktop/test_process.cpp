// Program starts: by path with an argument list, detached, never through a shell; the host
// file of a Windows program path.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <thread>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using qov::platform::ProgramFileFor;
using qov::platform::SpawnDetached;

class Process : public ::testing::Test {
 protected:
  qov::test::TempRoot tmp;
  qov::test::Standins standins{tmp.path() + "/starts.log"};
  std::string drive() const { return tmp.root() + "/drive_c"; }
};

TEST_F(Process, StartsByPathWithItsArgumentsUntouchedAndDetached) {
  // A folder and arguments full of what a shell would act on: none of it may be interpreted.
  const std::string folder = tmp.path() + "/my dir; touch pwned $(touch pwned2) `id`";
  const std::string program = folder + "/Prog 'x\".exe";
  standins.Install(program);
  const std::vector<std::string> args = {"", "two words", "$HOME", "*", "a\"b'c", ";", "|", "\\n"};
  ASSERT_TRUE(SpawnDetached(program, args));
  auto records = standins.WaitFor(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].exe, program);
  std::vector<std::string> expected = {program};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(records[0].argv, expected);
  EXPECT_TRUE(records[0].ownSession);
  EXPECT_FALSE(records[0].childOfCaller);
  EXPECT_FALSE(qov::test::FileExists(tmp.path() + "/pwned"));
  EXPECT_FALSE(qov::test::FileExists("pwned"));
  EXPECT_FALSE(qov::test::FileExists("pwned2"));
}

TEST_F(Process, ProgramsThatCannotStartReportFalse) {
  const std::string plain = tmp.path() + "/plain.txt";
  qov::test::WriteFile(plain, "not a program", 0644);
  const std::string noExec = tmp.path() + "/noexec";
  qov::test::WriteFile(noExec, "#!/bin/sh\n", 0644);
  const std::string badFormat = tmp.path() + "/badformat";
  qov::test::WriteFile(badFormat,
                       "\x7f"
                       "ELFjunk",
                       0755);
  for (const std::string& path : {std::string(), tmp.path() + "/missing", plain, noExec, badFormat,
                                  tmp.path(), std::string("a\0b", 3)})
    EXPECT_FALSE(SpawnDetached(path)) << path;
  EXPECT_TRUE(standins.Settled().empty());
}

TEST_F(Process, NoZombieIsLeftBehind) {
  const std::string program = tmp.path() + "/prog";
  standins.Install(program);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(SpawnDetached(program));
  ASSERT_EQ(standins.WaitFor(3).size(), 3u);
  // Neither the programs nor the helper between us and them are our children.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(Process, WindowsProgramPaths) {
  struct Case {
    const char* installed;  // relative to drive_c, or "" for none
    const char* windows;
    const char* expected;  // relative to drive_c
  } cases[] = {
      {"plumvale/Plumvale_X.exe", "C:\\plumvale\\Plumvale_X.exe", "plumvale/Plumvale_X.exe"},
      // Letter case does not matter, as on Windows; the existing names are used.
      {"PlumVale/WAVEHOUSE.EXE", "C:\\plumvale\\Wavehouse.exe", "PlumVale/WAVEHOUSE.EXE"},
      // The host's program without ".exe".
      {"plumvale/Tavik", "c:\\PLUMVALE\\Tavik.exe", "plumvale/Tavik"},
      // Nothing there: the mapped path, which then does not start.
      {"", "C:\\plumvale\\DeskTop.exe", "plumvale/DeskTop.exe"},
  };
  for (const Case& c : cases) {
    qov::test::TempRoot own;
    if (*c.installed)
      qov::test::Standins(own.path() + "/log").Install(own.root() + "/drive_c/" + c.installed);
    EXPECT_EQ(ProgramFileFor(c.windows), own.root() + "/drive_c/" + c.expected) << c.windows;
  }
  // A path that would climb out of the drive folder maps to nothing.
  EXPECT_EQ(ProgramFileFor("C:\\..\\etc\\passwd"), "");
}

TEST_F(Process, RunningProgramFolder) {
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  std::string path(exe, static_cast<size_t>(n));
  EXPECT_EQ(qov::platform::RunningProgramFolder(), path.substr(0, path.rfind('/')));
}

}  // namespace

namespace {

// Runs fn with standard output going to fd.
template <class Fn>
void WithStdout(int fd, Fn fn) {
  std::fflush(stdout);
  const int saved = ::dup(1);
  ::dup2(fd, 1);
  fn();
  ::dup2(saved, 1);
  ::close(saved);
}

bool Pending(int sig) {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, sig) == 1;
}

sigset_t CurrentMask() {
  sigset_t mask;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return mask;
}

TEST(StandardOutput, TheTextArrivesWhole) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string text(20000, 'x');  // more than one write may take
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  });
  WithStdout(fds[1], [&] { qov::platform::WriteStandardOutput(text + "\n"); });
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(got, text + "\n");
}

// A reader that went away: the caller lives on, with its own mask, and keeps a SIGPIPE of its
// own that was pending before.
TEST(StandardOutput, AGoneReaderNeverEndsTheCaller) {
  struct Case {
    bool callerBlocks, pendingBefore;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
    const bool callerBlocks = c.callerBlocks;
    sigset_t pipeOnly, before;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    ::pthread_sigmask(callerBlocks ? SIG_BLOCK : SIG_UNBLOCK, &pipeOnly, &before);
    if (c.pendingBefore) ::raise(SIGPIPE);  // the caller's own, held by its mask
    const sigset_t mask = CurrentMask();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    WithStdout(fds[1], [] { qov::platform::WriteStandardOutput("Power off refused: x\n"); });
    ::close(fds[1]);
    const sigset_t after = CurrentMask();
    EXPECT_EQ(sigismember(&after, SIGPIPE), sigismember(&mask, SIGPIPE)) << callerBlocks;
    EXPECT_EQ(Pending(SIGPIPE), c.pendingBefore) << callerBlocks;
    if (c.pendingBefore) {
      const timespec zero{0, 0};
      EXPECT_EQ(::sigtimedwait(&pipeOnly, nullptr, &zero), SIGPIPE);
      EXPECT_FALSE(Pending(SIGPIPE));  // one signal, not one more from the write
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
}

}  // namespace
