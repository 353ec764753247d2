// The five XEMO requests of the voucher and e-cash pages and the fixed windows of their answers.
#pragma once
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
  std::string text;                             // STX "XEMO" FS type FS fields ETX
  RequestInput tooLong = RequestInput::None;    // set when text is over kMaxRequestText
  RequestInput badByte = RequestInput::None;    // set when an input holds a control byte
  bool ok() const { return tooLong == RequestInput::None && badByte == RequestInput::None; }
};

// Builds the request of the type. A text over kMaxRequestText bytes names the input that
// makes it so (the longest one); an input with a byte below 0x20 (which would break the
// frame's STX/ETX/FS structure) is named too. Either way the text must not be sent.
XemoRequest BuildXemoRequest(const std::string& type, const RequestInputs& in);

// The answer as vouchterm reads it: the buffer up to its first zero byte; the body is what
// lies between the leading STX and the first ETX (empty without either).
class XemoAnswer {
 public:
  XemoAnswer(const char* buffer, size_t size);
  explicit XemoAnswer(const std::string& text) : XemoAnswer(text.data(), text.size()) {}

  const std::string& text() const { return text_; }
  const std::string& body() const { return body_; }
  // The body bytes at 1-based position pos, length len, cut at the body's end.
  std::string Window(size_t pos, size_t len) const;
  // The window with bytes 0x20 and below removed at both ends.
  std::string Field(size_t pos, size_t len) const;
  std::string ResultCode() const { return Window(1, 4); }
  bool Approved() const { return ResultCode() == "0000"; }

 private:
  std::string text_;
  std::string body_;
};

// The receipt's kind name of a voucher kind code; empty for an unknown code.
std::string KindName(const std::string& code);

}  // namespace qov::vouchterm
