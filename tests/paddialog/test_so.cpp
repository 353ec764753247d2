// QOVDLL.so loaded by a program without Qt: with the offscreen platform the dialog runs on the
// library's own GUI thread; without any display the export gives its "could not run" result at
// once, and the program goes on (no abort).
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "tests/paddialog/PadDialogSupport.h"

namespace qov::test {
namespace {

struct CallerRun {
  int exitCode = -1;
  std::string out;
};

// Runs the caller with the environment changes (an empty value unsets the variable).
CallerRun RunCaller(const std::map<std::string, std::string>& env, int port) {
  int pipeFd[2];
  if (::pipe(pipeFd) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFd[1], 1);
    ::close(pipeFd[0]);
    for (const auto& [k, v] : env) {
      if (v.empty())
        ::unsetenv(k.c_str());
      else
        ::setenv(k.c_str(), v.c_str(), 1);
    }
    const std::string portText = std::to_string(port);
    ::execl(QOV_PADDIALOG_CALLER, QOV_PADDIALOG_CALLER, QOV_DLL_PATH, portText.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(pipeFd[1]);
  CallerRun r;
  char buf[512];
  ssize_t n;
  while ((n = ::read(pipeFd[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
  ::close(pipeFd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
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

TEST_F(SoTest, OffscreenDialogRunsInAProgramWithoutQt) {
  qov::tools::PadSim sim(kSimPort);
  sim.Always(0xA0, PadAck());
  sim.Answer(0xA3, qov::tools::PadSim::Frame(0xB3, "03579"));
  const CallerRun r = RunCaller({{"QT_QPA_PLATFORM", "offscreen"}}, kSimPort);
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
    const CallerRun r = RunCaller(env, kSimPort);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "result=-2 len=0008 data=" + HexOf(Cp949("패드이상")) + "\n");
  }
  EXPECT_TRUE(sim.Frames().empty());  // the pad was never spoken to
}

}  // namespace
}  // namespace qov::test
