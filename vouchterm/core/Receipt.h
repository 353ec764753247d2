// Receipt composition and output: 42-column CP949 lines with ESC/POS control lines, sent to
// the serial printer port one write per line or to "LPT1" as one text stream.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qov::platform {
class SerialPort;
}

namespace qov::vouchterm {

// A receipt could not be put out; what() is the cause, in CP949.
class PrintError : public std::runtime_error {
 public:
  explicit PrintError(const std::string& cause) : std::runtime_error(cause) {}
};

// The digits of value in place of the mask's "@", other mask characters copied; the result has
// the mask's length. An empty value gives an empty result; a value shorter than the mask's
// "@" count leaves blanks in the remaining places (nothing past the value is read).
std::string FillMask(const std::string& value, const std::string& mask);

// The text with enough blanks before it to centre it on 42 columns; style "ftNormal" counts a
// byte as one column, "ftBold" as two.
std::string CenterText(const std::string& text, const std::string& style);

// An amount as "%25.n" on a Korean installation: thousands grouped with a comma, no decimals,
// right-aligned in 25 characters (longer numbers are not cut). Independent of the locale.
std::string FormatAmount(int32_t amount);

// The merchant's settings printed on every receipt.
struct MerchantInfo {
  std::string terminalId, merchantName, bizNo, telNo, address;
};

// What a receipt prints besides the merchant's settings (the arguments of PrintReceipt).
struct ReceiptFields {
  int kind = 0;  // 1 voucher use, 2 voucher cancel, 11 e-cash approval, 12 e-cash cancel
  std::string dateTime, number, kindName, voucherName;
  int32_t price = 0, tax = 0, total = 0;
  std::string approvalNo;
  std::string lines[4];
  std::string cancelledDate;
};

// The receipt's lines in printing order (31, 32, 29 or 30 lines for kinds 1, 2, 11, 12). Control
// bytes (below 0x20, and 0x7F) in the texts of fields and merchant are dropped first: the only
// printer commands on the receipt are its own control rows.
std::vector<std::string> ComposeReceipt(const ReceiptFields& fields, const MerchantInfo& merchant);

// The byte stream "LPT1" gets for the lines: each run of control lines (ESC, FS or GS) joined,
// each with a zero byte after it, in front of the next text line; every text line ends CR LF.
std::string LptStream(const std::vector<std::string>& lines);

// Appends the lines' stream to the device "LPT1" (PortDevice). Throws PrintError when the
// device does not open, does not take every byte within timeoutMs, or fails to close.
void PrintToLpt(const std::vector<std::string>& lines, uint32_t timeoutMs);

// One write per line on the port: a line holding ESC, FS, GS or LF unchanged, any other with
// an LF after it. A write the port refuses (not open, hang-up) throws PrintError at once; a
// write that misses its time-out does not stop the lines after it, and is reported by a
// PrintError after the last line, since the receipt may then be incomplete.
void PrintToSerial(const std::vector<std::string>& lines, qov::platform::SerialPort& port,
                   uint32_t timeoutMs);

}  // namespace qov::vouchterm
