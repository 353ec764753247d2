#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/paths.h"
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
