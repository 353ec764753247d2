/*
 * Builds the XEMO request frames and reads their answers. BuildXemoRequest places the inputs in
 * fixed-width fields between STX, FS and ETX, and writes amounts split by SplitAmount through
 * NineDigits. It also names an input that holds a control byte or that makes the frame too long.
 * AnswerLayoutOf gives each request type a table of 1-based windows. XemoAnswer keeps the body
 * between STX and ETX, and Window and Field read those windows from it.
 */
#include "vouchterm/core/Xemo.h"

#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/cp949.h"

namespace qov::vouchterm {
namespace {

constexpr char STX = 0x02, ETX = 0x03, FS = 0x1C;

// A longer text is not cut, so every field after it in the frame shifts.
std::string Padded(const std::string& text, size_t width) {
  if (text.size() >= width) return text;  // a longer text goes in whole and moves what follows
  return text + std::string(width - text.size(), ' ');
}

// Only bytes below 0x20 count here; DEL passes.
bool HasControlByte(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20) return true;
  return false;
}

// Space and every control byte count as blank for Field's trimming.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

}  // namespace

bool ParseInt32(const std::string& text, int32_t* value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

// Example: "10000" gives 10000/11 = 909.09, so tax 909 and price 9091. Text that does not parse
// gives all three as 0, and the request is still built with those zeros.
AmountSplit SplitAmount(const std::string& amountText) {
  AmountSplit s;
  if (!ParseInt32(amountText, &s.total)) s.total = 0;
  // Rounded half to even, the default rounding mode; a whole number / 11 is never a tie.
  s.tax = static_cast<int32_t>(std::nearbyint(static_cast<double>(s.total) / 11.0));
  s.price = s.total - s.tax;
  return s;
}

// Examples: 1234 gives "000001234", -5 gives "-000000005", and a ten-digit value keeps all ten
// digits. The value is negated in 64 bits, so INT32_MIN works.
std::string NineDigits(int32_t value) {
  int64_t v = value;
  std::string digits = std::to_string(v < 0 ? -v : v);
  if (digits.size() < 9) digits.insert(0, 9 - digits.size(), '0');
  return v < 0 ? "-" + digits : digits;
}

// Only terminal ID, number and business number are checked, plus the approval number and date on
// cancels. The first of these, in that order, that holds a control byte becomes badByte. The text
// is built in full even then.
XemoRequest BuildXemoRequest(const std::string& type, const RequestInputs& in) {
  const bool cancel = type == kVoucherCancel || type == kCashCancel;
  const bool inquiry = type == kVoucherInquiry;
  XemoRequest r;
  std::vector<std::pair<RequestInput, const std::string*>> used = {
      {RequestInput::TerminalId, &in.terminalId},
      {RequestInput::Number, &in.number},
      {RequestInput::BizNo, &in.bizNo}};
  if (cancel) {
    used.push_back({RequestInput::ApprovalNo, &in.approvalNo});
    used.push_back({RequestInput::Date, &in.date});
  }
  for (const auto& u : used) {
    if (HasControlByte(*u.second)) {
      r.badByte = u.first;
      break;
    }
  }

  std::string& t = r.text;
  t += STX;
  t += "XEMO";
  t += FS;
  t += type;
  t += FS;
  t += Padded(in.terminalId, 20);
  t += Padded(in.number, 13);
  // An inquiry ends with the business number and carries no amounts. Other types send the total,
  // the business number, "DP01", the price, the tax and nine zeros, in that order.
  if (inquiry) {
    t += in.bizNo;
  } else {
    if (cancel) {
      t += Padded(in.approvalNo, 20);
      t += Padded(in.date, 8);
    }
    t += NineDigits(in.amount.total);
    t += in.bizNo;
    t += "DP01";
    t += NineDigits(in.amount.price);
    t += NineDigits(in.amount.tax);
    t += "000000000";
  }
  t += ETX;

  // The longest checked input is named, and on a tie the earlier one. When none of them has any
  // bytes, Number is named.
  if (t.size() > kMaxRequestText) {
    size_t longest = 0;
    for (const auto& u : used) {
      if (u.second->size() > longest) {
        longest = u.second->size();
        r.tooLong = u.first;
      }
    }
    if (r.tooLong == RequestInput::None) r.tooLong = RequestInput::Number;
  }
  return r;
}

namespace {

// The windows every answer shares.
constexpr AnswerWindow kResultCode{1, 4};
constexpr AnswerWindow kMessage{5, 100};
constexpr AnswerWindow kApprovalNo{125, 20};
// Position 0 makes Window return empty, so kNone fields read as empty texts.
constexpr AnswerWindow kNone{};
// Four 30-byte windows, one after another from position 272.
constexpr std::array<AnswerWindow, 4> kReceiptLines{{{272, 30}, {302, 30}, {332, 30}, {362, 30}}};

// In the order of XemoAnswerLayout's members: result code, message, balance text, balance,
// approval number, date and time, kind code, voucher name, receipt lines.
constexpr XemoAnswerLayout kInquiryAnswer{kResultCode, kMessage, {169, 100}, {273, 9}, kNone,
                                          kNone,       kNone,    kNone,      {}};
constexpr XemoAnswerLayout kUseAnswer{kResultCode, kMessage, kNone,      kNone,        kApprovalNo,
                                      {145, 14},   {159, 4}, {163, 100}, kReceiptLines};
constexpr XemoAnswerLayout kVoucherCancelAnswer{kResultCode, kMessage,    kNone,
                                                kNone,       kApprovalNo, {159, 14},
                                                {173, 4},    {177, 100},  kReceiptLines};
constexpr XemoAnswerLayout kCashApprovalAnswer{
    kResultCode, kMessage, kNone, kNone, kApprovalNo, {145, 14}, kNone, kNone, kReceiptLines};
constexpr XemoAnswerLayout kCashCancelAnswer{
    kResultCode, kMessage, kNone, kNone, kApprovalNo, {159, 14}, kNone, kNone, kReceiptLines};

}  // namespace

// The type is compared by its text against the five request types, one after another.
const XemoAnswerLayout* AnswerLayoutOf(const std::string& type) {
  static const std::pair<const char*, const XemoAnswerLayout*> kLayouts[] = {
      {kVoucherInquiry, &kInquiryAnswer},
      {kVoucherUse, &kUseAnswer},
      {kVoucherCancel, &kVoucherCancelAnswer},
      {kCashApproval, &kCashApprovalAnswer},
      {kCashCancel, &kCashCancelAnswer}};
  for (const auto& l : kLayouts)
    if (type == l.first) return l.second;
  return nullptr;
}

std::string XemoAnswer::ResultCode() const { return Window(kResultCode); }

// strnlen stops at size, so a buffer with no zero byte is not read past its end. text_ keeps
// everything up to the first zero byte, even when body_ stays empty.
XemoAnswer::XemoAnswer(const char* buffer, size_t size) {
  if (buffer == nullptr) return;
  size_t len = ::strnlen(buffer, size);
  text_.assign(buffer, len);
  if (text_.empty() || text_[0] != STX) return;
  size_t etx = text_.find(ETX, 1);
  if (etx == std::string::npos) return;  // without ETX the body is empty: a refusal
  body_ = text_.substr(1, etx - 1);
}

std::string XemoAnswer::Window(size_t pos, size_t len) const {
  // Checking pos == 0 also keeps pos - 1 from wrapping around.
  if (pos == 0 || pos - 1 >= body_.size()) return std::string();
  return qov::platform::Cp949Cut(std::string_view(body_).substr(pos - 1), len);
}

std::string XemoAnswer::Field(size_t pos, size_t len) const {
  std::string w = Window(pos, len);
  size_t b = 0, e = w.size();
  while (b < e && IsBlank(w[b])) ++b;
  while (e > b && IsBlank(w[e - 1])) --e;
  return w.substr(b, e - b);
}

// Only an exact four-byte code matches, which is why RunRequest reads the kind code with Window
// rather than Field.
std::string KindName(const std::string& code) {
  static const char* const kNames[][2] = {{"CT01", "선발금"},        {"CT02", "즉시발급"},
                                          {"CT03", "DOTOPAS이용권"}, {"CT04", "가맹점이용권"},
                                          {"CT05", "제휴사쿠폰"},    {"CT06", "현장할인쿠폰"}};
  for (const auto& n : kNames)
    if (code == n[0]) return n[1];
  return std::string();
}

}  // namespace qov::vouchterm
