/*
 * Builds a receipt as a list of rows and sends it to one of two printers. ComposeReceipt first
 * cleans every outside text with Printable, then lays out fixed rows between its own control rows,
 * formatting them with FillMask, CenterText and FormatAmount. PrintToLpt joins the rows into one
 * stream with LptStream and appends it to the LPT1 device in one call. PrintToSerial instead
 * writes the rows one at a time on a port that is already open. Both report a failure as a
 * PrintError whose text is CP949.
 */
#include "vouchterm/core/Receipt.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/serial.h"

#ifndef QOV_REPRESENTATIVE_NAME
#define QOV_REPRESENTATIVE_NAME "김하늘"
#endif

namespace qov::vouchterm {
namespace {

// CenterText centres against this width, and the static_assert below keeps the separator row
// exactly this wide.
constexpr int kColumns = 42;
const char kSeparator[] = "==========================================";
static_assert(sizeof kSeparator - 1 == kColumns, "the separator spans the printer's columns");

// Rows that hold only printer commands. HasControl finds the ESC byte in them, so LptStream and
// PrintToSerial send them without adding a line end. kLf holds only LF: PrintToSerial sends it
// unchanged, while LptStream treats it as a text row and puts CR LF after it.
const char kInit[] = "\x1b@";
const char kDoubleHeight[] = "\x1b!\x10";
const char kEmphasized[] = "\x1b!\x08";
const char kCut[] = "\x1bi\n";
const char kLf[] = "\n";

// lfCounts is true only for the serial port, where a row that already holds an LF must not get a
// second one.
bool HasControl(const std::string& line, bool lfCounts) {
  for (char c : line) {
    if (c == '\x1b' || c == '\x1c' || c == '\x1d' || (lfCounts && c == '\n')) return true;
  }
  return false;
}

// For any kind other than these four, ComposeReceipt prints an empty title row.
const char* TitleOf(int kind) {
  switch (kind) {
    case 1: return "[도토패스 로드 이용권 사용]";
    case 2: return "[도토패스 로드 이용권 취소]";
    case 11: return "[루루머니 승인]";
    case 12: return "[루루머니 취소]";
    default: return nullptr;
  }
}

// A field as it may go onto the receipt: without control bytes (below 0x20, and DEL), so that a
// host answer or a setting can never hold a printer command (a drawer pulse, a cut) or make its
// row a control row. CP949's lead and trail bytes are all 0x41 or above, so Korean text stays.
std::string Printable(const std::string& field) {
  std::string out;
  out.reserve(field.size());
  for (char c : field)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  return out;
}

// The cause goes into a CP949 text: an English description, free of the locale.
std::string Why(int err) { return qov::platform::ErrorDescription(err); }

}  // namespace

// Example: the value "12345678" with the mask "@@@@/@@/@@" gives "1234/56/78". The value "123456"
// gives "1234/56/  ". Any value bytes beyond the mask's "@" count are dropped.
std::string FillMask(const std::string& value, const std::string& mask) {
  if (value.empty()) return std::string();
  std::string out;
  out.reserve(mask.size());
  size_t at = 0;
  for (char m : mask) {
    if (m != '@') {
      out += m;
    } else {
      // at keeps counting past the value's end, so every later "@" in the mask becomes a blank.
      out += at < value.size() ? value[at] : ' ';
      ++at;
    }
  }
  return out;
}

// b is the number of free columns on one side. It is divided by f because in bold a blank also
// takes two columns. Example: 10 bytes in "ftNormal" gives w=10, b=16 and 16 blanks. In "ftBold"
// it gives w=20, b=11, n=5. A text wider than 42 columns makes n zero or less and comes back
// unchanged.
std::string CenterText(const std::string& text, const std::string& style) {
  const double f = style == "ftBold" ? 2.0 : 1.0;
  const double w = std::nearbyint(static_cast<double>(text.size()) * f);  // half to even
  const double b = std::trunc((kColumns - w) / 2.0);
  const double n = std::trunc(b / f);
  if (n <= 0) return text;
  return std::string(static_cast<size_t>(n), ' ') + text;
}

// The value is widened to 64 bits before it is negated, so -2147483648 has a magnitude that fits.
// Example: -1234567 becomes "-1,234,567", 10 characters, which gets 15 leading blanks.
std::string FormatAmount(int32_t amount) {
  int64_t v = amount;
  bool negative = v < 0;
  uint64_t magnitude = static_cast<uint64_t>(negative ? -v : v);
  std::string digits = std::to_string(magnitude);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that has a multiple of three digits left after it, counting
    // itself. In "1234567" that is before the 2 and before the 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  if (negative) grouped.insert(grouped.begin(), '-');
  if (grouped.size() < 25) grouped.insert(0, 25 - grouped.size(), ' ');
  return grouped;
}

// The fields are copied, so cleaning never changes the caller's texts. Kinds 1 and 2 print three
// voucher rows, and any other kind prints one barcode row. Kinds 2 and 12 add the original-date
// row. An unknown kind therefore prints an empty title and a barcode row.
std::vector<std::string> ComposeReceipt(const ReceiptFields& fields, const MerchantInfo& merchant) {
  // Every text from outside is cleaned before it is composed; the receipt's own control rows
  // below are the only printer commands it holds.
  ReceiptFields r = fields;
  for (std::string* t : {&r.dateTime, &r.number, &r.kindName, &r.voucherName, &r.approvalNo,
                         &r.lines[0], &r.lines[1], &r.lines[2], &r.lines[3], &r.cancelledDate})
    *t = Printable(*t);
  const MerchantInfo m{Printable(merchant.terminalId), Printable(merchant.merchantName),
                       Printable(merchant.bizNo), Printable(merchant.telNo),
                       Printable(merchant.address)};
  const bool voucher = r.kind == 1 || r.kind == 2;
  const bool cancel = r.kind == 2 || r.kind == 12;
  std::vector<std::string> lines;
  lines.emplace_back(kInit);
  lines.emplace_back(kDoubleHeight);
  const char* title = TitleOf(r.kind);
  lines.push_back(title != nullptr ? CenterText(title, "ftNormal") : std::string());
  lines.emplace_back(kEmphasized);
  lines.emplace_back(kLf);
  lines.push_back("단말기번호 : " + m.terminalId);
  lines.push_back("거래  일시 : " + FillMask(r.dateTime, "@@@@/@@/@@ @@:@@:@@"));
  if (cancel) lines.push_back("원거래일시 : " + FillMask(r.cancelledDate, "@@@@/@@/@@"));
  if (voucher) {
    lines.push_back("이용권번호 : " + r.number);
    lines.push_back("이용권종류 : " + r.kindName);
    lines.push_back("이용권  명 : " + r.voucherName);
  } else {
    lines.push_back("바코드번호 : " + r.number);
  }
  lines.emplace_back(kSeparator);
  lines.push_back("  금    액 : " + FormatAmount(r.price) + "원");
  lines.push_back("  세    금 : " + FormatAmount(r.tax) + "원");
  lines.push_back("  합    계 : " + FormatAmount(r.total) + "원");
  lines.emplace_back(kSeparator);
  lines.push_back("  승인번호 : " + r.approvalNo);
  lines.emplace_back(kSeparator);
  lines.push_back("가맹점  명 : " + m.merchantName);
  lines.push_back(std::string("대표자  명 : ") + QOV_REPRESENTATIVE_NAME);
  lines.push_back("사업자번호 : " + m.bizNo);
  lines.push_back("가맹점전화 : " + m.telNo);
  // The address gets a row of its own, with no label.
  lines.push_back(m.address);
  lines.emplace_back(kSeparator);
  // All four message rows are always printed, even when they are empty.
  for (const std::string& l : r.lines) lines.push_back(l);
  lines.emplace_back(kSeparator);
  lines.emplace_back(kLf);
  lines.emplace_back(kLf);
  lines.emplace_back(kCut);
  return lines;
}

std::string LptStream(const std::vector<std::string>& lines) {
  std::string out;
  std::string pending;
  for (const std::string& line : lines) {
    // lfCounts is false here, so a row holding only LF (kLf) is sent as text and followed by CR
    // LF.
    if (HasControl(line, false)) {
      pending += line;
      pending += '\0';
      continue;
    }
    out += pending;
    out += line;
    out += "\r\n";
    pending.clear();
  }
  if (!pending.empty()) out += pending + "\r\n";
  return out;
}

// The whole receipt goes to the device in one call to AppendToExisting. If no step fails, the call
// returns without a result.
void PrintToLpt(const std::vector<std::string>& lines, uint32_t timeoutMs) {
  const std::string device = qov::platform::PortDevice("LPT1");
  const std::string bytes = LptStream(lines);
  // Append: a plain file standing in for the printer keeps every receipt; a device does not care.
  // A busy printer takes nothing for a while; it has until the time-out to take the receipt.
  using Step = qov::platform::AppendOutcome::Step;
  const qov::platform::AppendOutcome out =
      qov::platform::AppendToExisting(device, bytes, timeoutMs);
  switch (out.failed) {
    case Step::None: return;
    case Step::Open:
      throw PrintError("LPT1을 열 수 없습니다 (" + device + ": " + Why(out.error) + ")");
    case Step::Write:
      // An EAGAIN at the write step is reported as the printer not taking the receipt in time. Any
      // other errno is reported with its description.
      if (out.error == EAGAIN) throw PrintError("LPT1이 제시간에 받지 않았습니다 (" + device + ")");
      throw PrintError("LPT1에 쓰지 못했습니다 (" + device + ": " + Why(out.error) + ")");
    case Step::Close:
      throw PrintError("LPT1을 닫지 못했습니다 (" + device + ": " + Why(out.error) + ")");
  }
}

// row counts from 1 and appears in both messages. firstLate keeps only the first row that missed
// its time-out, and the rows after it are still written.
void PrintToSerial(const std::vector<std::string>& lines, qov::platform::SerialPort& port,
                   uint32_t timeoutMs) {
  if (!port.IsOpen()) throw PrintError("프린터 포트가 열려 있지 않습니다");
  int firstLate = 0;
  int row = 0;
  for (const std::string& line : lines) {
    ++row;
    std::string out = line;
    // This check makes kLf and kCut go out unchanged, since each already ends in LF.
    if (!HasControl(line, true)) out += '\n';
    qov::platform::SerialWrite w = port.Write(out.data(), out.size(), timeoutMs);
    if (w == qov::platform::SerialWrite::Failed)
      throw PrintError("프린터 포트에 쓰지 못했습니다 (" + std::to_string(row) + "번째 줄, " +
                       Why(port.LastError()) + ")");
    if (w == qov::platform::SerialWrite::TimedOut && firstLate == 0) firstLate = row;
  }
  if (firstLate != 0)
    throw PrintError("프린터 포트가 " + std::to_string(firstLate) +
                     "번째 줄을 제시간에 받지 않았습니다");
}

}  // namespace qov::vouchterm
