// The programs the tests start (a program through ChildProgram, an Xvfb server) end with the
// test process, also when it dies without running a destructor: a crash, a fatal signal or
// ctest's time limit leaves nothing running behind it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// The children of a process, from the kernel's record of its main thread.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> out;
  for (pid_t c; in >> c;) out.push_back(c);
  return out;
}

// Gone, or ended and waiting only for its new parent to take its status.
bool Ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return true;
  const size_t paren = stat.rfind(')');
  return paren == std::string::npos || stat.compare(paren + 2, 1, "Z") == 0;
}

std::string NameOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

TEST(TestChildren, EndWithATestProcessThatDies) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t testProcess = ::fork();
  ASSERT_GE(testProcess, 0);
  if (testProcess == 0) {
    // A test that has started its programs and dies before any destructor runs.
    ::close(ready[0]);
    auto* program = new qov::test::ChildProgram({"sleep", "120"}, {});
    auto* xvfb = new qov::test::XvfbServer();
    const char started = xvfb->ok() && program->Running() ? '1' : '0';
    (void)!::write(ready[1], &started, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char started = 0;
  const bool answered = ::read(ready[0], &started, 1) == 1;
  ::close(ready[0]);
  const std::vector<pid_t> children = ChildrenOf(testProcess);
  ::kill(testProcess, SIGKILL);
  ::waitpid(testProcess, nullptr, 0);
  ASSERT_TRUE(answered && started == '1') << "the test process could not start its programs";
  ASSERT_EQ(children.size(), 2u);
  for (pid_t child : children) {
    const std::string name = NameOf(child);
    if (!qov::test::WaitUntil([&] { return Ended(child); }, 10000)) {
      ADD_FAILURE() << name << " (pid " << child << ") still ran 10 s after its test process died";
      ::kill(child, SIGKILL);
    }
  }
}

}  // namespace
