// The launcher's settings files written byte for byte (the rest of a file kept), its web
// addresses and its paths.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "desktop/core/Launcher.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace qov::desktop;
using qov::test::Cp949;
using qov::test::ReadFile;

class Launcher : public ::testing::Test {
 protected:
  void SetUp() override { ::mkdir((tmp.root() + "/drive_c").c_str(), 0700); }
  std::string Plumvale(const char* folderName = "plumvale") {
    const std::string dir = tmp.root() + "/drive_c/" + folderName;
    ::mkdir(dir.c_str(), 0700);
    return dir;
  }
  qov::test::TempRoot tmp;
};

const char kDefaults[] =
    "HostIP=127.0.0.1\r\nNotCommSvr=1\r\nCommSvrPrtOnly=0\r\nuseKitComm=0\r\n"
    "kitCommIP1=\r\nkitCommIP2=\r\nkitCommIP3=\r\nkitCommIP4=\r\nkitCommIP5=\r\n"
    "kitCommIP6=\r\nkitCommIP7=\r\nkitCommIP8=\r\nkitCommIP9=\r\nkitCommIP10=\r\n";

TEST_F(Launcher, SingleStoreDefaultsIntoNewFiles) {
  const std::string dir = Plumvale();
  std::string failed = "untouched";
  ASSERT_TRUE(WriteEntries(SingleStoreEntries(), &failed));
  EXPECT_EQ(failed, "untouched");
  EXPECT_EQ(ReadFile(dir + "/TENDRO.ini"), std::string("[TENDRO]\r\n") + kDefaults);
  EXPECT_EQ(ReadFile(dir + "/servers.ini"), "[POS]\r\naddress=127.0.0.1\r\n");
}

TEST_F(Launcher, SingleStoreDefaultsKeepTheRestOfTheFiles) {
  // The installation's own files, with other names' letter case, other keys, comments and
  // values to be replaced, one with LF line ends.
  const std::string dir = Plumvale("PlumVale");
  qov::test::WriteFile(
      dir + "/tendro.ini",
      Cp949("; 매장 설정\r\n[Tendro]\r\nShopName=맛집\r\nhostip = 10.0.0.9\r\n"
            "KITCOMMIP3=10.0.0.3\r\nDesktop=C:\\a.jpg\r\n\r\n[OTHER]\r\nHostIP=x\r\n"));
  qov::test::WriteFile(dir + "/SERVERS.INI", "[pos]\naddress=10.1.1.1\nport=9000\n");
  std::string failed;
  ASSERT_TRUE(WriteEntries(SingleStoreEntries(), &failed));
  EXPECT_EQ(ReadFile(dir + "/tendro.ini"),
            Cp949("; 매장 설정\r\n[Tendro]\r\nShopName=맛집\r\nhostip=127.0.0.1\r\n"
                  "KITCOMMIP3=\r\nDesktop=C:\\a.jpg\r\n"
                  "NotCommSvr=1\r\nCommSvrPrtOnly=0\r\nuseKitComm=0\r\n"
                  "kitCommIP1=\r\nkitCommIP2=\r\nkitCommIP4=\r\nkitCommIP5=\r\n"
                  "kitCommIP6=\r\nkitCommIP7=\r\nkitCommIP8=\r\nkitCommIP9=\r\nkitCommIP10=\r\n"
                  "\r\n[OTHER]\r\nHostIP=x\r\n"));
  EXPECT_EQ(ReadFile(dir + "/SERVERS.INI"), "[pos]\naddress=127.0.0.1\nport=9000\n");
}

TEST_F(Launcher, AWriteThatFailsStopsThereAndKeepsWhatWasWritten) {
  // No folder C:\plumvale: the first entry fails, nothing is made.
  std::string failed;
  EXPECT_FALSE(WriteEntries(SingleStoreEntries(), &failed));
  EXPECT_EQ(failed, "C:\\plumvale\\TENDRO.ini");
  EXPECT_EQ(UnableToWriteMessage(failed), "Unable to write to C:\\plumvale\\TENDRO.ini");
  EXPECT_FALSE(qov::test::FileExists(tmp.root() + "/drive_c/plumvale"));
  // The first file can be written, the second cannot (a folder stands in its place).
  const std::string dir = Plumvale();
  ::mkdir((dir + "/servers.ini").c_str(), 0700);
  EXPECT_FALSE(WriteEntries(SingleStoreEntries(), &failed));
  EXPECT_EQ(failed, "C:\\plumvale\\servers.ini");
  EXPECT_EQ(ReadFile(dir + "/TENDRO.ini"), std::string("[TENDRO]\r\n") + kDefaults);
}

TEST_F(Launcher, BackgroundEntryGoesIntoTheSameFileWhateverItsCase) {
  const std::string dir = Plumvale();
  qov::test::WriteFile(dir + "/TENDRO.ini", "[TENDRO]\r\nHostIP=1.2.3.4\r\n");
  std::string failed;
  ASSERT_TRUE(WriteEntries({BackgroundEntry("C:\\PLUMVALE\\image\\b.jpg")}, &failed));
  EXPECT_EQ(ReadFile(dir + "/TENDRO.ini"),
            "[TENDRO]\r\nHostIP=1.2.3.4\r\nDesktop=C:\\PLUMVALE\\image\\b.jpg\r\n");
  // A path that would break the line structure is refused, the file unchanged.
  EXPECT_FALSE(WriteEntries({BackgroundEntry("C:\\a\r\nHostIP=6.6.6.6")}, &failed));
  EXPECT_EQ(ReadFile(dir + "/TENDRO.ini"),
            "[TENDRO]\r\nHostIP=1.2.3.4\r\nDesktop=C:\\PLUMVALE\\image\\b.jpg\r\n");
}

TEST_F(Launcher, WebAddresses) {
  EXPECT_EQ(ProductSiteUrl(), QOV_TEST_SITE_URL);
  EXPECT_EQ(ClientPageUrl(), std::string(QOV_TEST_CLIENT_HOST) + "/client/index.jsp?cpcode=tnd");
  // The manual's file name is CP949, as the text holds it.
  EXPECT_EQ(ManualUrl(), std::string(QOV_TEST_MAKER_HOST) + Cp949("/support/운영자메뉴얼.ppt"));
}

TEST_F(Launcher, ErrorTexts) {
  EXPECT_EQ(FailedToSetDataMessage("Tavik"), "Failed to set data for 'Tavik'");
  EXPECT_EQ(FailedToDeleteMessage("Tavik"), "Failed to delete 'Tavik'");
  EXPECT_EQ(PowerOffRefusedLine("org.freedesktop.DBus.Error.AccessDenied: no"),
            "Power off refused: org.freedesktop.DBus.Error.AccessDenied: no\n");
}

}  // namespace
