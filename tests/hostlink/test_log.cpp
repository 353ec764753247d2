#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <string>

#include "qovdll/hostlink/Log.h"
#include "tests/support/TestSupport.h"

using qov::test::ReadFile;
using qov::test::TempRoot;

namespace {
const std::regex kLine(
    R"(\[(\d{4})/(\d{2})/(\d{2}) (\d{2}):(\d{2}):(\d{2})\.(0|[1-9]\d{0,2})\]\[([\s\S]*)\]\r\n)");
}

TEST(WriteLog, AppendsStampedLinesWithCrLfToTodaysFile) {
  TempRoot t;
  WriteLog("abc");
  WriteLog("");
  std::string log = ReadFile(t.TodaysLog());
  std::smatch m;
  std::string first = log.substr(0, log.find("\r\n") + 2);
  ASSERT_TRUE(std::regex_match(first, m, kLine)) << log;
  EXPECT_EQ(m[8].str(), "abc");
  std::string second = log.substr(first.size());
  ASSERT_TRUE(std::regex_match(second, m, kLine)) << second;
  EXPECT_EQ(m[8].str(), "");
  // The file name is the date of the stamp.
  std::string name = t.TodaysLog().substr(t.TodaysLog().rfind('/') + 1);
  EXPECT_EQ(name, m[1].str() + m[2].str() + m[3].str() + ".log");
}

TEST(WriteLog, FolderAndFileAreReadableByTheOwnerOnly) {
  TempRoot t;
  WriteLog("x");
  EXPECT_EQ(qov::test::FileMode(t.home() + "/Log"), 0700);
  EXPECT_EQ(qov::test::FileMode(t.TodaysLog()), 0600);
}

TEST(WriteLog, LineFeedsInsideTheTextBecomeCrLf) {
  TempRoot t;
  WriteLog("a\nb");
  std::string log = ReadFile(t.TodaysLog());
  EXPECT_NE(log.find("][a\r\nb]\r\n"), std::string::npos);
}

TEST(WriteLog, LongTextIsCutInsideTheLineBuffer) {
  TempRoot t;
  WriteLog(std::string(6000, 'q').c_str());
  std::string log = ReadFile(t.TodaysLog());
  std::smatch m;
  ASSERT_TRUE(std::regex_match(log, m, kLine));
  EXPECT_EQ(log.size(), 4096u);  // 4095 bytes of line, its LF turned into CR LF
  EXPECT_EQ(m[8].str(), std::string(m[8].length(), 'q'));
}

TEST(WriteLog, UnwritableFolderIsSilent) {
  TempRoot t;
  qov::test::WriteFile(t.home() + "/Log", "not a folder");
  WriteLog("lost");
  EXPECT_EQ(ReadFile(t.home() + "/Log"), "not a folder");
}

TEST(WriteLog, ExistingFolderIsFoundWithoutRegardToCase) {
  TempRoot t;
  ::mkdir((t.home() + "/LOG").c_str(), 0700);
  WriteLog("here");
  EXPECT_FALSE(qov::test::FileExists(t.home() + "/Log"));
  std::string name = t.TodaysLog().substr(t.TodaysLog().rfind('/'));
  EXPECT_NE(ReadFile(t.home() + "/LOG" + name).find("[here]"), std::string::npos);
}

TEST(LogParts, StampDateAndBaseFolder) {
  TempRoot t;
  char stamp[24] = {};
  EXPECT_EQ(GetLogTimeStamp(stamp), 1);
  EXPECT_TRUE(std::regex_match(
      std::string(stamp), std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.(0|[1-9]\d{0,2}))")));
  char date[9] = {};
  EXPECT_EQ(GetLogDate(date), 1);
  EXPECT_TRUE(std::regex_match(std::string(date), std::regex(R"(\d{8})")));
  char base[512];
  EXPECT_EQ(GetLogBaseDir(base), 1);
  EXPECT_EQ(std::string(base), t.home() + "/");
}
