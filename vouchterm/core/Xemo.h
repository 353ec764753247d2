// The five XEMO requests of the voucher and e-cash pages and the fixed windows of their answers.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qov::vouchterm {

// A 32-bit signed decimal integer: blanks before it and a sign allowed, nothing after the
// digits, no overflow. False for anything else (an empty text included).
bool ParseInt32(const std::string& text, int32_t* value);

struct AmountSplit {
  int32_t total = 0, tax = 0, price = 0;
};
// total = the amount text as an integer (0 when it is none); tax = total / 11 rounded to the
// nearest whole number; price = total - tax.
AmountSplit SplitAmount(const std::string& amountText);

// At least nine digits, zero-filled; a negative value is a minus sign and nine digits.
std::string NineDigits(int32_t value);

// Request types.
constexpr const char kVoucherInquiry[] = "9100";
constexpr const char kVoucherUse[] = "9000";
constexpr const char kVoucherCancel[] = "9002";
constexpr const char kCashApproval[] = "9300";
constexpr const char kCashCancel[] = "9302";

// The inputs a request is made of, each CP949 bytes as typed or read from the settings.
enum class RequestInput { None, TerminalId, Number, BizNo, ApprovalNo, Date };

struct RequestInputs {
  std::string terminalId;  // padded to 20
  std::string number;      // voucher or barcode number, padded to 13
  std::string bizNo;       // as read, neither filled nor cut
  std::string approvalNo;  // cancels: padded to 20
  std::string date;        // cancels: padded to 8
  AmountSplit amount;
};

// The longest request text the 1025-byte request buffer holds with its terminating zero.
constexpr size_t kMaxRequestText = 1024;

struct XemoRequest {
  std::string text;                           // STX "XEMO" FS type FS fields ETX
  RequestInput tooLong = RequestInput::None;  // set when text is over kMaxRequestText
  RequestInput badByte = RequestInput::None;  // set when an input holds a control byte
  bool ok() const { return tooLong == RequestInput::None && badByte == RequestInput::None; }
};

// Builds the request of the type. A text over kMaxRequestText bytes names the input that
// makes it so (the longest one); an input with a byte below 0x20 (which would break the
// frame's STX/ETX/FS structure) is named too. Either way the text must not be sent.
XemoRequest BuildXemoRequest(const std::string& type, const RequestInputs& in);

// A fixed window of an answer's body: 1-based position and length. A window of length 0 is a
// field that the request type's answer does not carry; it reads as an empty text.
struct AnswerWindow {
  size_t pos = 0, len = 0;
};

// Where the fields of one request type's answer lie in its body. Every answer starts with the
// result code and the result message; what follows depends on the request.
struct XemoAnswerLayout {
  AnswerWindow resultCode;   // "0000" when the request was approved
  AnswerWindow message;      // the result message, shown on the page
  AnswerWindow balanceText;  // inquiry: the voucher's message, shown in place of the result's
  AnswerWindow balance;      // inquiry: the voucher's balance, a decimal integer
  AnswerWindow approvalNo;   // the receipt's approval number
  AnswerWindow dateTime;     // the receipt's transaction date and time
  AnswerWindow kindCode;     // vouchers: the voucher kind code, read without trimming
  AnswerWindow voucherName;  // vouchers: the voucher's name
  std::array<AnswerWindow, 4> lines;  // the receipt's four message lines
};

// The answer layout of a request type (kVoucherInquiry ... kCashCancel); null for another type.
const XemoAnswerLayout* AnswerLayoutOf(const std::string& type);

// The answer as vouchterm reads it: the buffer up to its first zero byte; the body is what
// lies between the leading STX and the first ETX (empty without either).
class XemoAnswer {
 public:
  XemoAnswer(const char* buffer, size_t size);
  explicit XemoAnswer(const std::string& text) : XemoAnswer(text.data(), text.size()) {}

  const std::string& text() const { return text_; }
  const std::string& body() const { return body_; }
  // The body bytes at 1-based position pos, length len, cut at the body's end; a window that
  // would end in half a double-byte character ends in a space instead.
  std::string Window(size_t pos, size_t len) const;
  // The window with bytes 0x20 and below removed at both ends.
  std::string Field(size_t pos, size_t len) const;
  std::string Window(const AnswerWindow& w) const { return Window(w.pos, w.len); }
  std::string Field(const AnswerWindow& w) const { return Field(w.pos, w.len); }
  std::string ResultCode() const;
  bool Approved() const { return ResultCode() == "0000"; }

 private:
  std::string text_;
  std::string body_;
};

// The receipt's kind name of a voucher kind code; empty for an unknown code.
std::string KindName(const std::string& code);

}  // namespace qov::vouchterm
