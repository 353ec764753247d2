// QOVDLL.so loaded by a program without Qt: with the offscreen platform the dialog runs on the
// library's own GUI thread; without any display the export gives its "could not run" result at
// once, and the program goes on (no abort); a C program that has shown a dialog ends without a
// word on its standard error, whether it closes the library first or not.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop/DesktopTestSupport.h"
#include "tests/paddialog/PadDialogSupport.h"

namespace qov::test {
namespace {

struct ProgramRun {
  int exitCode = -1;
  std::string out, err;
  bool late = false;  // killed at its deadline
};

// Runs a program (looked up on PATH when its name has no slash) with the environment changes
// (an empty value unsets the variable), its standard output and error kept apart. A program
// still running after deadlineSec (a dialog whose time-out never came) is killed, and the
// test fails there with its name.
ProgramRun RunProgram(const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& env, int deadlineSec = 20) {
  int outPipe[2], errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return {};
  if (::pipe2(errPipe, O_CLOEXEC) != 0) return {};
  const pid_t self = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    EndWithParent(self, SIGKILL);
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    for (const auto& [k, v] : env) {
      if (v.empty())
        ::unsetenv(k.c_str());
      else
        ::setenv(k.c_str(), v.c_str(), 1);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  ProgramRun r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(deadlineSec);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* into[2] = {&r.out, &r.err};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      r.late = true;
      break;
    }
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[512];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  for (const pollfd& p : fds)
    if (p.fd >= 0) ::close(p.fd);
  if (r.late) {
    ::kill(pid, SIGKILL);
    ADD_FAILURE() << argv[0] << " was still running after " << deadlineSec << " s; killed";
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// The cashier program in miniature with its one dialog call; its standard output.
ProgramRun RunCaller(const std::map<std::string, std::string>& env, int port) {
  return RunProgram({QOV_PADDIALOG_CALLER, QOV_DLL_PATH, std::to_string(port)}, env);
}

std::string HexOf(const std::string& bytes) {
  std::string s;
  char b[3];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X", c);
    s += b;
  }
  return s;
}

class SoTest : public PadRootTest {};

using qov::test::XvfbServer;

TEST_F(SoTest, OffscreenDialogRunsInAProgramWithoutQt) {
  qov::tools::PadSim sim(kSimPort);
  sim.Always(0xA0, PadAck());
  sim.Answer(0xA3, qov::tools::PadSim::Frame(0xB3, "03579"));
  const ProgramRun r = RunCaller({{"QT_QPA_PLATFORM", "offscreen"}}, kSimPort);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "result=0 len=0003 data=" + HexOf("579") + "\n");
  EXPECT_NE(ReadFile(root_.TodaysLog()).find("][Data[***]\r\n"), std::string::npos);
}

TEST_F(SoTest, WithoutADisplayTheExportDoesNotRunAndDoesNotAbort) {
  qov::tools::PadSim sim(kSimPort);
  sim.Always(0xA0, PadAck());
  const std::map<std::string, std::string> cases[] = {
      {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
      {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":4711"}},  // no X server there
      {{"QT_QPA_PLATFORM", "nosuchplatform"}, {"DISPLAY", ""}},
  };
  for (const auto& env : cases) {
    SCOPED_TRACE(env.begin()->second);
    const ProgramRun r = RunCaller(env, kSimPort);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "result=-2 len=0008 data=" + HexOf(Cp949("패드이상")) + "\n");
  }
  EXPECT_TRUE(sim.Frames().empty());  // the pad was never spoken to
}

// The library's GUI thread and its application object end before the program's own exit, and
// at the library's close: nothing of Qt is taken down on the wrong thread or after its parts.
// Both headless and on an X server, whose platform keeps timers of its own.
TEST_F(SoTest, ProgramInCThatShowedADialogEndsWithoutAWordOnStandardError) {
  qov::tools::PadSim sim(kSimPort);
  sim.Always(0xA0, PadAck());  // the PIN request gets no answer: the dialog's 1 s time-out ends it
  // Qt's own notice of a missing runtime folder would speak for itself, not for the library.
  const std::string runtime = root_.root() + "/runtime";
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  XvfbServer xvfb;
  struct Case {
    std::string platform;
    const char* close;
  };
  std::vector<Case> cases = {{"offscreen", "keep"}, {"offscreen", "close"}};
  if (xvfb.ok()) cases.insert(cases.end(), {{"xcb", "keep"}, {"xcb", "close"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform + " " + c.close);
    const ProgramRun r =
        RunProgram({QOV_EXIT_CALLER, QOV_DLL_PATH, std::to_string(kSimPort), c.close},
                   {{"QT_QPA_PLATFORM", c.platform},
                    {"DISPLAY", xvfb.display()},
                    {"XDG_RUNTIME_DIR", runtime}});
    if (r.late) break;  // the next would hang as well
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "result=-1\n");
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(sim.FramesOf(0xA3).size(), cases.size());  // every dialog ran
  if (!xvfb.ok()) QOV_WINDOW_TEST_UNAVAILABLE("no X server for the xcb platform: " << xvfb.why());
}

// Qt's own exit handlers, which run after the library's, still take apart objects that were
// made on the library's GUI thread (the instances of the plugins it loaded) and read that
// thread's Qt data: had the thread ended, they would read freed memory, which crashes the exit
// only now and then. Memcheck sees every such read: each run must end without one.
TEST_F(SoTest, ProgramInCThatShowedADialogReadsNoFreedMemoryAsItExits) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "memcheck cannot run a library built with a sanitizer";
#endif
  const ProgramRun version = RunProgram({"valgrind", "--version"}, {});
  if (version.exitCode != 0) GTEST_SKIP() << "valgrind is needed";
  qov::tools::PadSim sim(kSimPort);
  sim.Always(0xA0, PadAck());  // no answer to the PIN request: the dialog's 1 s time-out ends it
  const std::string runtime = root_.root() + "/runtime";
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  for (const char* close : {"keep", "close"}) {
    SCOPED_TRACE(close);
    const std::string log = root_.root() + "/memcheck-" + close + ".log";
    // Memcheck runs the program many times slower than it runs alone.
    const ProgramRun r = RunProgram(
        {"valgrind", "-q", "--error-exitcode=97", "--suppressions=" QOV_MEMCHECK_SUPPRESSIONS,
         "--log-file=" + log, QOV_EXIT_CALLER, QOV_DLL_PATH, std::to_string(kSimPort), close},
        {{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", runtime}}, 90);
    if (r.late) break;
    EXPECT_EQ(r.exitCode, 0) << ReadFile(log);
    // The dialog's own time-out (a dialog that could not run gives -2); memcheck's slowness may
    // end it before the PIN request goes out, so the pad's record is not counted here.
    EXPECT_EQ(r.out, "result=-1\n");
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
}  // namespace qov::test
