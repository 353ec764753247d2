// XEMO requests byte for byte, the amount split, the answer windows and the CP949 texts
// (checked against iconv's conversion of the UTF-8 text).
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/support/TestSupport.h"
#include "tools/scripthost/ScriptedHost.h"
#include "tools/scripthost/XemoAnswers.h"
#include "platform/cp949.h"
#include "vouchterm/core/Texts.h"
#include "vouchterm/core/Xemo.h"

namespace {

using qov::test::Cp949;
using namespace qov::vouchterm;
using qov::platform::Cp949ToUtf8;
using qov::platform::Utf8ToCp949;

// Frame bytes: STX opens a request or answer, ETX closes it, and FS separates the "XEMO" tag, the
// type code and the fields.
const std::string STX = "\x02", ETX = "\x03", FS = "\x1c";

// The amount is given as text and goes through SplitAmount, so each request test uses the same
// split as the code under test. The other fields have fixed widths in the layout: terminal id 20,
// number 13, business number 10, approval number 20, date 8.
RequestInputs Inputs(const std::string& amount = "10000") {
  RequestInputs in;
  in.terminalId = "T0001";
  in.number = "1234567890123";
  in.bizNo = "1234567890";
  in.approvalNo = "20261201000077";
  in.date = "20261201";
  in.amount = SplitAmount(amount);
  return in;
}

// Builds the prefix that every request shares: 1 + 4 + 1 + 4 + 1 bytes of frame, the terminal id
// padded with blanks to 20, then the 13-byte number, 44 bytes in all.
std::string Head(const std::string& type, const std::string& number = "1234567890123") {
  return STX + "XEMO" + FS + type + FS + "T0001" + std::string(15, ' ') + number;
}

TEST(XemoRequest, FiveLayoutsWithATenDigitBusinessNumber) {
  // "DP01", then the price (9091) and the tax (909) as nine digits each, then a zero field: 4 + 27
  // = 31 bytes.
  const std::string amounts = "DP01000009091000000909000000000";
  // The approval number is padded with six blanks to 20 bytes and followed by the 8-byte date;
  // only the two cancel types carry this.
  const std::string cancelHead = "20261201000077      20261201";
  struct Case {
    const char* type;
    std::string text;
  };
  const Case cases[] = {
      {kVoucherInquiry, Head("9100") + "1234567890" + ETX},
      {kVoucherUse, Head("9000") + "000010000" + "1234567890" + amounts + ETX},
      {kCashApproval, Head("9300") + "000010000" + "1234567890" + amounts + ETX},
      {kVoucherCancel, Head("9002") + cancelHead + "000010000" + "1234567890" + amounts + ETX},
      {kCashCancel, Head("9302") + cancelHead + "000010000" + "1234567890" + amounts + ETX},
  };
  // From the 44-byte prefix: inquiry 44 + 10 + 1 = 55; use and cash 44 + 9 + 10 + 31 + 1 = 95; the
  // cancels add the 28-byte cancel head, 123.
  const size_t sizes[] = {55, 95, 95, 123, 123};
  for (size_t i = 0; i < 5; ++i) {
    XemoRequest r = BuildXemoRequest(cases[i].type, Inputs());
    EXPECT_TRUE(r.ok()) << cases[i].type;
    EXPECT_EQ(r.text, cases[i].text) << cases[i].type;
    EXPECT_EQ(r.text.size(), sizes[i]) << cases[i].type;
  }
}

// The tax is the total divided by 11, rounded to the nearest unit, and the price is what remains.
// For 10005, 10005 / 11 is about 909.5, so the tax is 910 and the price 9095. For 5, 5 / 11 is
// about 0.45, so the tax is 0. Text that is empty, not a whole number or beyond int32 gives all
// zeros.
TEST(XemoRequest, AmountSplit) {
  struct Case {
    std::string text;
    int32_t total, tax, price;
  };
  const Case cases[] = {
      {"10000", 10000, 909, 9091},
      {"10005", 10005, 910, 9095},
      {"6", 6, 1, 5},
      {"5", 5, 0, 5},
      {"1000", 1000, 91, 909},
      {"-10000", -10000, -909, -9091},
      {"", 0, 0, 0},
      {"abc", 0, 0, 0},
      {"12a", 0, 0, 0},
      {"99999999999", 0, 0, 0},
      {"2147483647", 2147483647, 195225786, 1952257861},
  };
  for (const Case& c : cases) {
    AmountSplit s = SplitAmount(c.text);
    EXPECT_EQ(s.total, c.total) << c.text;
    EXPECT_EQ(s.tax, c.tax) << c.text;
    EXPECT_EQ(s.price, c.price) << c.text;
  }
}

// A negative value is a minus sign and nine digits, one byte wider than a positive one. Values
// needing ten digits, as with INT32_MIN, are written whole and not cut.
TEST(XemoRequest, NegativeAmountIsAMinusSignAndNineDigits) {
  XemoRequest r = BuildXemoRequest(kVoucherUse, Inputs("-10000"));
  EXPECT_EQ(r.text, Head("9000") + "-000010000" + "1234567890" + "DP01" + "-000009091" +
                        "-000000909" + "000000000" + ETX);
  EXPECT_EQ(NineDigits(INT32_MIN), "-2147483648");
  EXPECT_EQ(NineDigits(1234567890), "1234567890");
}

// An empty amount splits to zeros, and an empty number is padded to 13 blanks like a short one, so
// the layout keeps its 95 bytes.
TEST(XemoRequest, EmptyAmountAndBarcodeGoAsZerosAndBlanks) {
  RequestInputs in = Inputs("");
  in.number = "";
  XemoRequest r = BuildXemoRequest(kCashApproval, in);
  EXPECT_EQ(r.text, Head("9300", std::string(13, ' ')) + "000000000" + "1234567890" + "DP01" +
                        "000000000" + "000000000" + "000000000" + ETX);
}

// Fields longer than their width are not truncated. Here the terminal id is 25 bytes against 20,
// the number 15 against 13, the approval number 21 against 20 and the date 10 against 8. Each goes
// in whole and shifts every later field to the right, and the request is still ok.
TEST(XemoRequest, OverLongFieldsGoInWholeAndMoveWhatFollows) {
  RequestInputs in = Inputs();
  in.terminalId = std::string(25, 'T');
  in.number = "123456789012345";
  in.approvalNo = std::string(21, 'A');
  in.date = "2026120199";
  XemoRequest r = BuildXemoRequest(kVoucherCancel, in);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.text, STX + "XEMO" + FS + "9002" + FS + std::string(25, 'T') + "123456789012345" +
                        std::string(21, 'A') + "2026120199" + "000010000" + "1234567890" +
                        "DP01000009091000000909000000000" + ETX);
}

// An empty business number is left out of the request altogether instead of being padded. The
// inquiry then ends with ETX right after the prefix.
TEST(XemoRequest, EmptyBusinessNumberLeavesTheFieldOut) {
  RequestInputs in = Inputs();
  in.bizNo = "";
  EXPECT_EQ(BuildXemoRequest(kVoucherUse, in).text,
            Head("9000") + "000010000" + "DP01000009091000000909000000000" + ETX);
  EXPECT_EQ(BuildXemoRequest(kVoucherInquiry, in).text, Head("9100") + ETX);
}

// The text is still built in full when it runs past 1024 bytes. tooLong names the longest input
// that the request type carries.
TEST(XemoRequest, OverTheBufferIsRefusedNamingTheLongestInput) {
  RequestInputs in = Inputs();
  in.number = std::string(1024 - 95 + 13, '7');  // the voucher use text is exactly 1024 bytes
  XemoRequest fits = BuildXemoRequest(kVoucherUse, in);
  EXPECT_EQ(fits.text.size(), 1024u);
  EXPECT_TRUE(fits.ok());

  // One byte more gives 1025 bytes, which is over the limit.
  in.number += '7';
  XemoRequest over = BuildXemoRequest(kVoucherUse, in);
  EXPECT_EQ(over.text.size(), 1025u);
  EXPECT_EQ(over.tooLong, RequestInput::Number);

  RequestInputs settings = Inputs();
  settings.bizNo = std::string(2000, '1');
  EXPECT_EQ(BuildXemoRequest(kVoucherInquiry, settings).tooLong, RequestInput::BizNo);
  RequestInputs cancel = Inputs();
  cancel.approvalNo = std::string(1500, 'A');
  EXPECT_EQ(BuildXemoRequest(kCashCancel, cancel).tooLong, RequestInput::ApprovalNo);
  // Inputs a type does not carry do not count.
  EXPECT_TRUE(BuildXemoRequest(kVoucherUse, cancel).ok());

  // The message names the field in CP949 and states the built size and the 1024-byte maximum.
  EXPECT_EQ(TooLongMessage(RequestInput::Number, false, 1025),
            Cp949("이용권번호 입력이 너무 깁니다 (요청 1025바이트, 최대 1024바이트). 요청을 보내지 "
                  "않았습니다."));
}

// An ETX byte inside an input would end the frame early, so badByte names the field that holds it,
// whatever the request type.
TEST(XemoRequest, ControlBytesInAnInputAreRefused) {
  struct Case {
    RequestInput field;
    const char* type;
  };
  for (Case c :
       {Case{RequestInput::Number, kVoucherUse}, Case{RequestInput::TerminalId, kVoucherInquiry},
        Case{RequestInput::Date, kCashCancel}}) {
    RequestInputs in = Inputs();
    // Picks by reference the field of this case that gets the control byte.
    std::string& target = c.field == RequestInput::Number       ? in.number
                          : c.field == RequestInput::TerminalId ? in.terminalId
                                                                : in.date;
    target += "\x03";
    EXPECT_EQ(BuildXemoRequest(c.type, in).badByte, c.field) << c.type;
  }
  // CP949 Hangul bytes are all above 0x7F, so they are accepted and not counted as control bytes.
  RequestInputs hangul = Inputs();
  hangul.number = Cp949("가나다");
  EXPECT_TRUE(BuildXemoRequest(kVoucherUse, hangul).ok());
}

// An approved answer frame from the test host's answer builder.
std::string Answer(const std::string& type, qov::tools::XemoAnswerFields f = {}) {
  // An empty message gets the approved text, so callers set only the fields a test looks at.
  if (f.message.empty()) f.message = Cp949("승인되었습니다");
  return qov::tools::Frame(qov::tools::XemoAnswerBody(type, f));
}

// lines[2] is left unset, so the test can check that an empty line reads as "".
qov::tools::XemoAnswerFields UseFields() {
  qov::tools::XemoAnswerFields f;
  f.approvalNo = "2026121500000001";
  f.dateTime = "20261215102030";
  f.kindCode = "CT02";
  f.voucherName = Cp949("로드 이용권 1만원");
  f.lines[0] = Cp949("이용해 주셔서 감사합니다");
  f.lines[1] = "LINE2";
  f.lines[3] = "LINE4";
  return f;
}

// Offsets count from the frame's first byte, so STX sits at 0. Field drops the blank padding of
// its window, and Window returns the raw bytes.
TEST(XemoAnswer, ApprovedUseWindows) {
  XemoAnswer a(Answer("9000", UseFields()));
  EXPECT_TRUE(a.Approved());
  EXPECT_EQ(a.Field(5, 100), Cp949("승인되었습니다"));
  EXPECT_EQ(a.Field(125, 20), "2026121500000001");
  EXPECT_EQ(a.Field(145, 14), "20261215102030");
  EXPECT_EQ(KindName(a.Window(159, 4)), Cp949("즉시발급"));
  EXPECT_EQ(a.Field(163, 100), Cp949("로드 이용권 1만원"));
  EXPECT_EQ(a.Field(272, 30), Cp949("이용해 주셔서 감사합니다"));
  EXPECT_EQ(a.Field(302, 30), "LINE2");
  EXPECT_EQ(a.Field(332, 30), "");
  EXPECT_EQ(a.Field(362, 30), "LINE4");
}

// In the voucher cancel answer the name window is 100 bytes from offset 177, but line one begins
// at 272, 95 bytes in. The window therefore reads 4 bytes of name, 91 blanks and the first 5 bytes
// of line one.
TEST(XemoAnswer, VoucherCancelNameWindowRunsIntoLineOne) {
  qov::tools::XemoAnswerFields f = UseFields();
  f.voucherName = "NAME";
  f.lines[0] = "ABCDEFG";
  XemoAnswer a(Answer("9002", f));
  EXPECT_EQ(a.Field(159, 14), "20261215102030");
  EXPECT_EQ(a.Window(173, 4), "CT02");
  EXPECT_EQ(a.Window(177, 100), "NAME" + std::string(91, ' ') + "ABCDE");
}

TEST(XemoAnswer, RefusedShortAndMalformedAnswers) {
  struct Case {
    const char* what;
    std::string text;
    bool approved;
    std::string message, approval;
  };
  qov::tools::XemoAnswerFields refused;
  refused.resultCode = "1001";
  refused.message = Cp949("사용할 수 없는 이용권입니다");
  // 1 + 4 + 4 + 99 + 1 + 1 = 110 bytes, so the approval window at 125 lies past the body and reads
  // "". Approval follows the "0000" result code even though the answer is short.
  const std::string shortBody =
      "0000" + std::string("  OK") + std::string(99, ' ');  // 110-byte frame
  const Case cases[] = {
      {"refused", Answer("9000", refused), false, Cp949("사용할 수 없는 이용권입니다"), ""},
      {"short approved", STX + shortBody + ETX + "!", true, "OK", ""},
      {"no ETX", STX + "0000 OK", false, "", ""},
      {"no STX", "0000 OK" + ETX + "!", false, "", ""},
      {"empty", "", false, "", ""},
      {"result code only", STX + "0000" + ETX + "!", true, "", ""},
  };
  for (const Case& c : cases) {
    XemoAnswer a(c.text);
    EXPECT_EQ(a.Approved(), c.approved) << c.what;
    EXPECT_EQ(a.Field(5, 100), c.message) << c.what;
    EXPECT_EQ(a.Field(125, 20), c.approval) << c.what;
    EXPECT_EQ(a.Field(272, 30), "") << c.what;
  }
  EXPECT_EQ((STX + shortBody + ETX + "!").size(), 110u);
}

// The check byte after ETX may equal STX or ETX. The body still ends at the ETX before it, so it
// is the frame minus STX, ETX and the check byte.
TEST(XemoAnswer, CheckByteOfStxOrEtxLiesAfterTheBody) {
  for (char check : {'\x02', '\x03'}) {
    std::string frame = Answer("9000", UseFields());
    frame.back() = check;
    XemoAnswer a(frame);
    EXPECT_EQ(a.body().size(), frame.size() - 3);
    EXPECT_EQ(a.Field(362, 30), "LINE4");
  }
}

// The pointer-and-size constructor stops at the first zero byte. 200 bytes are kept, and they
// contain no ETX.
TEST(XemoAnswer, ZeroByteEndsTheAnswerAndAFullBufferStaysBounded) {
  std::string frame = Answer("9000", UseFields());
  frame[200] = '\0';
  XemoAnswer cut(frame.data(), frame.size());
  EXPECT_EQ(cut.text().size(), 200u);
  EXPECT_FALSE(cut.Approved());  // no ETX before the zero byte

  // 4096 bytes of frame, then the buffer's last zero byte.
  std::string body = qov::tools::XemoAnswerBody("9000", UseFields());
  // 1 + 4093 + ETX + check byte makes 4096 bytes. Window(4090, 100) then covers the last four body
  // bytes, because a window is cut at the body's end.
  body.resize(4093, 'z');
  std::string full = qov::tools::Frame(body);
  ASSERT_EQ(full.size(), 4096u);
  std::string buffer = full + std::string(1, '\0');
  XemoAnswer a(buffer.data(), buffer.size());
  EXPECT_EQ(a.text(), full);
  EXPECT_TRUE(a.Approved());
  EXPECT_EQ(a.Window(4090, 100), "zzzz");
  // A buffer without any zero byte is still read only within its size.
  XemoAnswer unterminated(full.data(), full.size());
  EXPECT_EQ(unterminated.text().size(), 4096u);
}

// ParseInt32 accepts leading blanks and a sign, and refuses trailing blanks, empty text, a lone
// sign and anything beyond int32. INT32_MIN is accepted even though its magnitude, 2147483648, is
// refused as a positive value.
TEST(XemoAnswer, IntegerWindow) {
  struct Case {
    std::string text;
    bool ok;
    int32_t value;
  };
  const Case cases[] = {{"000010000", true, 10000},
                        {"   -12345", true, -12345},
                        {"+42", true, 42},
                        {"10000    ", false, 0},
                        {"", false, 0},
                        {"12x", false, 0},
                        {"-", false, 0},
                        {"2147483648", false, 0},
                        {"-2147483648", true, INT32_MIN}};
  for (const Case& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(ParseInt32(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// Only the exact upper-case codes CT01 to CT06 have names; any other code, including lower case
// and empty, maps to "".
TEST(XemoTexts, KindNamesAndMessagesAreTheirCp949Bytes) {
  const char* const names[][2] = {{"CT01", "선발금"},
                                  {"CT02", "즉시발급"},
                                  {"CT03", "DOTOPAS이용권"},
                                  {"CT04", "가맹점이용권"},
                                  {"CT05", "제휴사쿠폰"},
                                  {"CT06", "현장할인쿠폰"},
                                  {"CT07", ""},
                                  {"ct01", ""},
                                  {"", ""}};
  for (const auto& n : names) EXPECT_EQ(KindName(n[0]), Cp949(n[1])) << n[0];
  EXPECT_EQ(std::string(kCreditModuleError), Cp949("신용모듈오류"));
}

// "가나" is four CP949 bytes. Cutting after three leaves half a character, which becomes U+FFFD. A
// character with no CP949 code, or a byte that is not UTF-8, becomes "?".
TEST(XemoTexts, ScreenConversionSurvivesCutCharactersAndUnmappableText) {
  const std::string two = Cp949("가나");
  EXPECT_EQ(Cp949ToUtf8(two), "가나");
  EXPECT_EQ(Cp949ToUtf8(two.substr(0, 3)), "가\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToCp949("가\xF0\x9F\x98\x80나"), Cp949("가") + "?" + Cp949("나"));
  EXPECT_EQ(Utf8ToCp949("ab\xFF"
                        "c"),
            "ab?c");
}

// AnswerLayoutOf matches the whole type code, so "91000" and "9001" have no layout.
TEST(XemoAnswer, LayoutsOfTheFiveRequestTypesOnly) {
  for (const char* type :
       {kVoucherInquiry, kVoucherUse, kVoucherCancel, kCashApproval, kCashCancel})
    EXPECT_NE(AnswerLayoutOf(type), nullptr) << type;
  for (const char* type : {"", "9001", "91000", "XEMO"})
    EXPECT_EQ(AnswerLayoutOf(type), nullptr) << type;
  // A window the type's answer does not carry reads as empty, however long the body.
  const XemoAnswer a("\x02" + std::string(500, 'x') + "\x03");
  // A window that the type's layout lacks reads "" even when the body is long enough to reach it,
  // while the same body reads "xxxx" through the voucher use layout.
  EXPECT_EQ(a.Window(AnswerLayoutOf(kCashApproval)->kindCode), "");
  EXPECT_EQ(a.Field(AnswerLayoutOf(kCashCancel)->voucherName), "");
  EXPECT_EQ(a.Window(AnswerLayoutOf(kVoucherUse)->kindCode), "xxxx");
}

}  // namespace
