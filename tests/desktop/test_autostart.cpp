// The Run key as XDG autostart entries: the files byte for byte, names as the registry
// matches them, a key that does not open, writes and deletes that fail.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/autostart.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace qov::platform;
using qov::test::Cp949;
using qov::test::ReadFile;

class Autostart : public ::testing::Test {
 protected:
  void SetUp() override {
    config = tmp.path() + "/config";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }
  std::string Entry(const std::string& name) const {
    return config + "/autostart/" + name + ".desktop";
  }

  qov::test::TempRoot tmp;
  std::string config;
};

TEST_F(Autostart, FolderFromTheEnvironment) {
  EXPECT_EQ(AutostartFolder(), config + "/autostart");
  // Without an absolute XDG_CONFIG_HOME the folder is under the home folder.
  for (const char* value : {"", "relative/dir"}) {
    ::setenv("XDG_CONFIG_HOME", value, 1);
    EXPECT_EQ(AutostartFolder(), tmp.home() + "/.config/autostart") << value;
  }
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(AutostartFolder(), tmp.home() + "/.config/autostart");
}

TEST_F(Autostart, EntryFileByteForByte) {
  // The program exists on the drive folder without ".exe", as a host program would.
  qov::test::Standins(tmp.path() + "/log").Install(tmp.root() + "/drive_c/plumvale/Tavik");
  ASSERT_FALSE(qov::test::FileExists(config));
  ASSERT_TRUE(WriteRunValue("Tavik", "C:\\plumvale\\Tavik.exe"));
  EXPECT_EQ(ReadFile(Entry("Tavik")), "[Desktop Entry]\n"
                                      "Type=Application\n"
                                      "Name=Tavik\n"
                                      "Exec=\"" +
                                          tmp.root() +
                                          "/drive_c/plumvale/Tavik\"\n"
                                          "X-QOV-RunValue=C:\\\\plumvale\\\\Tavik.exe\n");
  EXPECT_EQ(qov::test::FileMode(Entry("Tavik")), 0644);
  std::string data;
  ASSERT_TRUE(ReadRunValue("Tavik", &data));
  EXPECT_EQ(data, "C:\\plumvale\\Tavik.exe");
}

TEST_F(Autostart, ExecLineQuotesWhatTheEntryFormatReserves) {
  // A drive folder whose path holds a blank, quotes, '$', '`', '%' and a backslash.
  const std::string root = tmp.path() + "/odd root \"q\" $x `y` 50% a\\b";
  ::setenv("QOV_ROOT", root.c_str(), 1);
  ASSERT_TRUE(WriteRunValue("Odd", "C:\\p\\run.exe"));
  const std::string text = ReadFile(Entry("Odd"));
  const std::string expected =
      "Exec=\"" + tmp.path() +
      "/odd root \\\\\"q\\\\\" \\\\$x \\\\`y\\\\` 50%% a\\\\\\\\b/drive_c/p/run.exe\"\n";
  EXPECT_NE(text.find(expected), std::string::npos) << text;
}

TEST_F(Autostart, KoreanNamesAndDataAreUtf8InTheFileAndCp949Back) {
  const std::string name = Cp949("라디오");
  const std::string value = Cp949("C:\\매장\\라디오.exe");
  ASSERT_TRUE(WriteRunValue(name, value));
  const std::string text = ReadFile(Entry(name));
  EXPECT_NE(text.find("Name=라디오\n"), std::string::npos);
  EXPECT_NE(text.find("X-QOV-RunValue=C:\\\\매장\\\\라디오.exe\n"), std::string::npos);
  std::string data;
  ASSERT_TRUE(ReadRunValue(name, &data));
  EXPECT_EQ(data, value);
}

TEST_F(Autostart, NamesMatchWithoutRegardToCaseButAreListedAsStored) {
  ASSERT_TRUE(WriteRunValue("plumvalexdesktop", "C:\\a.exe"));
  std::vector<std::string> names;
  ASSERT_TRUE(RunValueNames(&names));
  EXPECT_EQ(names, std::vector<std::string>{"plumvalexdesktop"});
  // A write under another letter case replaces that entry, as the registry keeps one value.
  ASSERT_TRUE(WriteRunValue("PlumvaleXDesktop", "C:\\b.exe"));
  ASSERT_TRUE(RunValueNames(&names));
  EXPECT_EQ(names, std::vector<std::string>{"plumvalexdesktop"});
  std::string data;
  ASSERT_TRUE(ReadRunValue("PLUMVALEXDESKTOP", &data));
  EXPECT_EQ(data, "C:\\b.exe");
  ASSERT_TRUE(DeleteRunValue("PlumvaleXDesktop"));
  ASSERT_TRUE(RunValueNames(&names));
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(DeleteRunValue("PlumvaleXDesktop"));
}

TEST_F(Autostart, ListingSkipsWhatIsNoEntry) {
  ::mkdir(config.c_str(), 0700);
  ::mkdir((config + "/autostart").c_str(), 0700);
  for (const char* f : {"notes.txt", ".desktop", "b.desktop", "a.desktop", "a.desktop.bak"})
    qov::test::WriteFile(config + "/autostart/" + f, "");
  std::vector<std::string> names;
  ASSERT_TRUE(RunValueNames(&names));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

TEST_F(Autostart, AMissingFolderIsAnEmptyKeyAndAFileInItsPlaceDoesNotOpen) {
  std::vector<std::string> names{"stale"};
  EXPECT_TRUE(RunKeyOpens());
  EXPECT_TRUE(RunValueNames(&names));
  EXPECT_TRUE(names.empty());
  ::mkdir(config.c_str(), 0700);
  qov::test::WriteFile(config + "/autostart", "a file");
  EXPECT_FALSE(RunKeyOpens());
  EXPECT_FALSE(RunValueNames(&names));
  EXPECT_FALSE(WriteRunValue("Tavik", "C:\\plumvale\\Tavik.exe"));
  EXPECT_EQ(ReadFile(config + "/autostart"), "a file");
}

TEST_F(Autostart, RefusedNamesAndFailedWritesChangeNothing) {
  for (const std::string& bad : {std::string(), std::string("."), std::string(".."),
                                 std::string("a/b"), std::string("a\0b", 3), std::string(300, 'x')})
    EXPECT_FALSE(WriteRunValue(bad, "C:\\a.exe")) << bad;
  // Data that maps to no host path.
  EXPECT_FALSE(WriteRunValue("Up", "C:\\..\\x.exe"));
  // An entry that is a folder cannot be replaced; the folder is left as it was.
  ::mkdir(config.c_str(), 0700);
  ::mkdir((config + "/autostart").c_str(), 0700);
  ::mkdir(Entry("Tavik").c_str(), 0700);
  qov::test::WriteFile(Entry("Tavik") + "/keep", "x");
  EXPECT_FALSE(WriteRunValue("Tavik", "C:\\plumvale\\Tavik.exe"));
  EXPECT_FALSE(DeleteRunValue("Tavik"));
  EXPECT_EQ(ReadFile(Entry("Tavik") + "/keep"), "x");
  std::vector<std::string> names;
  ASSERT_TRUE(RunValueNames(&names));
  EXPECT_EQ(names, std::vector<std::string>{"Tavik"});  // no temporary file is left either
}

}  // namespace
