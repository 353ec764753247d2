#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/paths_testing.h"
#include "tests/support/TestSupport.h"

namespace plat = qov::platform;
using qov::test::TempRoot;

TEST(Paths, DriveFolderMatchesExistingComponentsWithoutCase) {
  TempRoot t;
  std::string drive = t.root() + "/drive_c";
  ::mkdir(drive.c_str(), 0700);
  ::mkdir((drive + "/PlumVale").c_str(), 0700);
  qov::test::WriteFile(drive + "/PlumVale/tendro.ini", "x");
  EXPECT_EQ(plat::MapWindowsPath("C:\\plumvale\\TENDRO.ini"), drive + "/PlumVale/tendro.ini");
  EXPECT_EQ(plat::MapWindowsPath("c:/PLUMVALE/new.ini"), drive + "/PlumVale/new.ini");
  // A missing component keeps its own spelling.
  EXPECT_EQ(plat::MapWindowsPath("C:\\Other\\A.txt"), drive + "/Other/A.txt");
}

TEST(Paths, ParentComponentsAreRefused) {
  TempRoot t;
  EXPECT_EQ(plat::ResolveUnder(t.root(), "a/../../etc/passwd"), "");
  EXPECT_EQ(plat::MapWindowsPath("C:\\..\\x"), "");
}

TEST(Paths, RootAndHomeFollowTheEnvironment) {
  TempRoot t;
  EXPECT_EQ(plat::QovRoot(), t.root());
  EXPECT_EQ(plat::HomeDir(), t.home());
  ::unsetenv("QOV_ROOT");
  EXPECT_EQ(plat::QovRoot(), t.home() + "/.local/share/qov");
}

namespace {

// No HOME, no QOV_ROOT, and a password database that has no entry for the user; a trace file.
class NoHome : public ::testing::Test {
 protected:
  void SetUp() override {
    trace_ = t_.path() + "/trace.txt";
    ::setenv("QOV_TRACE", trace_.c_str(), 1);
    ::unsetenv("HOME");
    ::unsetenv("QOV_ROOT");
    plat::testing::SetPasswdHomeSource([](unsigned, std::string*) { return false; });
  }
  void TearDown() override {
    plat::testing::SetPasswdHomeSource(nullptr);
    ::unsetenv("QOV_TRACE");
  }
  std::string Trace() const { return qov::test::ReadFile(trace_); }

  TempRoot t_;  // restores HOME and QOV_ROOT when it goes
  std::string trace_;
};

}  // namespace

// Without a home the system has no root: nothing is looked for in the temporary folder or any
// other place that others may write, and each call that needed the root says so in one line.
TEST_F(NoHome, CallsThatNeedTheRootFailWithOneTraceLine) {
  EXPECT_EQ(plat::HomeDir(), "");
  EXPECT_EQ(Trace(), "");  // the profile folder alone is no fault
  const std::string line = "no QOV_ROOT and no home folder (HOME unset, no passwd entry for uid " +
                           std::to_string(::getuid()) +
                           "): no key file, port or drive is looked for\n";
  struct Case {
    const char* name;
    std::function<std::string()> call;
  } cases[] = {
      {"QovRoot", [] { return plat::QovRoot(); }},
      {"MapWindowsPath", [] { return plat::MapWindowsPath("C:\\plumvale\\tendro.ini"); }},
      {"PortDevice COM3", [] { return plat::PortDevice("COM3"); }},
      {"PortDevice LPT1", [] { return plat::PortDevice("LPT1"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qov::test::WriteFile(trace_, "");
    EXPECT_EQ(c.call(), "");
    EXPECT_EQ(Trace(), line);
  }
  // Only the inverse mapping needs no root: the path comes back as it is, without a line.
  qov::test::WriteFile(trace_, "");
  EXPECT_EQ(plat::WindowsPathOf("/tmp/.local/share/qov/drive_c/x"),
            "/tmp/.local/share/qov/drive_c/x");
  EXPECT_EQ(Trace(), "");
}

// The password database's home stands in for HOME, and QOV_ROOT alone is enough.
TEST_F(NoHome, ThePasswdEntryOrQovRootGiveTheRoot) {
  plat::testing::SetPasswdHomeSource([](unsigned uid, std::string* home) {
    *home = "/srv/till" + std::to_string(uid);
    return true;
  });
  const std::string home = "/srv/till" + std::to_string(::getuid());
  EXPECT_EQ(plat::HomeDir(), home);
  EXPECT_EQ(plat::QovRoot(), home + "/.local/share/qov");
  plat::testing::SetPasswdHomeSource([](unsigned, std::string*) { return false; });
  ::setenv("QOV_ROOT", t_.root().c_str(), 1);
  EXPECT_EQ(plat::QovRoot(), t_.root());
  EXPECT_EQ(plat::PortDevice("COM1"), "/dev/ttyS0");
  EXPECT_EQ(Trace(), "");
}

namespace {

// Runs program with exactly the environment env and returns what it printed.
std::string RunWithEnvironment(const std::string& program, std::vector<std::string> env) {
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::execve(program.c_str(), argv, envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    text += "[exit " + std::to_string(status) + "]";
  return text;
}

}  // namespace

// A program that runs with more rights than its caller (here set-user-ID to another user, run by
// root) reads none of the variables: not the root, the home or the trace file its caller chose.
TEST(Paths, ASetUserIdProgramTrustsNoVariable) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a set-user-ID program of another user needs root";
  TempRoot t;
  // The trace file's folder is open to all, so that only the variable decides where it goes.
  const std::string open = t.path() + "/open";
  const std::string probe = t.path() + "/probe", trace = open + "/trace.txt";
  ASSERT_EQ(::chmod(t.path().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  ASSERT_FALSE(qov::test::ReadFile(QOV_PATHS_PROBE).empty());
  qov::test::WriteFile(probe, qov::test::ReadFile(QOV_PATHS_PROBE), 0755);
  const std::vector<std::string> env = {"QOV_ROOT=" + t.root(), "HOME=" + t.home(),
                                        "QOV_TRACE=" + trace};
  // As it is, the program takes its caller's word.
  EXPECT_EQ(RunWithEnvironment(probe, env),
            "QOV_ROOT=[" + t.root() + "]\nHOME=[" + t.home() + "]\nroot=[" + t.root() + "]\n");
  EXPECT_EQ(qov::test::ReadFile(trace), "probe\n");
  ::unlink(trace.c_str());

  ASSERT_EQ(::chown(probe.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(probe.c_str(), 04755), 0);
  const passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(RunWithEnvironment(probe, env),
            "QOV_ROOT=[]\nHOME=[]\nroot=[" + std::string(pw->pw_dir) + "/.local/share/qov]\n");
  EXPECT_FALSE(qov::test::FileExists(trace));
}

TEST(Paths, PortNamesMapToLinksOrDefaultDevices) {
  TempRoot t;
  std::string ports = t.root() + "/ports";
  ::mkdir(ports.c_str(), 0700);
  ASSERT_EQ(::symlink("/dev/null", (ports + "/COM3").c_str()), 0);
  struct Case {
    const char* name;
    std::string device;
  } cases[] = {
      {"COM3", ports + "/COM3"},
      {"\\\\.\\COM3", ports + "/COM3"},
      {"//./com3", ports + "/COM3"},
      {"COM1", "/dev/ttyS0"},
      {"COM12", "/dev/ttyS11"},
      {"LPT1", "/dev/lp0"},
      {"COM0", ""},
      {"COM", ""},
      {"COMx", ""},
      {"PRN", ""},
      {"COM99999999999", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::PortDevice(c.name), c.device) << c.name;
}

TEST(Paths, WindowsPathOfIsTheInverseOfTheMapping) {
  TempRoot t;
  const std::string r = t.root();
  ::mkdir((r + "/drive_c").c_str(), 0700);
  ::mkdir((r + "/drive_c/PlumVale").c_str(), 0700);
  ::mkdir((r + "/drive_c/PlumVale/image").c_str(), 0700);
  qov::test::WriteFile(r + "/drive_c/PlumVale/image/Back.jpg", "x");
  struct Case {
    std::string host, windows;
  } cases[] = {
      {r + "/drive_c/PLUMVALE/image/a.jpg", "C:\\PLUMVALE\\image\\a.jpg"},
      {r + "/drive_d/x.jpg", "D:\\x.jpg"},
      {r + "/drive_c", "C:\\"},
      {"/usr/share/x.jpg", "/usr/share/x.jpg"},
      {r + "/drive_cc/x.jpg", r + "/drive_cc/x.jpg"},
      {r + "/drive_C/x.jpg", r + "/drive_C/x.jpg"},
      {r + "/ports/x", r + "/ports/x"},
      {r + "x/drive_c/a", r + "x/drive_c/a"},
      {"relative/drive_c/a", "relative/drive_c/a"},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::WindowsPathOf(c.host), c.windows) << c.host;

  // There and back: a Windows path in any letter case comes back in the host's.
  const std::string host = plat::MapWindowsPath("c:\\plumvale\\IMAGE\\back.JPG");
  EXPECT_EQ(host, r + "/drive_c/PlumVale/image/Back.jpg");
  EXPECT_EQ(plat::WindowsPathOf(host), "C:\\PlumVale\\image\\Back.jpg");
  EXPECT_EQ(plat::MapWindowsPath(plat::WindowsPathOf(host)), host);

  // Through a link to the root, as a file dialog may hand a path back, and with the root itself
  // a link while the path is the real one.
  const std::string link = t.path() + "/link";
  ASSERT_EQ(::symlink(r.c_str(), link.c_str()), 0);
  EXPECT_EQ(plat::WindowsPathOf(link + "/drive_c/PlumVale/image/Back.jpg"),
            "C:\\PlumVale\\image\\Back.jpg");
  ::setenv("QOV_ROOT", link.c_str(), 1);
  EXPECT_EQ(plat::WindowsPathOf(host), "C:\\PlumVale\\image\\Back.jpg");
}

TEST(Paths, RealPathResolvesLinksAndDots) {
  TempRoot t;
  ::mkdir((t.path() + "/a").c_str(), 0700);
  qov::test::WriteFile(t.path() + "/a/f", "x");
  ASSERT_EQ(::symlink("a", (t.path() + "/l").c_str()), 0);
  char real[4096];
  ASSERT_NE(::realpath(t.path().c_str(), real), nullptr);
  EXPECT_EQ(plat::RealPath(t.path() + "/l/./../a/f"), std::string(real) + "/a/f");
  EXPECT_EQ(plat::RealPath(t.path() + "/l/missing"), "");
  EXPECT_EQ(plat::RealPath(""), "");
}
