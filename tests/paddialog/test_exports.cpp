// The four dialog exports in a process with a Qt application: called from the application's
// thread and from another thread, against the pad simulator; the texts they write (checked
// with guard bytes behind them), their results and their log lines.
#include <QApplication>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "qovdll/pad/PadExports.h"
#include "qovdll/pad/PadDialogResult.h"
#include "qovdll/pad/PadResult.h"
#include "tests/paddialog/DialogFixture.h"

namespace qov::test {
namespace {

using qov::tools::PadSim;

constexpr char kGuard = static_cast<char>(0xA5);

// The caller's two buffers, zero-filled as the callers do, with guard bytes behind the room
// the export may use.
struct Outputs {
  char len[5 + 8];
  char data[2048 + 8];
  explicit Outputs(size_t dataRoom = 2048) : room(dataRoom) {
    std::memset(len, 0, 5);
    std::memset(len + 5, kGuard, 8);
    std::memset(data, 0, room);
    std::memset(data + room, kGuard, sizeof data - room);
  }
  bool GuardsIntact() const {
    for (size_t i = 5; i < sizeof len; ++i)
      if (len[i] != kGuard) return false;
    for (size_t i = room; i < sizeof data; ++i)
      if (data[i] != kGuard) return false;
    return true;
  }
  std::string Len() const { return std::string(len, strnlen(len, 5)); }
  std::string Data() const { return std::string(data, strnlen(data, room)); }
  size_t room;
};

using Export = std::function<int(int port, Outputs& out)>;

struct NamedExport {
  const char* name;
  Export call;
  bool pin;
};

const NamedExport kExports[] = {
    {"CARVIO_Sign_View",
     [](int port, Outputs& o) { return CARVIO_Sign_View(port, "SIGN", 30, o.len, o.data); }, false},
    {"CARVIO_Sign_Print",
     [](int port, Outputs& o) {
       return CARVIO_Sign_Print(port, "L1", "L2", "L3", "L4", 30, o.len, o.data);
     },
     false},
    {"CARVIO_PinNormal",
     [](int port, Outputs& o) { return CARVIO_PinNormal(port, "PIN", 30, o.len, o.data); }, true},
    {"CARVIO_PinCrypt",
     [](int port, Outputs& o) {
       return CARVIO_PinCrypt(port, "1234567890", 3, "FIELD", "PIN", 30, o.len, o.data);
     },
     true},
};

class ExportTest : public DialogTest {
 protected:
  std::string Log() const { return ReadFile(root_.TodaysLog()); }
  // The export's one log line: "[stamp][" + text + "]" and CR LF.
  bool Logged(const std::string& text) const {
    return Log().find("][" + text + "]\r\n") != std::string::npos;
  }
  // Runs fn from a timer once the export's dialog shows.
  void WhenDialogShows(std::function<void(CSignPadDialog&)> fn) {
    QTimer::singleShot(0, [fn] {
      CSignPadDialog* d = nullptr;
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            d = dynamic_cast<CSignPadDialog*>(QApplication::activeModalWidget());
            return d != nullptr;
          },
          5000));
      fn(*d);
    });
  }
};

TEST_F(ExportTest, PinFromThePadOnTheApplicationsThread) {
  sim_.Always(0xA0, PadAck());
  sim_.Answer(0xA3, PadSim::Frame(0xB3, "041234"));
  Outputs out(42);
  EXPECT_EQ(CARVIO_PinNormal(kSimPort, "PIN", 30, out.len, out.data), 0);
  EXPECT_EQ(out.Len(), "0004");
  EXPECT_EQ(out.Data(), "1234");
  EXPECT_TRUE(out.GuardsIntact());
  EXPECT_TRUE(Logged("Data[****"));
  EXPECT_EQ(Log().find("1234"), std::string::npos);
  // One line per call.
  const std::string log = Log();
  size_t lines = 0;
  for (size_t at = log.find("][Data["); at != std::string::npos; at = log.find("][Data[", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u);
}

TEST_F(ExportTest, PinFromAnotherThreadWaitsForTheDialogOnTheApplicationsThread) {
  sim_.Always(0xA0, PadAck());
  sim_.Answer(0xA3, PadSim::Frame(0xB3, "0698765X"));
  Outputs out(42);
  std::atomic<int> result{99};
  std::atomic<bool> done{false};
  std::thread caller([&] {
    result = CARVIO_PinNormal(kSimPort, "PIN", 30, out.len, out.data);
    done = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
  caller.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(out.Len(), "0006");
  EXPECT_EQ(out.Data(), "98765X");
  EXPECT_TRUE(Logged("Data[******"));
}

TEST_F(ExportTest, PortThatDoesNotOpenGivesItsTextInEveryExport) {
  for (const NamedExport& e : kExports) {
    SCOPED_TRACE(e.name);
    Outputs out(e.pin ? 42 : 2048);
    EXPECT_EQ(e.call(9, out), -3);
    EXPECT_EQ(out.Len(), "0014");
    EXPECT_EQ(out.Data(), Cp949("포트 연결 실패"));
    EXPECT_TRUE(out.GuardsIntact());
  }
  EXPECT_TRUE(Logged("Data[" + Cp949("포트 연결 실패")));
  EXPECT_TRUE(sim_.Frames().empty());
}

TEST_F(ExportTest, CancelGivesItsTextInEveryExport) {
  sim_.Always(0xA0, PadAck());
  for (const NamedExport& e : kExports) {
    SCOPED_TRACE(e.name);
    Outputs out(e.pin ? 42 : 2048);
    WhenDialogShows([](CSignPadDialog& d) { QTest::mouseClick(d.m_btnCancel, Qt::LeftButton); });
    EXPECT_EQ(e.call(kSimPort, out), -4);
    EXPECT_EQ(out.Len(), "0018");
    EXPECT_EQ(out.Data(), Cp949("취소나 종료키 입력"));
    EXPECT_TRUE(out.GuardsIntact());
  }
}

TEST_F(ExportTest, SignatureViewWritesTheTextTheLogAndTheFile) {
  sim_.Always(0xA0, PadAck());
  const std::string text = TestSignatureText();
  sim_.Answer(0xA1, PadAck() + Points(30));
  sim_.Answer(0xA2, SignDataFrame(text));
  Outputs out;
  EXPECT_EQ(CARVIO_Sign_View(kSimPort, "SIGN", 30, out.len, out.data), 0);
  char len[8];
  std::snprintf(len, sizeof len, "%04d", static_cast<int>(text.size()));
  EXPECT_EQ(out.Len(), len);
  EXPECT_EQ(out.Data(), text);
  EXPECT_TRUE(out.GuardsIntact());
  EXPECT_TRUE(Logged("Data[" + text));
  EXPECT_EQ(ReadFile(SignFilePath()).size(), 1086u);
}

TEST_F(ExportTest, SignPrintSendsTheFourLines) {
  sim_.Always(0xA0, PadAck());
  Outputs out;
  WhenDialogShows([this](CSignPadDialog& d) {
    ASSERT_TRUE(WaitFor(0xA1));
    QTest::mouseClick(d.m_btnCancel, Qt::LeftButton);
  });
  CARVIO_Sign_Print(kSimPort, "L1", "L2", Cp949("세번째").c_str(), "L4", 30, out.len, out.data);
  const std::string data = sim_.FramesOf(0xA1).at(0).data;
  ASSERT_EQ(data.size(), 85u);
  EXPECT_EQ(data.substr(18, 16), "L1              ");
  EXPECT_EQ(data.substr(35, 16), "L2              ");
  EXPECT_EQ(data.substr(52, 16), Cp949("세번째") + std::string(10, ' '));
  EXPECT_EQ(data.substr(69, 16), "L4              ");
}

TEST_F(ExportTest, EncryptedPinGivesTheBlockAndLogsOnlyStars) {
  sim_.Always(0xA0, PadAck());
  const std::string block = "0F1E2D3C4B5A6978";
  sim_.Answer(0xA4, PadSim::Frame(0xB4, "01zz" + block));
  Outputs out(42);
  EXPECT_EQ(CARVIO_PinCrypt(kSimPort, "1234567890", 3, "FIELD", "PIN", 30, out.len, out.data), 0);
  EXPECT_EQ(out.Len(), "0016");
  EXPECT_EQ(out.Data(), block);
  EXPECT_TRUE(Logged("Data[" + std::string(16, '*')));
  EXPECT_EQ(Log().find(block), std::string::npos);
}

// The encrypted PIN block is binary: every one of its 16 bytes reaches the caller, zero bytes
// first, inside and last included, with "0016" for the bytes written and a zero behind them.
TEST_F(ExportTest, EncryptedPinBlockKeepsItsZeroBytes) {
  sim_.Always(0xA0, PadAck());
  std::string counting;
  for (int i = 0; i < 16; ++i) counting += static_cast<char>(i);  // 00 01 .. 0F
  std::string middle = "0F1E2D3C4B5A6978", last = "0F1E2D3C4B5A6978";
  middle[7] = '\0';
  last[15] = '\0';
  const std::string zeros(16, '\0');
  for (const std::string& block : {counting, middle, last, zeros}) {
    SCOPED_TRACE(ToHex(block));
    sim_.Answer(0xA4, PadSim::Frame(0xB4, "01xx" + block));
    Outputs out(42);
    std::memset(out.data, 'D', 42);  // bytes the export must overwrite, or leave behind its zero
    ASSERT_EQ(CARVIO_PinCrypt(kSimPort, "1234567890", 3, "FIELD", "PIN", 30, out.len, out.data), 0);
    EXPECT_EQ(out.Len(), "0016");
    EXPECT_EQ(std::string(out.data, 18), block + std::string(1, '\0') + "D");
    EXPECT_TRUE(out.GuardsIntact());
    const std::vector<std::string> log = LogTexts(root_);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Data[" + std::string(16, '*'));
  }
}

// lenOut on a PIN from the pad is the length the pad declares, read character by character by
// the low four bits and printed with "%04d"; dataOut holds that many characters up to a zero
// byte among them. A declared length of 0, above 41 or above what the answer carries is no PIN.
TEST_F(ExportTest, PinLengthIsTheLengthThePadDeclares) {
  const std::string zero(1, '\0');
  struct Case {
    const char* name;
    std::string answer;  // the PIN answer's data: two length characters, then the PIN
    int result;
    std::string len, data;
  } cases[] = {
      {"04", "041234", 0, "0004", "1234"},
      {"a space for the tens", " 41234", 0, "0004", "1234"},
      {"0: is ten", "0:ABCDEFGHIJ", 0, "0010", "ABCDEFGHIJ"},
      {"more characters than declared", "02123456", 0, "0002", "12"},
      {"a zero byte inside", "0412" + zero + "4", 0, "0004", "12"},
      {"41, the most", "41" + std::string(41, '7'), 0, "0041", std::string(41, '7')},
      {"42, too many", "42" + std::string(42, '7'), -5, "0013", Cp949("데이타 불일치")},
      {"fewer than declared", "05123", -5, "0013", Cp949("데이타 불일치")},
  };
  sim_.Always(0xA0, PadAck());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim_.Answer(0xA3, PadSim::Frame(0xB3, c.answer));
    Outputs out(42);
    EXPECT_EQ(CARVIO_PinNormal(kSimPort, "PIN", 30, out.len, out.data), c.result);
    EXPECT_EQ(out.Len(), c.len);
    EXPECT_EQ(out.Data(), c.data);
    EXPECT_EQ(out.len[4], '\0');
    EXPECT_TRUE(out.GuardsIntact());
  }
}

TEST_F(ExportTest, PinAnswerWithoutDataIsADataMismatch) {
  sim_.Always(0xA0, PadAck());
  sim_.Answer(0xA3, PadSim::Frame(0xB3, "00"));
  Outputs out(42);
  EXPECT_EQ(CARVIO_PinNormal(kSimPort, "PIN", 30, out.len, out.data), -5);
  EXPECT_EQ(out.Len(), "0013");
  EXPECT_EQ(out.Data(), Cp949("데이타 불일치"));
}

TEST_F(ExportTest, TimeOutGivesItsText) {
  sim_.Always(0xA0, PadAck());
  Outputs out;
  EXPECT_EQ(CARVIO_Sign_View(kSimPort, "SIGN", 1, out.len, out.data), -1);
  EXPECT_EQ(out.Len(), "0007");
  EXPECT_EQ(out.Data(), "TimeOut");
}

TEST_F(ExportTest, SignatureExportWithoutKeyDoesNotRun) {
  RemoveKeys();
  sim_.Always(0xA0, PadAck());
  Outputs out;
  EXPECT_EQ(CARVIO_Sign_View(kSimPort, "SIGN", 30, out.len, out.data), -2);
  EXPECT_EQ(out.Len(), "0012");
  EXPECT_EQ(out.Data(), Cp949("사인패드이상"));
  EXPECT_TRUE(sim_.Frames().empty());
}

// One pad: a second caller on another thread waits until the first call has ended, then runs
// its own whole exchange.
TEST_F(ExportTest, SecondCallerWaitsForTheFirstCallThenRuns) {
  sim_.Always(0xA0, PadAck());
  sim_.Answer(0xA3, std::string());  // the first PIN request goes unanswered
  sim_.Answer(0xA3, PadSim::Frame(0xB3, "0456"
                                        "78"));
  Outputs first(42), second(42);
  std::atomic<int> secondResult{99};
  std::atomic<bool> secondDone{false};
  std::thread other;
  WhenDialogShows([&](CSignPadDialog& d) {
    ASSERT_TRUE(WaitFor(0xA3));
    other = std::thread([&] {
      secondResult = CARVIO_PinNormal(kSimPort, "PIN", 30, second.len, second.data);
      secondDone = true;
    });
    // The second caller does not reach the pad while the first dialog holds it.
    QTest::qWait(300);
    EXPECT_FALSE(secondDone.load());
    EXPECT_EQ(sim_.FramesOf(0xA0).size(), 1u);
    QTest::mouseClick(d.m_btnCancel, Qt::LeftButton);
  });
  EXPECT_EQ(CARVIO_PinNormal(kSimPort, "PIN", 30, first.len, first.data), qov::pad::kPadCancelled);
  EXPECT_TRUE(QTest::qWaitFor([&] { return secondDone.load(); }, 10000));
  other.join();
  EXPECT_EQ(secondResult.load(), qov::pad::kPadOk);
  EXPECT_EQ(second.Data(), "5678");
  // The two exchanges one after the other, never interleaved.
  EXPECT_EQ(Commands(), (std::vector<int>{0xA0, 0xA3, 0xA0, 0xA0, 0xA3, 0x04, 0xA0}));
}

// A pad export called from inside a running pad dialog's loop (a cashier program's slot on
// the dialog's thread) cannot wait for the pad it waits on: it does not run.
TEST_F(ExportTest, CallFromInsideARunningDialogDoesNotRun) {
  sim_.Always(0xA0, PadAck());
  Outputs first(42), second(42);
  int secondResult = 99;
  WhenDialogShows([&](CSignPadDialog& d) {
    secondResult = CARVIO_PinNormal(kSimPort, "PIN", 30, second.len, second.data);
    QTest::mouseClick(d.m_btnCancel, Qt::LeftButton);
  });
  EXPECT_EQ(CARVIO_PinNormal(kSimPort, "PIN", 30, first.len, first.data), qov::pad::kPadCancelled);
  EXPECT_EQ(secondResult, qov::pad::kPadFault);
  EXPECT_EQ(second.Data(), Cp949("패드이상"));
  EXPECT_EQ(second.Len(), "0008");
}

TEST_F(ExportTest, NullTextsAndBuffersAreNoCrash) {
  EXPECT_EQ(CARVIO_PinNormal(9, nullptr, 30, nullptr, nullptr), -3);
  EXPECT_EQ(CARVIO_PinCrypt(9, nullptr, 0, nullptr, nullptr, 30, nullptr, nullptr), -3);
  EXPECT_EQ(CARVIO_Sign_Print(9, nullptr, nullptr, nullptr, nullptr, 30, nullptr, nullptr), -3);
}

// Results the dialog gives that the simulator cannot easily bring about, through the same
// finishing step the exports use.
TEST(PadDialogResult, ResultsWithoutTextLeaveTheBuffersAndMaskAPinLeftInThem) {
  struct Case {
    qov::pad::PadDialogExport which;
    int result;
    int expected;
    const char* logged;
  };
  const Case cases[] = {
      {qov::pad::PadDialogExport::SignView, -6, -6, "Data[left here"},
      {qov::pad::PadDialogExport::SignPrint, -6, -6, "Data[left here"},
      {qov::pad::PadDialogExport::PinNormal, -6, -6, "Data[*********"},
      {qov::pad::PadDialogExport::PinCrypt, -5, -5, "Data[*********"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    TempRoot root;
    qov::pad::PadDialogOutcome o;
    o.ran = true;
    o.endedOk = true;
    o.result = c.result;
    char len[5] = "4321";
    char data[42] = "left here";
    EXPECT_EQ(qov::pad::FinishPadDialogExport(c.which, o, len, data), c.expected);
    EXPECT_STREQ(len, "4321");
    EXPECT_STREQ(data, "left here");
    EXPECT_NE(ReadFile(root.TodaysLog()).find(std::string("][") + c.logged + "]\r\n"),
              std::string::npos);
  }
}

TEST(PadDialogResult, SignatureTooShortAndPadCancelCrossingAnOk) {
  TempRoot root;
  qov::pad::PadDialogOutcome o;
  o.ran = true;
  o.endedOk = true;
  o.result = -5;
  char len[5] = {};
  char data[2048] = {};
  EXPECT_EQ(qov::pad::FinishPadDialogExport(qov::pad::PadDialogExport::SignView, o, len, data), -5);
  EXPECT_STREQ(len, "0024");
  EXPECT_EQ(std::string(data), Cp949("사인데이타 30 Pixel 미만"));
  o.result = -4;  // IDOK with -4: every export, the encrypted PIN's too, reports the cancel
  std::memset(data, 0, sizeof data);
  EXPECT_EQ(qov::pad::FinishPadDialogExport(qov::pad::PadDialogExport::PinCrypt, o, len, data), -4);
  EXPECT_STREQ(len, "0018");
  EXPECT_EQ(std::string(data), Cp949("취소나 종료키 입력"));
}

}  // namespace
}  // namespace qov::test

namespace qov::test {
namespace {

// The application's thread does not take the dialog up (it waits for the caller here): the
// export gives up after its start wait with the "could not run" result instead of holding its
// caller without end.
TEST_F(ExportTest, BlockedApplicationThreadGivesCouldNotRun) {
  sim_.Always(0xA0, PadAck());
  Outputs out(42);
  int result = 99;
  std::thread caller([&] { result = CARVIO_PinNormal(kSimPort, "PIN", 30, out.len, out.data); });
  caller.join();  // the application's thread blocks here, handling no event
  EXPECT_EQ(result, -2);
  EXPECT_EQ(out.Data(), Cp949("패드이상"));
  // The job given up does not run later when the thread handles its events again.
  QTest::qWait(100);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(sim_.Frames().empty());
}

}  // namespace
}  // namespace qov::test
