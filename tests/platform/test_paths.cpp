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
      {"COM3", ports + "/COM3"},     {"\\\\.\\COM3", ports + "/COM3"}, {"//./com3", ports + "/COM3"},
      {"COM1", "/dev/ttyS0"},        {"COM12", "/dev/ttyS11"},         {"LPT1", "/dev/lp0"},
      {"COM0", ""},                  {"COM", ""},                      {"COMx", ""},
      {"PRN", ""},                   {"COM99999999999", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::PortDevice(c.name), c.device) << c.name;
}
