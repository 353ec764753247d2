// Receipts: the exact byte streams on both outputs (serial to a pseudo-terminal whose master
// the test reads, "LPT1" to a file), the layout's rows, the title centring and the amounts.
// Expected texts are written in UTF-8 here and converted by iconv.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "platform/serial.h"
#include "tests/support/TestSupport.h"
#include "vouchterm/core/Receipt.h"

namespace {

using qov::test::Cp949;
using namespace qov::vouchterm;

// A separator row as wide as the 42 columns CenterText uses for normal text.
const std::string kSep(42, '=');

// Kind 1 fields: 9091 and 909 add up to the 10000 total, and lines[2] is empty to show that an
// empty footer row still prints.
ReceiptFields VoucherUse() {
  ReceiptFields f;
  f.kind = 1;
  f.dateTime = "20261215102030";
  f.number = "1234567890123";
  f.kindName = Cp949("즉시발급");
  f.voucherName = Cp949("로드 이용권 1만원");
  f.price = 9091;
  f.tax = 909;
  f.total = 10000;
  f.approvalNo = "2026121500000001";
  f.lines[0] = Cp949("이용해 주셔서 감사합니다");
  f.lines[1] = Cp949("고객센터 1588-0000");
  f.lines[2] = "";
  f.lines[3] = "L4";
  return f;
}

MerchantInfo Merchant() {
  return MerchantInfo{"T0001", Cp949("파보라상회"), "1234567890", "02-123-4567",
                      Cp949("서울시 중구 을지로 1")};
}

// The text rows 6 to 30 of the kind-1 receipt above, written out by hand.
std::vector<std::string> VoucherUseTextRows() {
  return {
      Cp949("단말기번호 : T0001"),
      Cp949("거래  일시 : 2026/12/15 10:20:30"),
      Cp949("이용권번호 : 1234567890123"),
      Cp949("이용권종류 : 즉시발급"),
      Cp949("이용권  명 : 로드 이용권 1만원"),
      kSep,
      Cp949("  금    액 : ") + std::string(20, ' ') + "9,091" + Cp949("원"),
      Cp949("  세    금 : ") + std::string(22, ' ') + "909" + Cp949("원"),
      Cp949("  합    계 : ") + std::string(19, ' ') + "10,000" + Cp949("원"),
      kSep,
      Cp949("  승인번호 : 2026121500000001"),
      kSep,
      Cp949("가맹점  명 : 파보라상회"),
      Cp949("대표자  명 : " QOV_REPRESENTATIVE_NAME_UTF8),
      Cp949("사업자번호 : 1234567890"),
      Cp949("가맹점전화 : 02-123-4567"),
      Cp949("서울시 중구 을지로 1"),
      kSep,
      Cp949("이용해 주셔서 감사합니다"),
      Cp949("고객센터 1588-0000"),
      "",
      "L4",
      kSep,
  };
}

// The title is 27 bytes in CP949, so (42 - 27) / 2 rounded down gives 7 blanks.
std::string Title1() { return std::string(7, ' ') + Cp949("[도토패스 로드 이용권 사용]"); }

struct Pty {
  int master = -1, slave = -1;
  std::string path;
  // openpty fills name with the slave's path, which SerialPort opens; the master is made
  // non-blocking so that a read after poll never waits.
  Pty() {
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty");
    path = name;
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  // A test may close the master itself and set it to -1.
  ~Pty() {
    if (master >= 0) ::close(master);
    ::close(slave);
  }
  // Everything that arrives until the line stays quiet for 300 ms (bounded at 10 s).
  std::string ReadAll() {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 300) <= 0) break;
      char buf[65536];
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
};

// $QOV_ROOT/ports/LPT1 as a link to target.
void LinkLpt(const qov::test::TempRoot& tmp, const std::string& target) {
  ::mkdir((tmp.root() + "/ports").c_str(), 0700);
  ASSERT_EQ(::symlink(target.c_str(), (tmp.root() + "/ports/LPT1").c_str()), 0);
}

TEST(Receipt, KindOneOnTheSerialPortIsOneWritePerRowWithLfAfterTextRows) {
  Pty pty;
  qov::platform::SerialPort port;
  ASSERT_TRUE(port.Open(pty.path, 9600));
  PrintToSerial(ComposeReceipt(VoucherUse(), Merchant()), port, 1000);

  // Rows holding an ESC or LF go out as they are, and every other row gets an LF: the title and
  // the 23 text rows end in LF, the three control rows, the lone LF and the closing rows do not.
  std::string expected = "\x1b@"
                         "\x1b!\x10" +
                         Title1() + "\n" + "\x1b!\x08" + "\n";
  for (const std::string& row : VoucherUseTextRows()) expected += row + "\n";
  expected += "\n\n\x1bi\n";
  EXPECT_EQ(pty.ReadAll(), expected);
}

TEST(Receipt, KindOneOnLptJoinsControlRowsWithZeroBytesAndEndsLinesCrLf) {
  qov::test::TempRoot tmp;
  const std::string file = tmp.path() + "/printer.out";
  qov::test::WriteFile(file, "");
  LinkLpt(tmp, file);
  PrintToLpt(ComposeReceipt(VoucherUse(), Merchant()), 1000);

  // On LPT1 a control row ends in NUL and, except for the last one, has no CRLF, so it runs into
  // the next row; every other row gets CRLF, the lone-LF rows included.
  std::string expected = std::string("\x1b@\0\x1b!\x10\0", 7) + Title1() + "\r\n" +
                         std::string("\x1b!\x08\0\n\r\n", 7);
  for (const std::string& row : VoucherUseTextRows()) expected += row + "\r\n";
  expected += "\n\r\n\n\r\n" + std::string("\x1bi\n\0\r\n", 6);
  EXPECT_EQ(qov::test::ReadFile(file), expected);
}

// The file keeps its earlier text followed by two receipts, each equal to LptStream of the same
// lines, so PrintToLpt appends.
TEST(Receipt, LptFileKeepsEveryReceipt) {
  qov::test::TempRoot tmp;
  const std::string file = tmp.path() + "/printer.out";
  qov::test::WriteFile(file, "earlier\r\n");
  LinkLpt(tmp, file);
  const auto lines = ComposeReceipt(VoucherUse(), Merchant());
  PrintToLpt(lines, 1000);
  PrintToLpt(lines, 1000);
  EXPECT_EQ(qov::test::ReadFile(file), "earlier\r\n" + LptStream(lines) + LptStream(lines));
}

TEST(Receipt, RowsByKind) {
  struct Case {
    int kind;
    size_t lines;
    std::string title;  // row 3 after the centring blanks
    bool cancelled;     // row 8 present
    bool voucherRows;   // rows 9-11 rather than row 12
  };
  // Kinds 1 and 2 differ by the cancelled-date row; 11 and 12 print one barcode row instead of
  // three voucher rows, two lines fewer; kind 7 has 29 lines with an empty title row.
  const Case cases[] = {
      {1, 31, std::string(7, ' ') + Cp949("[도토패스 로드 이용권 사용]"), false, true},
      {2, 32, std::string(7, ' ') + Cp949("[도토패스 로드 이용권 취소]"), true, true},
      {11, 29, std::string(13, ' ') + Cp949("[루루머니 승인]"), false, false},
      {12, 30, std::string(13, ' ') + Cp949("[루루머니 취소]"), true, false},
      {7, 29, "", false, false},
  };
  for (const Case& c : cases) {
    ReceiptFields f = VoucherUse();
    f.kind = c.kind;
    f.cancelledDate = "20261201";
    const auto lines = ComposeReceipt(f, Merchant());
    ASSERT_EQ(lines.size(), c.lines) << c.kind;
    EXPECT_EQ(lines[2], c.title) << c.kind;
    // Rows 0 to 4 are the opening control rows and the title, 5 is the terminal id and 6 the date,
    // so the kind-specific rows start at 7.
    size_t row = 7;
    if (c.cancelled) {
      EXPECT_EQ(lines[row++], Cp949("원거래일시 : 2026/12/01")) << c.kind;
    }
    if (c.voucherRows) {
      EXPECT_EQ(lines[row++], Cp949("이용권번호 : 1234567890123")) << c.kind;
      EXPECT_EQ(lines[row++], Cp949("이용권종류 : 즉시발급")) << c.kind;
      EXPECT_EQ(lines[row++], Cp949("이용권  명 : 로드 이용권 1만원")) << c.kind;
    } else {
      EXPECT_EQ(lines[row++], Cp949("바코드번호 : 1234567890123")) << c.kind;
    }
    EXPECT_EQ(lines[row], kSep) << c.kind;
    EXPECT_EQ(lines.back(), "\x1bi\n") << c.kind;
  }
}

TEST(Receipt, TotalRowIsFortyBytes) {
  const auto lines = ComposeReceipt(VoucherUse(), Merchant());
  // 13 bytes of label, 25 from FormatAmount (19 blanks and "10,000") and 2 for the unit make 40.
  EXPECT_EQ(lines[13].size(), 40u);
  EXPECT_EQ(lines[13], Cp949("  합    계 : ") + std::string(19, ' ') + "10,000" + Cp949("원"));
}

TEST(Receipt, AmountFormatGroupsWithCommasRightAlignedInTwentyFive) {
  struct Case {
    int32_t amount;
    std::string text;
  };
  const Case cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {10000, "10,000"},
      {1234567, "1,234,567"},
      {-909, "-909"},
      {-1234567, "-1,234,567"},
      {INT32_MIN, "-2,147,483,648"},
      {INT32_MAX, "2,147,483,647"},
  };
  for (const Case& c : cases) {
    // Both int32_t extremes come out with all their digits, and negatives put the sign in front of
    // the grouped digits.
    EXPECT_EQ(FormatAmount(c.amount), std::string(25 - c.text.size(), ' ') + c.text) << c.amount;
  }
}

TEST(Receipt, CenterTextOnFortyTwoColumns) {
  struct Case {
    std::string text, style;
    size_t blanks;
  };
  // The number of blanks is (width - size) / 2 rounded down, and zero once the text is as wide as
  // the width or wider. The width is 42 for ftNormal (27 gives 7, 15 gives 13) and 21 for ftBold
  // (10 gives 5); an empty normal text gets 21.
  const Case cases[] = {
      {std::string(27, 'x'), "ftNormal", 7}, {std::string(15, 'x'), "ftNormal", 13},
      {std::string(41, 'x'), "ftNormal", 0}, {std::string(42, 'x'), "ftNormal", 0},
      {std::string(60, 'x'), "ftNormal", 0}, {std::string(10, 'x'), "ftBold", 5},
      {std::string(21, 'x'), "ftBold", 0},   {"", "ftNormal", 21},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CenterText(c.text, c.style), std::string(c.blanks, ' ') + c.text)
        << c.text.size() << " " << c.style;
  }
}

TEST(Receipt, FillMask) {
  const std::string dt = "@@@@/@@/@@ @@:@@:@@";
  const std::string d = "@@@@/@@/@@";
  struct Case {
    std::string value, mask, result;
  };
  const std::string shortValue = std::string("20261215", 4);  // "2026", from a longer buffer
  // Each @ takes the next byte of value and other mask bytes are copied. Once value runs out, @
  // becomes a blank, and extra value bytes are dropped. An empty value gives an empty result, not
  // a bare mask.
  const Case cases[] = {
      {"20261215102030", dt, "2026/12/15 10:20:30"},
      {"20261215", d, "2026/12/15"},
      {"", dt, ""},
      {"2026121510203099", dt, "2026/12/15 10:20:30"},
      {shortValue, d, "2026/  /  "},
      {"ab", "x@y@z@", "xaybz "},
  };
  for (const Case& c : cases) EXPECT_EQ(FillMask(c.value, c.mask), c.result) << c.value;
}

TEST(Receipt, EmptyAddressAndDateGiveBareRowsOnBothOutputs) {
  ReceiptFields f = VoucherUse();
  f.dateTime = "";
  MerchantInfo m = Merchant();
  m.address = "";
  const auto lines = ComposeReceipt(f, m);
  // An empty date leaves the label with nothing after it, and an empty address leaves row 21
  // empty.
  EXPECT_EQ(lines[6], Cp949("거래  일시 : "));
  EXPECT_EQ(lines[21], "");

  Pty pty;
  qov::platform::SerialPort port;
  ASSERT_TRUE(port.Open(pty.path, 9600));
  PrintToSerial(lines, port, 1000);
  const std::string serial = pty.ReadAll();
  // On serial the empty row holds no control byte, so it still gets its LF, giving two LFs after
  // the telephone row; LPT1 gives it a CRLF.
  EXPECT_NE(serial.find(Cp949("가맹점전화 : 02-123-4567") + "\n\n" + kSep + "\n"),
            std::string::npos);

  const std::string lpt = LptStream(lines);
  EXPECT_NE(lpt.find(Cp949("가맹점전화 : 02-123-4567") + "\r\n\r\n" + kSep + "\r\n"),
            std::string::npos);
}

TEST(Receipt, LptThatCannotBeOpenedOrWrittenFailsWithItsCause) {
  struct Case {
    const char* what;
    std::string target;  // relative to the temporary folder unless absolute
    const char* cause;
  };
  // A link to a missing target and a link to a folder fail at open; /dev/full opens but fails
  // every write, so the write cause is reported. Each message starts with its cause and names the
  // link's path.
  const Case cases[] = {
      {"dangling link", "missing/printer", "LPT1을 열 수 없습니다"},
      {"a folder", ".", "LPT1을 열 수 없습니다"},
      {"a full device", "/dev/full", "LPT1에 쓰지 못했습니다"},
  };
  for (const Case& c : cases) {
    qov::test::TempRoot tmp;
    LinkLpt(tmp, c.target[0] == '/' ? c.target : tmp.path() + "/" + c.target);
    try {
      PrintToLpt(ComposeReceipt(VoucherUse(), Merchant()), 1000);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const PrintError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(Cp949(c.cause), 0), 0u) << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find("/ports/LPT1"), std::string::npos) << c.what;
    }
  }
}

TEST(Receipt, SerialPortNotOpenOrHungUpFailsAtTheFirstRow) {
  qov::platform::SerialPort closed;
  // A port that was never opened fails before anything is written.
  EXPECT_THROW(PrintToSerial(ComposeReceipt(VoucherUse(), Merchant()), closed, 1000), PrintError);

  Pty pty;
  qov::platform::SerialPort port;
  ASSERT_TRUE(port.Open(pty.path, 9600));
  ::close(pty.master);
  pty.master = -1;
  try {
    PrintToSerial(ComposeReceipt(VoucherUse(), Merchant()), port, 1000);
    ADD_FAILURE() << "no error";
  } catch (const PrintError& e) {
    EXPECT_NE(std::string(e.what()).find(Cp949("1번째 줄")), std::string::npos) << e.what();
  }
}

TEST(Receipt, SerialRowThatMissesItsTimeOutDoesNotStopTheRestButIsReported) {
  Pty pty;
  qov::platform::SerialPort port;
  ASSERT_TRUE(port.Open(pty.path, 9600));
  MerchantInfo m = Merchant();
  // The address is row 22 counting from 1 and 4 MiB long; with nobody reading the master it cannot
  // go out within 100, and the error names that row.
  m.address = std::string(4 << 20, 'a');  // more than the terminal buffers: line 22 cannot go out
  try {
    PrintToSerial(ComposeReceipt(VoucherUse(), m), port, 100);
    ADD_FAILURE() << "no error";
  } catch (const PrintError& e) {
    EXPECT_NE(std::string(e.what()).find(Cp949("22번째 줄을 제시간에 받지 않았습니다")),
              std::string::npos)
        << e.what();
  }
}

}  // namespace

// A host answer or a setting that holds printer commands: the control bytes of a cash-drawer
// pulse and a paper cut in any text field are dropped, so only their printable bytes ("p0" and
// 0xFA, "VA") are left, as text. The receipt keeps its own control rows and its Korean text.
TEST(Receipt, PrinterCommandsInAFieldNeverReachThePrinter) {
  const std::string drawer("\x1b\x70\x30\x19\xfa", 5), cut("\x1d\x56\x41", 3);
  // The field's text with the drawer pulse in front and the cut in its middle, and the same
  // with only the commands' printable bytes.
  const auto insert = [](std::string* field, const std::string& front, const std::string& middle) {
    // half is the byte midpoint, so an odd-length field gets its extra byte after middle, and an
    // empty field gets front and middle only.
    const size_t half = field->size() / 2;
    *field = front + field->substr(0, half) + middle + field->substr(half);
  };
  // hostile inserts the full commands, remainder only the bytes named in the comment above as
  // surviving, so both versions must print alike.
  const auto hostile = [&](std::string* field) { insert(field, drawer, cut); };
  const auto remainder = [&](std::string* field) { insert(field, "p0\xfa", "VA"); };
  struct FieldCase {
    const char* name;
    // A plain function pointer: the captureless lambdas below convert to it and return the field
    // to change.
    std::string* (*field)(ReceiptFields&, MerchantInfo&);
  };
  const std::vector<FieldCase> cases = {
      {"date and time", [](ReceiptFields& f, MerchantInfo&) { return &f.dateTime; }},
      {"cancelled date", [](ReceiptFields& f, MerchantInfo&) { return &f.cancelledDate; }},
      {"number", [](ReceiptFields& f, MerchantInfo&) { return &f.number; }},
      {"kind name", [](ReceiptFields& f, MerchantInfo&) { return &f.kindName; }},
      {"voucher name", [](ReceiptFields& f, MerchantInfo&) { return &f.voucherName; }},
      {"approval number", [](ReceiptFields& f, MerchantInfo&) { return &f.approvalNo; }},
      {"line 1", [](ReceiptFields& f, MerchantInfo&) { return &f.lines[0]; }},
      {"line 2", [](ReceiptFields& f, MerchantInfo&) { return &f.lines[1]; }},
      {"line 3, empty", [](ReceiptFields& f, MerchantInfo&) { return &f.lines[2]; }},
      {"line 4", [](ReceiptFields& f, MerchantInfo&) { return &f.lines[3]; }},
      {"terminal id", [](ReceiptFields&, MerchantInfo& m) { return &m.terminalId; }},
      {"merchant name", [](ReceiptFields&, MerchantInfo& m) { return &m.merchantName; }},
      {"business number", [](ReceiptFields&, MerchantInfo& m) { return &m.bizNo; }},
      {"telephone", [](ReceiptFields&, MerchantInfo& m) { return &m.telNo; }},
      {"address", [](ReceiptFields&, MerchantInfo& m) { return &m.address; }},
  };
  // The voucher cancel receipt prints every field.
  const auto cancelReceipt = [] {
    // Kind 2 with a cancelled date prints every field listed in cases.
    ReceiptFields f = VoucherUse();
    f.kind = 2;
    f.cancelledDate = "20261214";
    return f;
  };
  // The receipt's own printer commands: ESC "@", ESC "!" twice, ESC "i"; no GS.
  const auto ownCommandsOnly = [](const std::string& printed) {
    // ESC comes only from the reset, the two style rows and the closing row, and neither GS nor
    // the drawer's 0x19 may appear.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\x1b'), 4) << printed;
    EXPECT_EQ(printed.find('\x1d'), std::string::npos);
    EXPECT_EQ(printed.find('\x19'), std::string::npos);
  };

  qov::test::TempRoot tmp;
  const std::string file = tmp.path() + "/printer.out";
  LinkLpt(tmp, file);
  // all and allText gather every field's insertion across the loop for the serial check after it.
  ReceiptFields all = cancelReceipt(), allText = cancelReceipt();
  MerchantInfo allMerchant = Merchant(), allMerchantText = Merchant();
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReceiptFields f = cancelReceipt(), text = cancelReceipt();
    MerchantInfo m = Merchant(), mText = Merchant();
    // Each field alone: the receipt with the commands must print exactly like the one with only
    // their printable bytes, on a file emptied each time.
    hostile(c.field(f, m));
    remainder(c.field(text, mText));
    hostile(c.field(all, allMerchant));
    remainder(c.field(allText, allMerchantText));
    qov::test::WriteFile(file, "");
    PrintToLpt(ComposeReceipt(f, m), 1000);
    const std::string printed = qov::test::ReadFile(file);
    ownCommandsOnly(printed);
    qov::test::WriteFile(file, "");
    PrintToLpt(ComposeReceipt(text, mText), 1000);
    EXPECT_EQ(printed, qov::test::ReadFile(file));
  }

  // Every field at once, on the serial port, where a row with a control byte would lose its LF.
  const auto serial = [](const ReceiptFields& f, const MerchantInfo& m) {
    Pty pty;
    qov::platform::SerialPort port;
    EXPECT_TRUE(port.Open(pty.path, 9600));
    PrintToSerial(ComposeReceipt(f, m), port, 1000);
    return pty.ReadAll();
  };
  const std::string printed = serial(all, allMerchant);
  ownCommandsOnly(printed);
  EXPECT_EQ(printed, serial(allText, allMerchantText));
  // The kind name is 8 bytes and splits at byte 4, so the drawer's printable bytes come first,
  // "VA" sits between its two halves, and the row still ends in LF.
  EXPECT_NE(
      printed.find(Cp949("이용권종류 : ") + "p0\xfa" + Cp949("즉시") + "VA" + Cp949("발급") + "\n"),
      std::string::npos);
}
