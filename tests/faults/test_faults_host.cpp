// The encryption exports, the host exchange, the daily log and the trace with each of their
// allocations failing in turn.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/waits_testing.h"
#include "qovdll/core/Helpers.h"
#include "qovdll/core/Log.h"
#include "qovdll/hostlink/CardCrypt.h"
#include "qovdll/hostlink/HostExchange.h"
#include "tests/crypto/CryptoFixture.h"
#include "tests/faults/FaultRun.h"
#include "tests/hostlink/ExchangeFixture.h"
#include "tools/scripthost/ScriptedHost.h"

namespace qov::test {
namespace {

using namespace qov::tools;

constexpr char kSentinel = 'x';

class CryptFaults : public KeyFileTest {};

// Both directions of the three encryption exports: -2 with nothing written, or the whole text.
TEST_F(CryptFaults, EachAllocationOfEachDirection) {
  using Crypt = int (*)(int, const char*, char*);
  struct Case {
    const char* name;
    Crypt fn;
    std::string clear;
  } cases[] = {
      {"cryptCard", &cryptCard, "4512345678901234=2512101"},
      {"cryptCard_QOV_IC", &cryptCard_QOV_IC, "4512345678901234=2512101"},
      {"cryptCard_QOV_Cash", &cryptCard_QOV_Cash, "8801011234567"},
  };
  for (const Case& c : cases) {
    char encrypted[48] = {};
    ASSERT_EQ(c.fn(1, c.clear.c_str(), encrypted), 0) << c.name;
    const std::string cipher(encrypted, strnlen(encrypted, 40));
    for (int mode : {1, 2}) {
      SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
      const std::string input = mode == 1 ? c.clear : cipher;
      char out[48];
      ExportRun run;
      run.name = std::string(c.name) + " mode " + std::to_string(mode);
      run.arrange = [&] { std::memset(out, kSentinel, sizeof out); };
      run.call = [&] { return c.fn(mode, input.c_str(), out); };
      run.outputs = [&] { return std::string(out, sizeof out); };
      run.arrange();
      ASSERT_EQ(run.call(), 0);
      run.normal = {0, run.outputs()};
      // The reference itself: decryption gives the clear text back.
      if (mode == 2) {
        EXPECT_EQ(run.normal.outputs.substr(0, c.clear.size()), c.clear);
      }
      run.failures = {{-2, std::string(sizeof out, kSentinel)}};
      EXPECT_GT(FailEveryAllocation(run, root_), 0);
    }
  }
}

// The host on 127.0.0.1, made afresh for every call so that a call cut short leaves no script
// behind for the next one.
class HostFaults : public ::testing::Test {
 protected:
  static constexpr size_t kAnswerBytes = 4096 + 16;
  static constexpr char kFill = static_cast<char>(0xEE);

  // One exchange: the connections' scripts, the request, the answer's text when it goes well.
  ExportRun Exchange(const char* name, std::vector<Script> scripts, const std::string& request,
                     const std::string& normal) {
    request_ = request;
    ExportRun run;
    run.name = std::string("QOVDataProcPos, ") + name;
    // A host of its own for each call, on the port of the first, which the log names.
    run.arrange = [this, scripts] {
      host_.reset();
      host_ = std::make_unique<ScriptedHost>(port_);
      ASSERT_TRUE(host_->ok()) << "port " << port_ << " could not be taken again";
      for (const Script& s : scripts) host_->Push(s);
      port_ = host_->port();
      std::memset(answer_, kFill, sizeof answer_);
    };
    run.call = [this] { return QOVDataProcPos("127.0.0.1", port_, request_.c_str(), answer_); };
    run.outputs = [this] { return std::string(answer_, sizeof answer_); };
    run.normal = {1, Filled(normal)};
    run.failures = {{0, Filled("Socket Start Error")}};
    return run;
  }
  // The answer buffer with text at its start.
  static std::string Filled(const std::string& text) {
    return text + std::string(kAnswerBytes - text.size(), kFill);
  }

  TempRoot root_;
  qov::platform::testing::ScopedWaitScale scale_{50};
  std::unique_ptr<ScriptedHost> host_;
  uint16_t port_ = 0;
  std::string request_;
  char answer_[kAnswerBytes];
};

TEST_F(HostFaults, ApprovalRefusalAndApprovalClosedByEot) {
  const std::string approved = Answer("0000");
  const std::string refused = Answer("0051");
  struct Case {
    const char* name;
    std::string type;
    Script script;
    int result;
    std::string answer;
  } cases[] = {
      {"approval", "1200", {Send(kEnq3), ReadFrame(), Send(approved), ReadBytes(2)}, 1, approved},
      {"refusal", "1100", {Send(kEnq3), ReadFrame(), Send(refused), ReadBytes(2)}, 1, refused},
      {"a greeting that is no ENQ", "1200", {Send(kNak)}, 0, "WAIT ENQ ERROR"},
      {"approval and EOT",
       "1100",
       {Send(kEnq3), ReadFrame(), Send(approved), ReadBytes(2), Send(kEot)},
       1,
       approved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportRun run = Exchange(c.name, {c.script}, Request(c.type), c.answer);
    run.normal.result = c.result;
    EXPECT_GT(FailEveryAllocation(run, root_), 0);
  }
}

// An approval whose EOT never comes is reversed on a second connection; a failure inside the
// reversal reports it failed. The reversal frame is built from the request's fields r2 to r12
// and the answer's a2 to a15.
TEST_F(HostFaults, ReversalOfAnApprovalWithoutEot) {
  std::string request = "\x02HDR1\x1c"
                        "1100";
  for (int i = 2; i <= 12; ++i) request += "\x1cr" + std::to_string(i);
  request += "\x03";
  std::string fields = "1234567890\x1c"
                       "0000";
  for (int i = 2; i <= 15; ++i) {
    fields += '\x1c';
    fields += "a" + std::to_string(i) + "-long";
  }
  const std::string approved = Frame(fields);
  const Script first = {Send(kEnq3), ReadFrame(), Send(approved), ReadBytes(2)};
  const Script reversal = {Send(kEnq3), ReadFrame(), Send("\x06")};
  // The EOT that never comes is waited for twice, 2 s each: at a hundredth here.
  qov::platform::testing::ScopedWaitScale quick(10);
  ExportRun run = Exchange("reversal", {first, reversal}, request, "");
  const auto cleared = [](const std::string& text) {
    return Filled(text + std::string(30 - text.size(), '\0'));
  };
  run.normal = {0, cleared(Cp949("신용 망취소 완료"))};
  run.failures.push_back({0, cleared(Cp949("망취소 실패"))});
  run.failureLog = {"DLL->APP] " + Cp949("망취소 실패")};
  EXPECT_GT(FailEveryAllocation(run, root_), 0);
}

// A line of the log is written whole or not at all, whichever allocation fails.
TEST(LogFaults, LineIsWholeOrDropped) {
  TempRoot root;
  const std::string texts[] = {
      "K7700 Req[4512345678901234=2512101\x1c"
      "000015000",
      std::string(5000, 'L'),  // cut to the line's 4096 bytes
  };
  for (const std::string& text : texts) {
    ClearLog(root);
    WriteLog(text.c_str());
    const std::vector<std::string> whole = WholeLogTexts(root);
    ASSERT_EQ(whole.size(), 1u);
    ClearLog(root);
    const int failing = FailEachAllocationOf([&] { WriteLog(text.c_str()); },
                                             [&](bool failed) {
                                               const std::vector<std::string> got =
                                                   WholeLogTexts(root);
                                               if (!failed || !got.empty()) {
                                                 EXPECT_EQ(got, whole);
                                               }
                                               ClearLog(root);
                                             });
    EXPECT_GT(failing, 0);
  }
}

// The log follows $HOME from one line to the next: a line whose allocation fails while the
// log looks up the new home's folder leaves nothing behind that sends the next line elsewhere.
TEST(LogFaults, NextLineAfterAFailureGoesToTheCurrentHome) {
  TempRoot root;
  const std::string homes[] = {root.path() + "/first", root.path() + "/second"};
  for (const std::string& home : homes) ::mkdir(home.c_str(), 0700);
  int turn = 0;
  const auto todays = [&](const std::string& home) {
    return home + root.TodaysLog().substr(root.home().size());
  };
  const int failing = FailEachAllocationOf(
      [&] {
        ::setenv("HOME", homes[turn % 2].c_str(), 1);
        WriteLog("dropped or kept");
      },
      [&](bool) {
        const std::string& home = homes[turn % 2];
        for (const std::string& h : homes) std::remove(todays(h).c_str());
        WriteLog("after");
        EXPECT_TRUE(FileExists(todays(home)))
            << "the line after went to another home than " << home;
        EXPECT_FALSE(FileExists(todays(homes[(turn + 1) % 2])));
        ++turn;
      });
  EXPECT_GT(failing, 0);
  ::setenv("HOME", root.home().c_str(), 1);
}

// A trace line is written whole or not at all, and no failure leaves DebugTrace: its callers
// run inside every export.
TEST(TraceFaults, LineIsWholeOrDropped) {
  TempRoot root;
  const std::string sink = root.path() + "/trace.txt";
  ::setenv("QOV_TRACE", sink.c_str(), 1);
  const std::string texts[] = {
      "strRet=[4512345678901234=2512101]",
      std::string(5000, 'T') + "4512345678901234",  // longer than the trace's own buffer
  };
  for (const std::string& text : texts) {
    std::remove(sink.c_str());
    DebugTrace("%s\n", text.c_str());
    const std::string whole = ReadFile(sink);
    ASSERT_FALSE(whole.empty());
    std::remove(sink.c_str());
    const int failing = FailEachAllocationOf(
        [&] {
          try {
            DebugTrace("%s\n", text.c_str());
          } catch (...) {
            ADD_FAILURE() << "an exception left DebugTrace";
          }
        },
        [&](bool failed) {
          const std::string got = FileExists(sink) ? ReadFile(sink) : "";
          if (!failed || !got.empty()) {
            EXPECT_EQ(got, whole);
          }
          std::remove(sink.c_str());
        });
    EXPECT_GT(failing, 0);
  }
  ::unsetenv("QOV_TRACE");
}

}  // namespace
}  // namespace qov::test
