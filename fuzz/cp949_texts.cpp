// Prints texts built from the CP949 units' literals, as raw bytes: the GCC build (with
// -fexec-charset=CP949) and the clang build (from the sources converted by iconv) must print the
// same bytes.
#include <cstdio>
#include <string>
#include <vector>

#include "qovdll/pad/PadDialogResult.h"
#include "vouchterm/core/Receipt.h"
#include "vouchterm/core/Texts.h"
#include "vouchterm/core/Xemo.h"

namespace vt = qov::vouchterm;

namespace {

// The bytes go out unconverted, one text per line, so the outputs of the two builds can be
// compared line by line.
void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace

int main() {
  Print(qov::pad::kTextSignTooShort);
  Print(qov::pad::kTextSignError);
  Print(qov::pad::kTextPinRetype);
  Print(vt::kCreditModuleError);
  // Each of these five inputs is printed first for card and then for cash, giving ten groups of
  // three lines.
  const vt::RequestInput inputs[] = {vt::RequestInput::TerminalId, vt::RequestInput::Number,
                                     vt::RequestInput::BizNo, vt::RequestInput::ApprovalNo,
                                     vt::RequestInput::Date};
  for (bool cash : {false, true}) {
    for (vt::RequestInput input : inputs) {
      Print(vt::RequestInputName(input, cash));
      Print(vt::TooLongMessage(input, cash, 1300));
      Print(vt::BadByteMessage(input, cash));
    }
  }
  // With fixed arguments, every run prints the same bytes.
  Print(vt::NotPrintedMessage("2026121500000042", 10000, "LPT1"));
  Print(vt::BadInquiryAmountMessage("00001000x"));
  Print(vt::UnexpectedErrorMessage("cause"));
  // The last code falls outside the CT01 to CT04 run of the other four.
  for (const char* code : {"CT01", "CT02", "CT03", "CT04", "XX99"}) Print(vt::KindName(code));
  vt::MerchantInfo merchant{"T0001", "merchant", "1234567890", "02-000-0000", "address"};
  // The four receipts share every field except kind, so any difference between them comes from the
  // kind.
  for (int kind : {1, 2, 11, 12}) {
    vt::ReceiptFields fields;
    fields.kind = kind;
    fields.dateTime = "20261215102030";
    fields.number = "1234567890123";
    fields.kindName = vt::KindName("CT01");
    fields.voucherName = "voucher";
    fields.total = 10000;
    // The tax and the price add up to the total: 909 + 9091 = 10000.
    fields.tax = 909;
    fields.price = 9091;
    fields.approvalNo = "2026121500000001";
    fields.cancelledDate = "20261201";
    for (const std::string& line : vt::ComposeReceipt(fields, merchant)) Print(line);
  }
  return 0;
}
