// TfmMain's requests end to end: the real QOVDLL.so of the build, the scripted host on
// 127.0.0.1, receipts in a file standing in for "LPT1" (or on a pseudo-terminal), real Qt
// widgets under the offscreen platform. Message boxes are read and closed by a timer.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cp949.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"
#include "tools/scripthost/ScriptedHost.h"
#include "tools/scripthost/XemoAnswers.h"
#include "vouchterm/core/HostCall.h"
#include "vouchterm/uFavora.h"

namespace {

using qov::test::Cp949;
using namespace qov::tools;

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Reads every message box that opens, then presses its OK button.
class MessageBoxes {
 public:
  // The timer fires every 20 ms from whichever event loop is running, including the one a modal
  // QMessageBox runs, so a box opened inside a form handler is recorded and closed before that
  // handler returns to the test.
  MessageBoxes() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box == nullptr || !box->isVisible()) continue;
        // The text is taken before onBox runs and before the click, in the order the timer finds
        // the boxes.
        texts.push_back(box->text());
        if (onBox) onBox(box);
        box->button(QMessageBox::Ok)->click();
      }
    });
    timer_.start();
  }
  std::vector<QString> texts;
  std::function<void(QMessageBox*)> onBox;  // a look at each box while it is up

 private:
  QTimer timer_;
};

// An approving answer with the result code left at its default; the receipt rows and label texts
// the tests expect are built from these fields.
qov::tools::XemoAnswerFields UseFields() {
  qov::tools::XemoAnswerFields f;
  f.message = Cp949("이용권 사용이 승인되었습니다");
  f.approvalNo = "2026121500000001";
  f.dateTime = "20261215102030";
  f.kindCode = "CT02";
  f.voucherName = Cp949("로드 이용권 1만원");
  f.lines[0] = Cp949("이용해 주셔서 감사합니다");
  f.lines[1] = "LINE2";
  f.lines[2] = "LINE3";
  f.lines[3] = "LINE4";
  return f;
}

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.ok());
    ::mkdir((tmp.root() + "/ports").c_str(), 0700);
    // LPT1 under the temporary root's ports folder is a link to an empty plain file, so whatever
    // the form prints there collects in printer for PrintedRows and ReadFile.
    printer = tmp.path() + "/printer.out";
    qov::test::WriteFile(printer, "");
    ASSERT_EQ(::symlink(printer.c_str(), (tmp.root() + "/ports/LPT1").c_str()), 0);
    // The form loads the library built alongside this test and talks to the scripted host; the
    // merchant settings below reappear in the request and on the receipt.
    form.FLibraryPath = QOV_BUILD_DIR "/QOVDLL.so";
    form.FServerAddress = "127.0.0.1";
    form.FServerPort = host.port();
    form.FTerminalId = "T0001";
    form.FBizNo = "1234567890";
    form.FMerchantName = Cp949("파보라상회");
    form.FTelNo = "02-123-4567";
    form.FAddress = Cp949("서울시 중구 을지로 1");
  }

  // One connection: greeting, the request, this answer, the acknowledgement.
  void Answer(const std::string& type, const qov::tools::XemoAnswerFields& f) {
    // The host greets with three 0x05 bytes, reads one request frame, replies with the prebuilt
    // answer frame and then reads the form's two-byte acknowledgement, so each call scripts one
    // request's connection.
    std::string frame = Frame(XemoAnswerBody(type, f));
    host.Push({Send("\x05\x05\x05"), ReadFrame(20000),
               Reply([frame](const std::string&) { return frame; }), ReadBytes(2, 20000)});
  }

  // What the host received on the first connection, without the check byte and ACK EOT.
  std::string RequestSent() {
    // The request is followed by its check byte, then ACK and EOT. The check byte must match
    // CheckByte over everything before it, and only that part is returned, so callers compare it
    // up to and including ETX.
    EXPECT_TRUE(host.WaitFinished(1, 20000));
    std::string got = host.Received(0);
    EXPECT_GE(got.size(), 3u);
    // A capture this short has already failed the check above; returning it here keeps the substr
    // calls below in range.
    if (got.size() < 3) return got;
    EXPECT_EQ(got.substr(got.size() - 2), "\x06\x04");
    std::string request = got.substr(0, got.size() - 3);
    EXPECT_EQ(static_cast<unsigned char>(got[got.size() - 3]), CheckByte(request));
    return request;
  }

  // The receipt's text rows as "LPT1" got them (control runs stripped off the front).
  std::vector<std::string> PrintedRows() {
    // Rows are split at CRLF. On LPT1 each control row ends in a NUL and runs into the next row
    // without a CRLF, so everything up to the last NUL is dropped: "\x1b!\x08\0\n" leaves "\n",
    // which is why rows[1] below is a lone LF.
    std::vector<std::string> rows;
    std::string all = qov::test::ReadFile(printer);
    size_t at = 0;
    while (at < all.size()) {
      size_t end = all.find("\r\n", at);
      if (end == std::string::npos) end = all.size();
      std::string row = all.substr(at, end - at);
      size_t zero = row.rfind('\0');
      rows.push_back(zero == std::string::npos ? row : row.substr(zero + 1));
      // When the file ends in CRLF, at lands on its size and no empty last row is added; without a
      // final CRLF, end was set to the size and at runs past it, which ends the loop.
      at = end + 2;
    }
    return rows;
  }

  qov::test::TempRoot tmp;
  ScriptedHost host;
  std::string printer;
  TfmMain form;
  MessageBoxes boxes;
};

// STX, the fixed tag and a field separator open every request.
const std::string kHead = "\x02XEMO\x1c";
// The terminal id padded with blanks to 20 bytes.
const std::string kTid = "T0001" + std::string(15, ' ');

TEST_F(FormTest, VoucherUseTravelsTheWholeRoadAndPrintsItsReceipt) {
  Answer("9000", UseFields());
  form.edTno->setText("1234567890123");
  form.edTamt->setText("10000");
  form.SendVoucherRequest(1);

  // This is a voucher use request: type, terminal id, the 13-byte number, 10000 as a nine-digit
  // amount, the business number and DP01. Then come 9091 and 909, which add up to 10000, and a
  // zero field, each nine digits, and ETX: 95 bytes in all.
  EXPECT_EQ(RequestSent(), kHead + "9000\x1c" + kTid + "1234567890123" + "000010000" +
                               "1234567890" + "DP01" + "000009091" + "000000909" + "000000000" +
                               "\x03");
  const std::string all = qov::test::ReadFile(printer);
  // The LPT1 stream opens with the two joined control rows and ends with the last control row, its
  // NUL and CRLF.
  EXPECT_EQ(all.substr(0, 7), std::string("\x1b@\0\x1b!\x10\0", 7));
  EXPECT_EQ(all.substr(all.size() - 6), std::string("\x1bi\n\0\r\n", 6));
  const std::vector<std::string> rows = PrintedRows();
  ASSERT_EQ(rows.size(), 28u);  // 31 lines, three control lines joined in front of text lines
  EXPECT_EQ(rows[0], std::string(7, ' ') + Cp949("[도토패스 로드 이용권 사용]"));
  EXPECT_EQ(rows[1], "\n");
  EXPECT_EQ(rows[2], Cp949("단말기번호 : T0001"));
  EXPECT_EQ(rows[3], Cp949("거래  일시 : 2026/12/15 10:20:30"));
  EXPECT_EQ(rows[4], Cp949("이용권번호 : 1234567890123"));
  EXPECT_EQ(rows[5], Cp949("이용권종류 : 즉시발급"));
  EXPECT_EQ(rows[6], Cp949("이용권  명 : 로드 이용권 1만원"));
  // Amounts are right-aligned so that each row is 40 bytes: 13 for the label, 25 for the number
  // and 2 for the unit.
  EXPECT_EQ(rows[8], Cp949("  금    액 : ") + std::string(20, ' ') + "9,091" + Cp949("원"));
  EXPECT_EQ(rows[9], Cp949("  세    금 : ") + std::string(22, ' ') + "909" + Cp949("원"));
  EXPECT_EQ(rows[10], Cp949("  합    계 : ") + std::string(19, ' ') + "10,000" + Cp949("원"));
  EXPECT_EQ(rows[12], Cp949("  승인번호 : 2026121500000001"));
  EXPECT_EQ(rows[14], Cp949("가맹점  명 : 파보라상회"));
  EXPECT_EQ(rows[16], Cp949("사업자번호 : 1234567890"));
  EXPECT_EQ(rows[18], Cp949("서울시 중구 을지로 1"));
  EXPECT_EQ(rows[20], Cp949("이용해 주셔서 감사합니다"));
  EXPECT_EQ(rows[23], "LINE4");

  EXPECT_EQ(form.lMsg1->text(), Q("이용권 사용이 승인되었습니다"));
  // After an approval that printed, both inputs are cleared and no box opened.
  EXPECT_TRUE(form.edTno->text().isEmpty());
  EXPECT_TRUE(form.edTamt->text().isEmpty());
  EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(FormTest, CancelsPrintTheCancelledDateAndClearAllFourInputs) {
  struct Case {
    const char* type;
    bool cash;
    size_t rows;            // text rows on "LPT1"
    std::string numberRow;  // the row after the cancelled date
  };
  const Case cases[] = {
      {"9002", false, 29, Cp949("이용권번호 : 1234567890123")},
      {"9302", true, 27, Cp949("바코드번호 : 1234567890123")},
  };
  // Each case opens a new connection on the same host, so its capture is read by a growing index.
  int connection = 0;
  for (const Case& c : cases) {
    // Each case starts from an empty printer file, so the row count is its own.
    qov::test::WriteFile(printer, "");
    qov::tools::XemoAnswerFields f = UseFields();
    f.message = Cp949("취소되었습니다");
    f.kindCode = "CT07";  // unknown: no kind name
    Answer(c.type, f);
    // The cash request reads the M edits, the voucher request the T edits.
    QLineEdit* no = c.cash ? form.edMno : form.edTno;
    QLineEdit* amt = c.cash ? form.edMamt : form.edTamt;
    QLineEdit* dt = c.cash ? form.edMdt : form.edTdt;
    QLineEdit* reg = c.cash ? form.edMreg : form.edTreg;
    no->setText("1234567890123");
    amt->setText("10000");
    dt->setText("20261201");
    reg->setText("2026120100000077");
    if (c.cash) {
      form.SendCashRequest(2);
    } else {
      form.SendVoucherRequest(2);
    }
    ASSERT_TRUE(host.WaitFinished(connection + 1, 20000));
    const std::string got = host.Received(connection++);
    // Only the first 123 bytes are compared, which leaves out the check byte, ACK and EOT. They
    // are 11 for head, type and separator, 20 for the id, 13 for the number, the registration
    // number padded to 20, the 8-digit date, 9 for the amount, 10 for the business number, 4 for
    // DP01, 27 for the three amounts and 1 for ETX.
    EXPECT_EQ(got.substr(0, 123), kHead + c.type + "\x1c" + kTid + "1234567890123" +
                                      "2026120100000077    " + "20261201" + "000010000" +
                                      "1234567890" + "DP01000009091000000909000000000\x03")
        << c.type;
    const std::vector<std::string> rows = PrintedRows();
    // The composer gives 32 lines for a voucher cancel and 30 for a cash cancel; LPT1 joins three
    // control rows into the rows after them, leaving 29 and 27.
    ASSERT_EQ(rows.size(), c.rows) << c.type;
    EXPECT_EQ(rows[3], Cp949("거래  일시 : 2026/12/15 10:20:30")) << c.type;
    EXPECT_EQ(rows[4], Cp949("원거래일시 : 2026/12/01")) << c.type;
    EXPECT_EQ(rows[5], c.numberRow) << c.type;
    if (!c.cash) {
      EXPECT_EQ(rows[6], Cp949("이용권종류 : ")) << c.type;
    }
    // All four inputs of the side used, date and registration number included, are empty after the
    // cancel.
    for (QLineEdit* e : {no, amt, dt, reg}) EXPECT_TRUE(e->text().isEmpty()) << c.type;
    EXPECT_EQ((c.cash ? form.lMSG2 : form.lMsg1)->text(), Q("취소되었습니다")) << c.type;
  }
  EXPECT_TRUE(boxes.texts.empty());
}

// The voucher-cancel answer's name window runs five bytes into receipt line 1, which ends it in
// the first byte of "해": the receipt prints that byte as a space, never half a character.
TEST_F(FormTest, CancelReceiptNameWindowEndsOnAWholeCharacter) {
  qov::tools::XemoAnswerFields f = UseFields();
  f.voucherName = Cp949("로드 이용권");
  Answer("9002", f);
  form.edTno->setText("1234567890123");
  form.edTamt->setText("10000");
  form.edTdt->setText("20261201");
  form.edTreg->setText("2026120100000077");
  form.SendVoucherRequest(2);
  ASSERT_TRUE(host.WaitFinished(1, 20000));
  const std::vector<std::string> rows = PrintedRows();
  // 29 rows, as for any voucher cancel receipt.
  ASSERT_EQ(rows.size(), 29u);
  // The name's own 95 bytes, blanks after it, then "이용" of line 1 and the mended byte, which
  // the field's trimming takes off.
  EXPECT_EQ(rows[7], Cp949("이용권  명 : 로드 이용권") +
                         std::string(95 - Cp949("로드 이용권").size(), ' ') + Cp949("이용"));
  // Converting every row back must be exact: a row ending in half of a two-byte character would
  // clear exact.
  bool exact = false;
  for (const std::string& row : rows) {
    qov::platform::Cp949ToUtf8(row, &exact);
    EXPECT_TRUE(exact) << qov::test::Utf8(row);
  }
}

TEST_F(FormTest, AnErrorAtAHandlersBoundaryIsShownAndTheProgramGoesOn) {
  // Guard shows a std::exception's what() after the fixed prefix, and for any other thrown value
  // the box still starts with that prefix; both calls return to the test.
  form.Guard([] { throw std::runtime_error("boom"); });
  form.Guard([] { throw 42; });
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.texts[0], Q("오류가 발생했습니다 : boom"));
  EXPECT_TRUE(boxes.texts[1].startsWith(Q("오류가 발생했습니다 : ")));
}

TEST_F(FormTest, RefusalShowsTheMessageAndKeepsTheInputs) {
  qov::tools::XemoAnswerFields f;
  // A result code other than the default makes the answer a refusal.
  f.resultCode = "1001";
  f.message = Cp949("사용할 수 없는 이용권입니다");
  Answer("9000", f);
  form.edTno->setText("1234567890123");
  form.edTamt->setText("10000");
  form.SendVoucherRequest(1);
  // Called for its checks on the framing of the request.
  RequestSent();
  EXPECT_EQ(form.lMsg1->text(), Q("사용할 수 없는 이용권입니다"));
  EXPECT_EQ(form.edTno->text(), "1234567890123");
  EXPECT_EQ(form.edTamt->text(), "10000");
  // A refusal prints nothing.
  EXPECT_EQ(qov::test::ReadFile(printer), "");
  EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(FormTest, LibraryFailureTextGoesToTheLabel) {
  uint16_t closedPort;
  {
    ScriptedHost gone;
    closedPort = gone.port();
  }
  form.FServerPort = closedPort;
  form.edMno->setText("8801234567890");
  form.edMamt->setText("5000");
  form.SendCashRequest(1);
  EXPECT_EQ(form.lMSG2->text(), "Open Socket Error");
  EXPECT_EQ(form.edMno->text(), "8801234567890");
  EXPECT_EQ(qov::test::ReadFile(printer), "");
}

TEST_F(FormTest, MissingLibraryOrExportShowsTheModuleErrorAndSendsNothing) {
  // A missing file in the temporary folder, a library without the export, and a bare file name:
  // each gets the same module error box, leaves the label and input alone, and the host never sees
  // a connection.
  const std::string paths[] = {tmp.path() + "/QOVDLL.so", QOV_NOEXPORT_LIB, "QOVDLL.so"};
  for (const std::string& path : paths) {
    form.FLibraryPath = path;
    form.lMsg1->setText("before");
    form.edTno->setText("1234567890123");
    form.SendVoucherRequest(0);
    EXPECT_EQ(form.lMsg1->text(), "before") << path;
    EXPECT_EQ(form.edTno->text(), "1234567890123") << path;
  }
  ASSERT_EQ(boxes.texts.size(), 3u);
  for (const QString& t : boxes.texts) EXPECT_EQ(t, Q("신용모듈오류"));
  EXPECT_EQ(host.Connections(), 0);
}

TEST_F(FormTest, TheLibraryComesFromTheProgramsOwnFolder) {
  char exe[4096];
  // readlink adds no terminator, so only its n bytes are used; the default path is the
  // executable's folder with the library name appended, and a freshly constructed form starts with
  // it.
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  std::string self(exe, static_cast<size_t>(n));
  EXPECT_EQ(qov::vouchterm::DefaultLibraryPath(), self.substr(0, self.rfind('/')) + "/QOVDLL.so");
  EXPECT_EQ(TfmMain().FLibraryPath, qov::vouchterm::DefaultLibraryPath());
}

TEST_F(FormTest, OverLongRequestIsRefusedNamingTheInput) {
  // First 1100 characters of cash number, then 1100 of the business number setting: each request
  // is refused before any connection, and the box names the input that made it too long.
  form.edMno->setText(QString(1100, '7'));
  form.SendCashRequest(1);
  form.edMno->setText("1");
  form.FBizNo = std::string(1100, '1');
  form.SendCashRequest(1);
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_TRUE(boxes.texts[0].startsWith(Q("바코드번호 입력이 너무 깁니다")))
      << boxes.texts[0].toStdString();
  EXPECT_TRUE(boxes.texts[0].contains(Q("요청을 보내지 않았습니다")));
  EXPECT_TRUE(boxes.texts[1].startsWith(Q("사업자번호(설정) 입력이 너무 깁니다")))
      << boxes.texts[1].toStdString();
  EXPECT_EQ(host.Connections(), 0);
}

TEST_F(FormTest, EditsKeepEveryCharacterAndTheRefusalCountsTheWholeRequest) {
  // The edits have no length limit: a long paste stays whole, and the refusal names its real size.
  const int kLong = 40000;
  // QLineEdit's default limit is 32767 characters, so an edit holding 40001 after setText and one
  // insert shows that the form lifted it.
  for (QLineEdit* e : {form.edTno, form.edTamt, form.edTdt, form.edTreg, form.edMno, form.edMamt,
                       form.edMdt, form.edMreg}) {
    e->setText(QString(kLong, '7'));
    e->insert(QStringLiteral("8"));
    EXPECT_EQ(e->text().size(), kLong + 1) << e->objectName().toStdString();
  }
  form.edTno->setText(QString(kLong, '7'));
  form.edTamt->setText("10000");
  form.SendVoucherRequest(1);
  ASSERT_EQ(boxes.texts.size(), 1u);
  // The voucher use request is 95 bytes with a 13-byte number, so a 40000-character number makes
  // 95 - 13 + 40000 = 40082 bytes, the size the refusal must name.
  EXPECT_TRUE(boxes.texts[0].contains(Q("요청 ") + QString::number(95 - 13 + kLong) + Q("바이트")))
      << boxes.texts[0].toStdString();
  EXPECT_EQ(host.Connections(), 0);
}

// A label laid out as plain text with the same font, wrapping and text: what the merchant
// should see when a text holds markup-like bytes.
QSize PlainTextHint(const QLabel* shown) {
  // Copies the properties that affect layout onto a label forced to plain text; a label whose
  // sizeHint matches this one laid its text out as plain text.
  QLabel plain;
  plain.setTextFormat(Qt::PlainText);
  plain.setFont(shown->font());
  plain.setWordWrap(shown->wordWrap());
  plain.setMargin(shown->margin());
  plain.setIndent(shown->indent());
  plain.setText(shown->text());
  return plain.sizeHint();
}

TEST_F(FormTest, ServerTextsWithMarkupAreShownAsWritten) {
  // The server's message in the label, and its inquiry amount window in a message box, are
  // texts: angle brackets in them are shown, not taken as markup.
  qov::tools::XemoAnswerFields refused;
  refused.resultCode = "1001";
  refused.message = "<b>WW</b>";
  Answer("9000", refused);
  form.edTno->setText("1234567890123");
  form.edTamt->setText("10000");
  form.SendVoucherRequest(1);
  RequestSent();
  EXPECT_EQ(form.lMsg1->text(), "<b>WW</b>");
  // Markup taken as rich text would drop the tags and give a different size hint.
  EXPECT_EQ(form.lMsg1->sizeHint(), PlainTextHint(form.lMsg1));

  std::vector<std::pair<QSize, QSize>> hints;
  boxes.onBox = [&hints](QMessageBox* box) {
    // qt_msgbox_label is the object name Qt gives a message box's text label; its hint is compared
    // while the box is still up.
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label != nullptr) hints.emplace_back(label->sizeHint(), PlainTextHint(label));
  };
  qov::tools::XemoAnswerFields inquiry;
  inquiry.message = "OK";
  inquiry.voucherAmount = "<b>12</b>";
  Answer("9100", inquiry);
  form.SendVoucherRequest(0);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_TRUE(boxes.texts[0].contains("[<b>12</b>]")) << boxes.texts[0].toStdString();
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0].first, hints[0].second);
}

TEST_F(FormTest, InquirySetsTheAmountOrReportsABadAmountWindow) {
  qov::tools::XemoAnswerFields f;
  f.message = Cp949("조회가 완료되었습니다");
  f.message2 = Cp949("사용 가능한 이용권입니다");
  f.voucherAmount = "000010000";
  Answer("9100", f);
  form.edTno->setText("1234567890123");
  form.edTamt->setText("1");
  form.SendVoucherRequest(0);
  // An inquiry carries no amount: head, type, terminal id, number, business number and ETX, so the
  // "1" typed into the amount edit is not sent.
  EXPECT_EQ(RequestSent(), kHead + "9100\x1c" + kTid + "1234567890123" + "1234567890" + "\x03");
  // The nine-digit window "000010000" loses its leading zeros in the edit, and the label shows the
  // second message, not the first.
  EXPECT_EQ(form.edTamt->text(), "10000");
  EXPECT_EQ(form.lMsg1->text(), Q("사용 가능한 이용권입니다"));

  // A window that is not all digits leaves the amount edit as it was and opens one box quoting the
  // window; an inquiry prints nothing.
  f.voucherAmount = "10000 won";
  Answer("9100", f);
  form.edTamt->setText("7");
  form.SendVoucherRequest(0);
  EXPECT_EQ(form.edTamt->text(), "7");
  EXPECT_EQ(form.lMsg1->text(), Q("사용 가능한 이용권입니다"));
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_TRUE(boxes.texts[0].contains(Q("10000 won"))) << boxes.texts[0].toStdString();
  EXPECT_EQ(qov::test::ReadFile(printer), "");
}

TEST_F(FormTest, ReceiptThatFailsAfterApprovalSaysTheTransactionWasApproved) {
  ::unlink((tmp.root() + "/ports/LPT1").c_str());
  ASSERT_EQ(::symlink(tmp.path().c_str(), (tmp.root() + "/ports/LPT1").c_str()), 0);  // a folder
  Answer("9000", UseFields());
  form.edTno->setText("1234567890123");
  form.edTamt->setText("10000");
  form.SendVoucherRequest(1);
  RequestSent();
  ASSERT_EQ(boxes.texts.size(), 1u);
  const QString& t = boxes.texts[0];
  // The box must tell the merchant that the approval stands: it names the approval number, the
  // amount with its comma, and the printer's cause.
  EXPECT_TRUE(t.startsWith(Q("거래가 승인되었으나 영수증을 인쇄하지 못했습니다")))
      << t.toStdString();
  EXPECT_TRUE(t.contains("2026121500000001"));
  EXPECT_TRUE(t.contains(Q("10,000원")));
  EXPECT_TRUE(t.contains(Q("LPT1을 열 수 없습니다")));
  EXPECT_EQ(form.lMsg1->text(), Q("이용권 사용이 승인되었습니다"));
  // The inputs stay, so the merchant still sees what was booked.
  EXPECT_EQ(form.edTno->text(), "1234567890123");
  EXPECT_EQ(form.edTamt->text(), "10000");
}

TEST_F(FormTest, SerialPrinterGetsTheReceiptAndAPortThatIsNotOpenIsReported) {
  // The form's va opens the slave side of a pseudo-terminal, and FPrinterPort 1 sends the receipt
  // there; the test reads what arrives on the master.
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  ASSERT_TRUE(form.va.Open(name, 9600));
  form.FPrinterPort = 1;
  qov::tools::XemoAnswerFields f;
  f.message = Cp949("결제가 승인되었습니다");
  f.approvalNo = "C0001";
  f.dateTime = "20261215111111";
  Answer("9300", f);
  form.edMno->setText("8801234567890");
  // An empty amount is sent as nine zeros, and the three amount fields after DP01 are all zeros.
  form.edMamt->setText("");
  form.SendCashRequest(1);
  EXPECT_EQ(RequestSent(), kHead + "9300\x1c" + kTid + "8801234567890" + "000000000" +
                               "1234567890" + "DP01" + "000000000000000000000000000\x03");
  std::string got;
  // Reads until 300 ms pass with nothing arriving.
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 300) <= 0) break;
    char buf[4096];
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  // rfind at position 0 checks that the stream starts with the reset, the style row and the
  // 15-byte title centred by 13 blanks.
  EXPECT_EQ(got.rfind("\x1b@\x1b!\x10" + std::string(13, ' ') + Cp949("[루루머니 승인]") + "\n", 0),
            0u);
  EXPECT_NE(got.find(Cp949("바코드번호 : 8801234567890") + "\n"), std::string::npos);
  EXPECT_NE(got.find(Cp949("  승인번호 : C0001") + "\n"), std::string::npos);
  // On the serial side text rows end in LF, while the closing control rows go out bare.
  EXPECT_EQ(got.substr(got.size() - 5), "\n\n\x1bi\n");
  EXPECT_TRUE(boxes.texts.empty());

  // With va closed, the second approval's receipt fails and one box reports that the port is not
  // open.
  form.va.Close();
  Answer("9300", f);
  form.edMno->setText("8801234567890");
  form.SendCashRequest(1);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_TRUE(boxes.texts[0].contains(Q("프린터 포트가 열려 있지 않습니다")))
      << boxes.texts[0].toStdString();
  ::close(master);
  ::close(slave);
}

}  // namespace
