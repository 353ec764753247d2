#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock_testing.h"
#include "platform/waits_testing.h"
#include "qovdll/core/Log.h"
#include "tests/hostlink/ExchangeFixture.h"
#include "tests/hostlink/LogFolderLookUps.h"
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

namespace {

// The day's log file of a home folder for a date shifted by some days from today.
std::string LogFileOn(const std::string& home, int daysFromToday) {
  time_t when = std::time(nullptr) + static_cast<time_t>(daysFromToday) * 86400;
  tm parts{};
  localtime_r(&when, &parts);
  char name[32];
  std::strftime(name, sizeof name, "/Log/%Y%m%d.log", &parts);
  return home + name;
}

class ClockShift {
 public:
  explicit ClockShift(int64_t seconds) { qov::platform::testing::SetClockShiftSeconds(seconds); }
  ~ClockShift() { qov::platform::testing::SetClockShiftSeconds(0); }
};

}  // namespace

// The folder is remembered, so a file in its place is tried again once a second rather than on
// every line; once the folder can be made, the lines come back.
TEST(WriteLog, LogAppearsOnceItsFolderCanBeMade) {
  TempRoot t;
  qov::test::WriteFile(t.home() + "/Log", "not a folder");
  WriteLog("lost");
  ::unlink((t.home() + "/Log").c_str());
  WriteLog("within the second");
  EXPECT_FALSE(qov::test::FileExists(t.home() + "/Log"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  WriteLog("back");
  EXPECT_EQ(qov::test::LogTexts(t), std::vector<std::string>{"back"});
  EXPECT_EQ(qov::test::FileMode(t.home() + "/Log"), 0700);
}

// A new day, or another profile folder, finds its folder and file anew.
TEST(WriteLog, ANewDayAndANewHomeMoveToTheirOwnFile) {
  TempRoot t;
  WriteLog("today");
  {
    ClockShift tomorrow(86400);
    WriteLog("tomorrow");
  }
  EXPECT_EQ(ReadFile(t.TodaysLog()).find("[tomorrow]"), std::string::npos);
  EXPECT_NE(ReadFile(t.TodaysLog()).find("[today]"), std::string::npos);
  EXPECT_NE(ReadFile(LogFileOn(t.home(), 1)).find("[tomorrow]"), std::string::npos);
  {
    TempRoot other;
    WriteLog("elsewhere");
    EXPECT_EQ(qov::test::LogTexts(other), std::vector<std::string>{"elsewhere"});
  }
  WriteLog("home again");
  EXPECT_EQ(qov::test::LogTexts(t), (std::vector<std::string>{"today", "home again"}));
}

// Threads that log while the folder cannot be made and after it can: every line that reaches
// the file is whole, and the lines come back once the folder is there.
TEST(WriteLog, ThreadsLogWhileTheFolderComesAndGoes) {
  TempRoot t;
  qov::test::WriteFile(t.home() + "/Log", "not a folder");
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&stop, i] {
      const std::string text = "thread " + std::to_string(i) + " " + std::string(200, 'a' + i);
      while (!stop.load()) {
        WriteLog(text.c_str());
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::unlink((t.home() + "/Log").c_str());
  // Once the folder can be made (a second after the last try at most), every thread's lines
  // come back.
  const bool everyThread = qov::test::WaitUntil(
      [&] {
        if (!qov::test::FileExists(t.TodaysLog())) return false;
        const std::string log = ReadFile(t.TodaysLog());
        for (int i = 0; i < 8; ++i)
          if (log.find("[thread " + std::to_string(i) + " ") == std::string::npos) return false;
        return true;
      },
      10000);
  stop = true;
  for (std::thread& th : threads) th.join();
  EXPECT_TRUE(everyThread) << "not every thread's lines were in the log 10 s after the folder "
                              "could be made";
  // The file is nothing but whole lines, each of one thread.
  const std::string log = ReadFile(t.TodaysLog());
  const std::regex line(R"(\[[^\]]{21,23}\]\[thread (\d) ([a-z]{200})\]\r\n)");
  size_t covered = 0, lines = 0;
  for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it, ++lines) {
    EXPECT_EQ((*it)[2].str(), std::string(200, static_cast<char>('a' + ((*it)[1].str()[0] - '0'))));
    covered += static_cast<size_t>(it->length());
  }
  EXPECT_GT(lines, 0u);
  EXPECT_EQ(covered, log.size());
}

// The folder is looked up for the first line and remembered: no look-up for the lines after it,
// from this thread or others, until the day changes, the remembered folder has gone, or a
// folder that could not be made can be made at last.
TEST(WriteLog, TheFolderIsLookedUpOnceAndRemembered) {
  using qov::test::TakeLogFolderLookUps;
  TempRoot t;
  TakeLogFolderLookUps();
  WriteLog("first");
  EXPECT_EQ(TakeLogFolderLookUps(), 1) << "the first line";
  for (int i = 0; i < 50; ++i) WriteLog("again");
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([] {
      for (int j = 0; j < 20; ++j) WriteLog("from another thread");
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(TakeLogFolderLookUps(), 0) << "130 lines after the first";
  EXPECT_EQ(qov::test::LogTexts(t).size(), 131u);

  {
    ClockShift tomorrow(86400);
    WriteLog("tomorrow");
    EXPECT_EQ(TakeLogFolderLookUps(), 1) << "a new day";
    WriteLog("tomorrow again");
    EXPECT_EQ(TakeLogFolderLookUps(), 0);
  }
  WriteLog("today again");
  EXPECT_EQ(TakeLogFolderLookUps(), 1) << "back to today";

  // The remembered folder goes: the next line looks once and makes it again.
  ASSERT_EQ(::unlink(t.TodaysLog().c_str()), 0);
  ASSERT_EQ(::unlink(LogFileOn(t.home(), 1).c_str()), 0);
  ASSERT_EQ(::rmdir((t.home() + "/Log").c_str()), 0);
  WriteLog("folder made again");
  EXPECT_EQ(TakeLogFolderLookUps(), 1) << "a remembered folder that has gone";
  WriteLog("and kept");
  EXPECT_EQ(TakeLogFolderLookUps(), 0);
  EXPECT_EQ(qov::test::LogTexts(t), (std::vector<std::string>{"folder made again", "and kept"}));
}

TEST(WriteLog, AFolderThatCannotBeMadeIsLookedUpAgainOnlyWhenItsTimeComes) {
  using qov::test::TakeLogFolderLookUps;
  qov::platform::testing::ScopedWaitScale fast(200);  // tried again after 200 ms, not 1 s
  TempRoot t;
  qov::test::WriteFile(t.home() + "/Log", "not a folder");
  TakeLogFolderLookUps();
  WriteLog("lost");
  EXPECT_EQ(TakeLogFolderLookUps(), 1);
  WriteLog("lost too");  // within its time
  EXPECT_EQ(TakeLogFolderLookUps(), 0);
  ASSERT_EQ(::unlink((t.home() + "/Log").c_str()), 0);
  // Lines go on until the folder appears; each look-up is one the time allowed.
  int lines = 0, lookUps = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!qov::test::FileExists(t.TodaysLog()) && std::chrono::steady_clock::now() < deadline) {
    WriteLog("waiting");
    ++lines;
    lookUps += TakeLogFolderLookUps();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(qov::test::FileExists(t.TodaysLog()))
      << "no log line within 5 s of the folder's way clearing";
  EXPECT_EQ(lookUps, 1) << "over " << lines << " lines";
  for (int i = 0; i < 20; ++i) WriteLog("after");
  EXPECT_EQ(TakeLogFolderLookUps(), 0);
}

// The log's folder and day file are the user's own: a looser one is narrowed to 0700 and 0600;
// a link, or one of another user, is never written through or to, and the trace says so once.
// Owners other than the user need root to set; the tests run as root.
TEST(WriteLog, LinksModesAndOwnersOfTheFolderAndTheDayFile) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    std::function<void(TempRoot&, const std::string& elsewhere)> setup;
    bool written;         // the line reaches the day file in $HOME/Log
    std::string refused;  // the trace line's reason, "" for none
    bool needsRoot;
  } cases[] = {
      {"a folder of 0777",
       [](TempRoot& t, const std::string&) {
         ::mkdir((t.home() + "/Log").c_str(), 0700);
         ::chmod((t.home() + "/Log").c_str(), 0777);
       },
       true, "", false},
      {"a folder of 0755 and a day file of 0666",
       [](TempRoot& t, const std::string&) {
         ::mkdir((t.home() + "/Log").c_str(), 0755);
         qov::test::WriteFile(t.TodaysLog(), "", 0666);
         ::chmod(t.TodaysLog().c_str(), 0666);
       },
       true, "", false},
      {"the folder a link",
       [](TempRoot& t, const std::string& elsewhere) {
         ::mkdir(elsewhere.c_str(), 0700);
         EXPECT_EQ(::symlink(elsewhere.c_str(), (t.home() + "/Log").c_str()), 0);
       },
       false, "a symbolic link", false},
      {"the day file a link",
       [](TempRoot& t, const std::string& elsewhere) {
         ::mkdir((t.home() + "/Log").c_str(), 0700);
         qov::test::WriteFile(elsewhere, "", 0600);
         EXPECT_EQ(::symlink(elsewhere.c_str(), t.TodaysLog().c_str()), 0);
       },
       false, "a symbolic link", false},
      {"the day file a dangling link",
       [](TempRoot& t, const std::string& elsewhere) {
         ::mkdir((t.home() + "/Log").c_str(), 0700);
         EXPECT_EQ(::symlink(elsewhere.c_str(), t.TodaysLog().c_str()), 0);
       },
       false, "a symbolic link", false},
      {"the folder another user's",
       [](TempRoot& t, const std::string&) {
         ::mkdir((t.home() + "/Log").c_str(), 0777);
         ::chmod((t.home() + "/Log").c_str(), 0777);
         EXPECT_EQ(::chown((t.home() + "/Log").c_str(), 65534, 65534), 0);
       },
       false, "owned by another user", true},
      {"the day file another user's",
       [](TempRoot& t, const std::string&) {
         ::mkdir((t.home() + "/Log").c_str(), 0700);
         qov::test::WriteFile(t.TodaysLog(), "", 0666);
         ::chmod(t.TodaysLog().c_str(), 0666);
         EXPECT_EQ(::chown(t.TodaysLog().c_str(), 65534, 65534), 0);
       },
       false, "owned by another user", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && !root) {
      std::printf("row \"%s\" left out: setting another owner needs root\n", c.name);
      continue;
    }
    TempRoot t;
    const std::string trace = t.path() + "/trace.txt", elsewhere = t.path() + "/elsewhere";
    ::setenv("QOV_TRACE", trace.c_str(), 1);
    c.setup(t, elsewhere);
    const std::string day = t.TodaysLog();
    const std::string dayName = day.substr(day.rfind('/'));
    WriteLog("one");
    WriteLog("two");
    ::unsetenv("QOV_TRACE");
    struct stat folder {
    }, file{};
    ASSERT_EQ(::lstat((t.home() + "/Log").c_str(), &folder), 0);
    if (c.written) {
      EXPECT_EQ(qov::test::LogTexts(t), (std::vector<std::string>{"one", "two"}));
      EXPECT_EQ(qov::test::FileMode(t.home() + "/Log"), 0700);
      EXPECT_EQ(qov::test::FileMode(day), 0600);
      EXPECT_FALSE(qov::test::FileExists(trace)) << ReadFile(trace);
      continue;
    }
    EXPECT_FALSE(qov::test::FileExists(elsewhere + dayName)) << "written through a folder link";
    if (::lstat(elsewhere.c_str(), &file) == 0 && S_ISREG(file.st_mode)) {
      EXPECT_EQ(ReadFile(elsewhere), "") << "written through a day file's link";
    }
    if (::lstat(day.c_str(), &file) == 0 && S_ISREG(file.st_mode)) {
      EXPECT_EQ(ReadFile(day), "");
      EXPECT_EQ(file.st_mode & 07777, 0666u) << "another user's file is left as it is";
    }
    const bool atFile = std::string(c.name).find("day file") != std::string::npos;
    const std::string where = atFile ? day : t.home() + "/Log";
    EXPECT_EQ(ReadFile(trace), "log [" + where + "] refused (" + c.refused +
                                   "): its lines are dropped until it is mended\n");
  }
}

namespace {

class UnwritableLog : public qov::test::ExchangeTest {};

}  // namespace

// A file where the log's folder belongs: the exchanges give the answers they give with a log,
// and the trace says once that the log cannot be written.
TEST_F(UnwritableLog, FileNamedLogLeavesAnswersAsTheyAreAndTracesOnce) {
  using namespace qov::tools;
  const std::string trace = root_.path() + "/trace.txt";
  ::setenv("QOV_TRACE", trace.c_str(), 1);
  qov::test::WriteFile(root_.home() + "/Log", "not a folder");
  const std::string answer = qov::test::Answer("0000", "APPROVED");
  for (int i = 0; i < 3; ++i) {
    host_.Push({Send(qov::test::kEnq3), ReadFrame(), Send(answer), ReadBytes(2)});
    EXPECT_EQ(Run(qov::test::Request("1200")), 1);
    EXPECT_EQ(AnswerText(), answer);
  }
  host_.Push({Send(qov::test::kEnq3), ReadFrame(), Send(qov::test::kNak), ReadFrame(), Send(answer),
              ReadBytes(2)});
  EXPECT_EQ(Run(qov::test::Request("1200")), 1);
  EXPECT_EQ(AnswerText(), answer);
  ::unsetenv("QOV_TRACE");
  EXPECT_EQ(ReadFile(trace), "log [" + root_.home() +
                                 "/Log] cannot be written: its lines are dropped until it can\n");
  EXPECT_EQ(ReadFile(root_.home() + "/Log"), "not a folder");
}
