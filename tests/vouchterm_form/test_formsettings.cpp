// The form's settings file: its CP949 section and keys, read by the platform's reader, in real
// files. Case of ASCII letters, blanks around names and values, duplicates, numbers that are
// not numbers, bytes that are not CP949.
#include "vouchterm/core/FormSettings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

using qov::test::Cp949;
using qov::vouchterm::ReadMerchantSettings;

TEST(FormSettings, ReadsTheSixKeysByTheWindowsRules) {
  qov::test::TempRoot tmp;
  const std::string path = tmp.path() + "/QOV_Demo.ini";
  struct Case {
    const char* name;
    std::string file;  // empty: no file at all
    int port;
    std::string terminalId;
    std::string merchant;
  };
  const std::string head = Cp949("[ QOV파보라가맹점설정 ]\r\n");
  const Case cases[] = {
      {"no file", "", 0, "", ""},
      {"all keys", head + Cp949("프린트포트=2\r\n가맹점명=파보라상회\r\n단말기ID=T0001\r\n"), 2,
       "T0001", Cp949("파보라상회")},
      {"section without blanks, key in other case, blanks around",
       Cp949("[QOV파보라가맹점설정]\n  단말기id  =  T 9  \n프린트포트 = 0x10\n"), 16, "T 9", ""},
      {"first of duplicates wins", head + Cp949("단말기ID=FIRST\r\n단말기ID=SECOND\r\n"), 0,
       "FIRST", ""},
      {"port not a number", head + Cp949("프린트포트=12abc\r\n"), 0, "", ""},
      {"port beyond 32 bits", head + Cp949("프린트포트=4294967296\r\n"), 0, "", ""},
      {"another section only", Cp949("[다른설정]\r\n프린트포트=3\r\n단말기ID=X\r\n"), 0, "", ""},
      {"bytes that are not CP949 stay as they are",
       head + Cp949("가맹점명=") + std::string("\xff\xfe\x80", 3) + "\r\n" + Cp949("단말기ID=") +
           "\xc8\r\n",
       0, "\xc8", "\xff\xfe\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(path.c_str());
    if (!c.file.empty()) qov::test::WriteFile(path, c.file);
    const qov::vouchterm::MerchantSettings s = ReadMerchantSettings(path);
    EXPECT_EQ(s.printerPort, c.port);
    EXPECT_EQ(s.terminalId, c.terminalId);
    EXPECT_EQ(s.merchantName, c.merchant);
  }
}

// What the code writes to standard error while it runs, through a file in place of descriptor 2.
class StderrCapture {
 public:
  explicit StderrCapture(const std::string& path) : path_(path) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrCapture() { Stop(); }
  std::string Stop() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      ::dup2(saved_, 2);
      ::close(saved_);
      saved_ = -1;
    }
    return qov::test::ReadFile(path_);
  }

 private:
  std::string path_;
  int saved_ = -1;
};

size_t LinesWith(const std::vector<std::string>& lines, const std::string& word) {
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find(word) != std::string::npos;
  }));
}

// The settings saved as UTF-8 by an editor: the form would start with empty merchant data, so
// one warning line goes to the daily log and one to standard error; a CP949 file (or one of
// plain ASCII, or none) gives none. Either way the file is read by the same rules.
TEST(FormSettings, AFileThatIsNotCp949GivesOneWarningLine) {
  const std::string utf8 =
      "[ QOV파보라가맹점설정 ]\r\n프린트포트=0\r\n가맹점명=파보라상회\r\n단말기ID=T0001\r\n";
  struct Case {
    const char* name;
    std::string file;  // empty: no file at all
    size_t warnings;
    std::string terminalId;  // read as the rules give it
  };
  const Case cases[] = {
      {"UTF-8", utf8, 1, ""},
      {"CP949", Cp949(utf8), 0, "T0001"},
      {"plain ASCII", "[other]\r\nkey=value\r\n", 0, ""},
      {"no file", "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qov::test::TempRoot tmp;
    const std::string path = tmp.path() + "/QOV_Demo.ini";
    if (!c.file.empty()) qov::test::WriteFile(path, c.file);
    StderrCapture capture(tmp.path() + "/stderr.txt");
    const qov::vouchterm::MerchantSettings s = ReadMerchantSettings(path);
    const std::string err = capture.Stop();
    EXPECT_EQ(s.terminalId, c.terminalId);
    EXPECT_EQ(s.printerPort, 0);
    const size_t errLines = static_cast<size_t>(std::count(err.begin(), err.end(), '\n'));
    EXPECT_EQ(errLines, c.warnings) << err;
    if (c.warnings > 0) {
      EXPECT_NE(err.find(path), std::string::npos) << err;
      EXPECT_NE(err.find("not CP949"), std::string::npos) << err;
      EXPECT_NE(err.find("convert it from UTF-8 to CP949"), std::string::npos) << err;
    }
    const std::vector<std::string> log = qov::test::FileExists(tmp.TodaysLog())
                                             ? qov::test::LogTexts(tmp)
                                             : std::vector<std::string>{};
    EXPECT_EQ(log.size(), c.warnings);
    EXPECT_EQ(LinesWith(log, "not CP949"), c.warnings);
  }
}

TEST(FormSettings, MessagesAreTheFormsCp949Texts) {
  EXPECT_EQ(std::string(qov::vouchterm::kSettingsSection), Cp949(" QOV파보라가맹점설정 "));
  EXPECT_EQ(std::string(qov::vouchterm::kPortOpenError),
            Cp949("포트오픈오류, 포트번호설정을 ini에서 확인하세요."));
  EXPECT_EQ(qov::vouchterm::PrinterPortName(3), "COM3");
}

}  // namespace
